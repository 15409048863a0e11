/*
 * Runs the file operations window: ties the controls to their handlers, keeps the lists in step
 * and starts copy, move, delete and open. For copy, move and delete, the toolbar pictures, file
 * menu and command buttons end in the same handlers. A drive change goes on to that side's
 * directory list; a directory change goes to the drive and, on the source side, to the file list.
 * The controls must exist before connectEvents runs.
 */
#include "COPYMODE/COPYMODE.h"

#include "KILLFILE/KILLFILE.h"
#include "NOWDOING/NOWDOING.h"
#include "common/shared.h"
#include "ui/msgbox.h"
#include "ui/openwith.h"
#include "ui/picturebutton.h"

void COPYMODE::connectEvents() {
    connect(FILEITEM, &ui::MenuArray::clicked, this, &COPYMODE::FILEITEM_Click);
    connect(menucHELP, &QAction::triggered, this, &COPYMODE::menucHELP_Click);
    connect(COPYBT, &QPushButton::clicked, this, &COPYMODE::COPYBT_Click);
    connect(IDOBT, &QPushButton::clicked, this, &COPYMODE::IDOBT_Click);
    connect(KILLBT, &QPushButton::clicked, this, &COPYMODE::KILLBT_Click);
    connect(ODrive, &ui::DriveList::changed, this, &COPYMODE::ODrive_Change);
    connect(ODir, &ui::DirList::changed, this, &COPYMODE::ODir_Change);
    connect(NDrive, &ui::DriveList::changed, this, &COPYMODE::NDrive_Change);
    connect(NDir, &ui::DirList::changed, this, &COPYMODE::NDir_Change);
    connect(OFile, &ui::ListView::rowDoubleClicked, this, &COPYMODE::OFile_DblClick);
    // The bare form and the bare toolbar both clear the hint, which would otherwise stay after the
    // mouse has left a picture button.
    connect(client(), &ui::Surface::mouseMoved, this, [this] { UNDERBARCOPY->setCaption({}); });
    connect(Picture1, &ui::Surface::mouseMoved, this, [this] { UNDERBARCOPY->setCaption({}); });

    // The toolbar from left to right.
    // clang-format off
    const ui::PictureButtonRow buttons[] = {
        {RCMAIN1, RCMAIN2, "メイン画面へ戻る",   ui::Release::RestoreYieldRun, [this] { FILEITEM_Click(MainWindowItem); }},
        {RCCOPY1, RCCOPY2, "ファイル の コピー", ui::Release::RestoreYieldRun, [this] { COPYBT_Click(); }},
        {RCIDO1,  RCIDO2,  "ファイル の 移動 ",  ui::Release::RestoreYieldRun, [this] { IDOBT_Click(); }},
        {RCKILL1, RCKILL2, "ファイル の 削除",   ui::Release::YieldRunRestore, [this] { KILLBT_Click(); }},
        {RCHELP1, RCHELP2, "一発ヘルプ",         ui::Release::RestoreYieldRun, [this] { menucHELP_Click(); }},
    };
    // clang-format on
    for (const ui::PictureButtonRow &row : buttons)
        new ui::PictureButton(row, UNDERBARCOPY);
}

// Each step sets off the lists' own reactions.
void COPYMODE::open(const QString &dir) {
    ODrive->setDrive(dir);
    const ui::Reading here = ui::readDirectory(dir);
    ui::showDirectory(ODir, OFile, here);
    // Uses the path ODir now holds, so this has to follow showDirectory.
    NDrive->setDrive(ODir->path());
    // The destination side starts where the source side is, from the same reading.
    const QString there = ODir->path();
    // When ODir stands on a path other than the one read, the first reading does not fit and a
    // second is made.
    ui::showDirectory(NDir, nullptr, there == here.path ? here : ui::readDirectory(there));
    NDIRLABEL->setCaption(NDir->path());
    showModeless();
}

void COPYMODE::FILEITEM_Click(int Index) {
    switch (Index) {
    case CopyItem:
        COPYBT_Click();
        break;
    case MoveItem:
        IDOBT_Click();
        break;
    case DeleteItem:
        KILLBT_Click();
        break;
    case MainWindowItem:
        // Directly connected slots run inside the emit, so they are done before this window hides.
        emit returned();
        hideWindow();
        break;
    }
}

void COPYMODE::closeRequested() {
    // Has to come before unload, which ends this window; nothing of it may be used after that.
    emit closed();
    ui::unload(*this);
}

void COPYMODE::COPYBT_Click() {
    transfer(run::Operation::Copy);
}

void COPYMODE::IDOBT_Click() {
    transfer(run::Operation::Move);
}

void COPYMODE::KILLBT_Click() {
    bool found = OFile->selectionModel()->hasSelection();
    if (!found)
        ui::MsgBox(QStringLiteral("ファイルを選択して下さい｡"), ui::MsgStyle::OkOnly,
                   QStringLiteral("FILE削除"));
    KILLSOURCE = 1;
    if (found) {
        KILLFILE::ask(ODir->path(), *OFile, {OFile});
        // Sent once ask has returned, whatever was decided in the dialog.
        emit deletionEnded();
    }
}

void COPYMODE::menucHELP_Click() {
    ui::MsgBox(QStringLiteral("左側でファイルを選択  右側でコピー先ディレクトリを選択して下さい。"),
               ui::MsgStyle::OkOnly, QStringLiteral("一発ヘルプ"));
}

void COPYMODE::ODrive_Change() {
    ui::followDrive(ODrive, ODir);
}

void COPYMODE::ODir_Change() {
    ui::followDir(ODir, ODrive, OFile);
}

void COPYMODE::NDrive_Change() {
    ui::followDrive(NDrive, NDir);
}

void COPYMODE::NDir_Change() {
    // Null because the destination side has no file list to refill.
    ui::followDir(NDir, NDrive, nullptr);
    NDIRLABEL->setCaption(NDir->path());
}

void COPYMODE::OFile_DblClick() {
    int i = OFile->listIndex();
    // A negative index means no row, and an empty name is passed on.
    ui::openWith(ui::OpenFrom::FileList, ODir->path(), i >= 0 ? OFile->name(i) : QString());
}
