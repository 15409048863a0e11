// The main window's commands that open documents: the manual and the double-clicks.

#include <QCoreApplication>

#include "RENAME/Form1.h"
#include "launch/launch.h"
#include "ui/msgbox.h"
#include "ui/openwith.h"

namespace {
// A program started from a desktop menu has no useful current directory, so the viewer starts
// where the installed manual lies, or in the source tree when running from the build.
QString manualDirectory() {
    QString installed = fs::cleanPath(QCoreApplication::applicationDirPath() +
                                      QStringLiteral("/../" MIRUFON_DATA_SUBDIR));
    if (fs::isNotDir(fs::joinPath(installed, QStringLiteral("MANUAL.TXT"))))
        return installed;
    return QStringLiteral(MIRUFON_SOURCE_DIR);
}
} // namespace

void Form1::showManual() {
    try {
        QString program = launch::associatedProgram(QStringLiteral("TXT"));
        if (program.isNull())
            throw fs::Error(fs::InvalidArgument);
        launch::startProgram(program, QStringLiteral("MANUAL.TXT"), manualDirectory());
    } catch (const fs::Error &) {
        ui::MsgBox(QStringLiteral("マニュアルの表示ができません。\n.TXT "
                                  "が関連づけられたファイルになっているか確認して下さい。"));
    }
}

void Form1::File1_DblClick() {
    int i = File1->listIndex();
    ui::openWith(ui::OpenFrom::FileList, Dir1->path(), i >= 0 ? File1->name(i) : QString());
}

void Form1::List3_DblClick() {
    int i = List3->listIndex();
    ui::openWith(ui::OpenFrom::RenameList, Dir1->path(), i >= 0 ? OLDNAMEOF(i) : QString());
}
