#pragma once

#include "ui/window.h"

// The version window.
class VERSION : public ui::Window {
    Q_OBJECT
public:
    VERSION();

    ui::CommandButton *Command1;
    ui::Label *Label6, *Label5, *Label4, *Label3;
    ui::Line *Line1;
    ui::Label *Label2, *Label1;
    ui::Picture *Image1;

protected:
    void createControls() override;
    void connectEvents() override;
};
