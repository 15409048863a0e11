#pragma once

#include "ui/window.h"

// The question asked when a copied or moved file already exists at the destination.
class DOUMEI : public ui::Window {
    Q_OBJECT
public:
    DOUMEI();

    // Asks about path, a file of that name at the destination, and returns once the dialog is
    // gone with the answer it left in DOUMEIANSWER: 1 overwrite this file, 2 overwrite all, 0
    // stop.
    static qint16 ask(const QString &path);

    ui::CommandButton *Command3, *Command2, *Command1;
    ui::Label *Label;
    ui::Picture *Image1;
    ui::Label *Label2, *Label1;

protected:
    void createControls() override;
    void connectEvents() override;
    void Form_Load() override;
    // No control menu: only its three buttons close it.
    void closeRequested() override {}
};
