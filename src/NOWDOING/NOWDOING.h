#pragma once

#include "ui/window.h"

// The progress window of the rename, copy and move runs.
class NOWDOING : public ui::Window {
    Q_OBJECT
public:
    NOWDOING();

    ui::CommandButton *Command1;
    ui::Label *Label2;
    ui::Picture *Image1;
    ui::Label *Label1;

protected:
    void createControls() override;
    // No control menu: only the run that opened the window ends it.
    void closeRequested() override {}
};
