#include "RENAME/Form1.h"

#include "COPYMODE/COPYMODE.h"
#include "DIRSET/DIRSET.h"
#include "KILLFILE/KILLFILE.h"
#include "VERSION/VERSION.h"
#include "common/shared.h"
#include "ui/msgbox.h"
#include "ui/picturebutton.h"

void SHOWRENAMEDIR() {
    Form1 &form = ui::window<Form1>();
    form.Label8->setCaption(RENAMEDIR.isEmpty() ? form.Dir1->path() : RENAMEDIR);
}

void Form1::connectEvents() {
    connect(FILEITEM, &ui::MenuArray::clicked, this, &Form1::FILEITEM_Click);
    connect(HELPITEM, &ui::MenuArray::clicked, this, &Form1::HELPITEM_Click);
    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
    connect(Command4, &QPushButton::clicked, this, [this] { FILEITEM_Click(RenameDirItem); });
    connect(Text2, &QLineEdit::textChanged, this, &Form1::Text2_Change);
    connect(Combo1, &QComboBox::currentIndexChanged, this, &Form1::Text2_Change);
    connect(Check1, &QCheckBox::toggled, this, &Form1::Text2_Change);
    connect(Dir1, &ui::DirList::changed, this, &Form1::Dir1_Change);
    connect(Drive1, &ui::DriveList::changed, this, &Form1::Drive1_Change);
    connect(File1, &ui::ListView::rowDoubleClicked, this, &Form1::File1_DblClick);
    connect(List3, &ui::ListView::rowDoubleClicked, this, &Form1::List3_DblClick);
    List3Rows = new RenameList(List3);
    List3->setModel(List3Rows);
    connect(client(), &ui::Surface::mouseMoved, this, [this] { UNDERBAR->setCaption({}); });
    connect(Picture1, &ui::Surface::mouseMoved, this, [this] { UNDERBAR->setCaption({}); });
    // The mascot turns round when pressed, and back at the next movement over it.
    connect(mirufonr, &ui::Picture::mouseDown, this, [this] {
        mirufon->show();
        mirufonr->hide();
    });
    connect(mirufon, &ui::Picture::mouseMoved, this, [this] {
        mirufonr->show();
        mirufon->hide();
    });

    // The toolbar from left to right.
    // clang-format off
    const ui::PictureButtonRow buttons[] = {
        {RFILE1,    RFILE2,    "ファイル の コピー／移動",  ui::Release::RestoreYieldRun, [this] { FILEITEM_Click(FileOperationsItem); }},
        {RCLR1,     RCLR2,     "ファイルリスト の クリア ", ui::Release::RestoreRun,      [this] { FILEITEM_Click(ClearListItem); }},
        {RKILL1,    RKILL2,    "ファイル削除",             ui::Release::YieldRunRestore, [this] { FILEITEM_Click(DeleteItem); }},
        {RGO1,      RGO2,      "連続リネーム開始！",       ui::Release::YieldRunRestore, [this] { Command3_Click(); }},
        {RMIRUFON1, RMIRUFON2, "バージョン情報",           ui::Release::YieldRunRestore, [this] { HELPITEM_Click(VersionItem); }},
        {RHELP1,    RHELP2,    "ヘルプもどき",             ui::Release::YieldRunRestore, [this] { HELPITEM_Click(ManualItem); }},
        {RDOOR1,    RDOOR2,    "EXIT",                     ui::Release::YieldRun,        [this] { FILEITEM_Click(ExitItem); }},
    };
    // clang-format on
    for (const ui::PictureButtonRow &row : buttons)
        new ui::PictureButton(row, UNDERBAR);
}

void Form1::Form_Load() {
    // Read now, so that Label8 shows the directory the lists start on.
    ui::startLists(this);
    Combo1->addItem(QStringLiteral("1"));
    Combo1->addItem(QStringLiteral("01"));
    Combo1->addItem(QStringLiteral("001"));
    Combo1->setCurrentIndex(1);
    RENAMEDIR = QString();
    SHOWRENAMEDIR();
    fileOperations();
}

