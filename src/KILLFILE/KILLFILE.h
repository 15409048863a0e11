#pragma once

#include "ui/window.h"

// The delete confirmation dialog.
class KILLFILE : public ui::Window {
    Q_OBJECT
public:
    KILLFILE();

    ui::CommandButton *Command2, *Command1;
    ui::ListBox *List1;
    ui::Label *COMMENT1;

    void Command2_Click();

protected:
    void createControls() override;
    void connectEvents() override;
    void Form_Load() override;
    void Form_Unload() override;
    // No control menu: only its two buttons close it.
    void closeRequested() override {}
};
