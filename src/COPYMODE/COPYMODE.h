#pragma once

#include "ui/window.h"

// The file operations window: source and destination trees, toolbar and menus.
class COPYMODE : public ui::Window {
    Q_OBJECT
public:
    COPYMODE();

    ui::ToolbarStrip *Picture1;
    ui::Picture *RCMAIN2, *RCMAIN1, *RCHELP2, *RCHELP1, *RCKILL2, *RCKILL1;
    ui::Picture *RCIDO2, *RCIDO1, *RCCOPY2, *RCCOPY1;
    ui::CommandButton *KILLBT, *IDOBT, *COPYBT;
    ui::Frame *Frame2;
    ui::DirList *NDir;
    ui::DriveList *NDrive;
    ui::Label *NDIRLABEL;
    ui::Frame *Frame1;
    ui::FileList *OFile;
    ui::DirList *ODir;
    ui::DriveList *ODrive;
    ui::Label *UNDERBARCOPY;

    ui::MenuArray *FILEITEM;
    QAction *menucHELP;

protected:
    void createControls() override;
};
