#include "DIRSET/DIRSET.h"

#include "RENAME/Form1.h"
#include "common/shared.h"

void DIRSET::connectEvents() {
    connect(Command1, &QPushButton::clicked, this, &DIRSET::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, [this] { ui::unload(*this); });
    connect(Command3, &QPushButton::clicked, this, [this] { Text1->setText(SameAsOriginals); });
    connect(Dir1, &ui::DirList::changed, this, &DIRSET::Dir1_Change);
    connect(Drive1, &ui::DriveList::changed, this, &DIRSET::Drive1_Change);
}

void DIRSET::Form_Load() {
    Text1->setText(ui::window<Form1>().Label8->caption());
}

void DIRSET::Command1_Click() {
    RENAMEDIR = Text1->text() == SameAsOriginals ? QString() : Text1->text();
    SHOWRENAMEDIR();
    ui::unload(*this);
}

void DIRSET::Dir1_Change() {
    Text1->setText(Dir1->path());
    ui::followDir(Dir1, Drive1, File1);
}

void DIRSET::Drive1_Change() {
    ui::followDrive(Drive1, Dir1);
}
