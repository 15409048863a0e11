#include "RENAME/Form1.h"

#include "COPYMODE/COPYMODE.h"
#include "common/shared.h"

void Form1::connectEvents() {
    connect(FILEITEM, &ui::MenuArray::clicked, this, &Form1::FILEITEM_Click);
}

void Form1::Form_Load() {
    Combo1->addItem(QStringLiteral("1"));
    Combo1->addItem(QStringLiteral("01"));
    Combo1->addItem(QStringLiteral("001"));
    Combo1->setCurrentIndex(1);
    RENAMEDIR = QString();
    SHOWRENAMEDIR();
    ui::window<COPYMODE>();
}

// Closing the main window ends the program, the hidden file operations window included.
void Form1::Form_Unload() { ui::endProgram(); }

void Form1::FILEITEM_Click(int Index) {
    switch (Index) {
    case 6:
        ui::endProgram();
        break;
    }
}