// Made anew after its close box, and tied to this window each time.
COPYMODE &Form1::fileOperations() {
    COPYMODE &copymode = ui::window<COPYMODE>();
    connect(&copymode, &COPYMODE::returned, this, &Form1::backFromFileOperations,
            Qt::UniqueConnection);
    connect(&copymode, &COPYMODE::closed, this, &Form1::showModeless, Qt::UniqueConnection);
    connect(&copymode, &COPYMODE::deletionEnded, this, &Form1::rereadFiles, Qt::UniqueConnection);
    return copymode;
}

// Closing the main window ends the program, the hidden file operations window included.
void Form1::Form_Unload() {
    ui::endProgram();
}

void Form1::FILEITEM_Click(int Index) {
    switch (Index) {
    case ClearListItem:
        List3Rows->clear();
        break;
    case RenameDirItem:
        if (std::optional<QString> destination = DIRSET::ask(Label8->caption())) {
            RENAMEDIR = *destination;
            SHOWRENAMEDIR();
        }
        break;
    case DeleteItem:
        if (!File1->selectionModel()->hasSelection()) {
            ui::MsgBox(QStringLiteral("ファイルを選択して下さい｡"), ui::MsgStyle::OkOnly,
                       QStringLiteral("FILE削除"));
        } else {
            KILLSOURCE = 0;
            KILLFILE::ask(Dir1->path(), *File1, {File1});
        }
        break;
    case FileOperationsItem:
        hideWindow();
        fileOperations().open(Dir1->path());
        break;
    case ExitItem:
        ui::endProgram();
        break;
    }
}

void Form1::HELPITEM_Click(int Index) {
    switch (Index) {
    case ManualItem:
        showManual();
        break;
    case VersionItem:
        ui::window<VERSION>().showModal();
        break;
    }
}

NameRule Form1::currentRule() const {
    return {Text2->text(), Combo1->currentText(), Check1->isChecked()};
}

// The new rows' names are gathered aside and join the list in one step, so a list that has not
// the memory for them stays as it was.
void Form1::Command1_Click() {
    ui::withinMemory(
        [this] {
            std::vector<QString> names;
            for (int i : File1->selectedRows())
                names.push_back(File1->name(i));
            if (names.empty())
                return;
            List3Rows->setRule(currentRule());
            List3Rows->append(names);
            List3->scrollTo(List3Rows->index(List3Rows->count() - 1));
        },
        QStringLiteral("ファイルの追加を中止します。"));
}

void Form1::Command2_Click() {
    if (ui::withinMemory([this] { List3Rows->remove(List3->selectedRows()); },
                         QStringLiteral("行の取消を中止します。")))
        Text2_Change();
}

// Every row shows its new name by the current settings and its position, made when it is shown:
// the rows are told of the settings, not rewritten. A list that could not be told is emptied:
// every row shows the name a run would give.
void Form1::Text2_Change() {
    if (!ui::withinMemory(
            [this] {
                List3->clearSelection();
                List3Rows->setRule(currentRule());
            },
            QStringLiteral("リネームするファイルの一覧をクリアします。")))
        List3Rows->clear();
}

void Form1::Dir1_Change() {
    ui::followDir(Dir1, Drive1, File1);
    List3Rows->clear();
    SHOWRENAMEDIR();
}

void Form1::Drive1_Change() {
    ui::followDrive(Drive1, Dir1);
}

QString Form1::OLDNAMEOF(int i) const {
    return List3Rows->name(i);
}

QString Form1::NEWNAMEOF(int i) const {
    return newNameOfRow(List3Rows->text(i));
}

// Judged by the directories themselves: the drive list may show another volume than the one
// a directory opened from it lies on.
int Form1::NEEDCOPY(const QString &destination) const {
    return fs::sameVolume(destination, Dir1->path()) && !Check2->isChecked() ? 0 : 1;
}

// Back from the file operations window, which may have changed both lists.
void Form1::backFromFileOperations() {
    ui::reread(Dir1, File1);
    showModeless();
}

void Form1::rereadFiles() {
    ui::reread(File1);
}
