#pragma once

#include "common/run.h"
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
    // The items of FILEITEM by index; index 3 is a separator.
    enum FileItem { CopyItem = 0, MoveItem = 1, DeleteItem = 2, MainWindowItem = 4 };
    QAction *menucHELP;

    // Opened from the main window: both sides start on dir, then the window is shown.
    void open(const QString &dir);

    void FILEITEM_Click(int Index);
    void COPYBT_Click();
    void IDOBT_Click();
    void KILLBT_Click();
    void menucHELP_Click();
    void ODrive_Change();
    void ODir_Change();
    void NDrive_Change();
    void NDir_Change();
    void OFile_DblClick();

signals:
    // The return command: the main window is to read its lists anew and be shown; this window
    // then hides.
    void returned();
    // The close box: the main window is to be shown as it is; this window is then gone.
    void closed();
    // The delete dialog has closed: other lists of the source directory are to be read anew.
    void deletionEnded();

protected:
    void createControls() override;
    void connectEvents() override;
    // The system menu's close brings the main window back; this window is destroyed.
    void closeRequested() override;

private:
    // Copy and move: one run, two columns of texts.
    void transfer(run::Operation operation);
};
