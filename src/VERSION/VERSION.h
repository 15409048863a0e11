#pragma once

#include "ui/window.h"

// The version window.
class VERSION : public ui::Window {
    Q_OBJECT
public:
    VERSION();

    ui::Picture *Image1;         // the program's icon
    ui::Label *Label1;           // the product name "ミルフォン"
    ui::Label *Label2;           // "Version " and the version
    ui::Label *Label6;           // "ﾌﾘｰｿﾌﾄｳｪｱ"
    ui::Line *Line1;             // the rule above the copyright
    ui::Label *Label3;           // the copyright holder
    ui::Label *Label5;           // the team's name in Latin letters
    ui::Label *Label4;           // "All rights reserved."
    ui::CommandButton *Command1; // "OK": closes the window

protected:
    void createControls() override;
    void connectEvents() override;
};
