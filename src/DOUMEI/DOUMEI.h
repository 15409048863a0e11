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

    ui::Picture *Image1;         // the warning sign
    ui::Label *Label1;           // "同名のファイルがありました｡"
    ui::Label *Label2;           // "上書きしますか？"
    ui::Label *Label;            // the path of the file that is there already
    ui::CommandButton *Command1; // "上書き": this file is replaced (answer 1)
    ui::CommandButton *Command2; // "すべて上書き": this one and every later one (answer 2)
    ui::CommandButton *Command3; // "中止": the run ends (answer 0)

protected:
    void createControls() override;
    void connectEvents() override;
    void Form_Load() override;
    // No control menu: only its three buttons close it.
    void closeRequested() override {}
};
