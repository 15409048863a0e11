#pragma once

#include "common/run.h"
#include "ui/window.h"

// The file operations window: source and destination trees, toolbar and menus.
class COPYMODE : public ui::Window {
    Q_OBJECT
public:
    COPYMODE();

    // The controls by where they stand; each picture button is a pair of pictures, its
    // released look (1) and its pressed look (2).
    ui::ToolbarStrip *Picture1;     // the toolbar along the top
    ui::Picture *RCMAIN1, *RCMAIN2; // back to the main window
    ui::Picture *RCCOPY1, *RCCOPY2; // copies the selected files of OFile
    ui::Picture *RCIDO1, *RCIDO2;   // moves them
    ui::Picture *RCKILL1, *RCKILL2; // deletes them
    ui::Picture *RCHELP1, *RCHELP2; // the one-shot help

    ui::Frame *Frame1;     // "ｺﾋﾟｰ/移動 元": the files to act on
    ui::DriveList *ODrive; // the drive of ODir
    ui::DirList *ODir;     // the source directory of every command
    ui::FileList *OFile;   // the files of ODir; the commands act on the selected ones

    ui::CommandButton *KILLBT; // "削除" (hidden: the picture button and the menu run it)
    ui::CommandButton *COPYBT; // "ｺﾋﾟｰ" (hidden, as KILLBT)
    ui::CommandButton *IDOBT;  // "移動" (hidden, as KILLBT)

    ui::Frame *Frame2;     // "ｺﾋﾟｰ/移動 先": the destination
    ui::Label *NDIRLABEL;  // the destination shown; copy and move take it from here
    ui::DriveList *NDrive; // the drive of NDir
    ui::DirList *NDir;     // the destination directory being chosen

    ui::Label *UNDERBARCOPY; // the hint line along the bottom: the picture button under the mouse

    ui::MenuArray *FILEITEM; // the file menu "FILE(&F)"
    // The items of FILEITEM by index; index 3 is a separator.
    enum FileItem { CopyItem = 0, MoveItem = 1, DeleteItem = 2, MainWindowItem = 4 };
    QAction *menucHELP; // "ヘルプ(&H)": a menu title that shows the one-shot help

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
