// The manual and the double-clicks: opening a document with its associated program.

#include <QCoreApplication>

#include "RENAME/Form1.h"
#include "RENAME/openwith.h"
#include "common/names.h"
#include "launch/launch.h"
#include "ui/msgbox.h"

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

void reportOpenFailure(int code, const QString &title) {
    ui::MsgBox(QStringLiteral("エラーが発生しました。\n") + fs::errorText(code),
               ui::MsgStyle::OkExclamation, title);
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

// The document goes to the program whole, by its real name; a file without association opens
// nothing and says nothing.
void Form1::File1_DblClick() {
    int i = File1->listIndex();
    if (i >= 0)
        openFromFileList(Dir1->path(), File1->name(i));
}

void Form1::List3_DblClick() {
    int i = List3->listIndex();
    launch::Opened opened{launch::Opened::Failed, fs::InvalidArgument};
    if (i >= 0)
        opened = launch::openDocument(Dir1->path(), OLDNAMEOF(i), GETEXT(OLDNAMEOF(i)));
    if (opened.status == launch::Opened::NoAssociation)
        opened = {launch::Opened::Failed, fs::InvalidArgument};
    if (opened.status == launch::Opened::Failed)
        reportOpenFailure(opened.code, QStringLiteral("ｴﾗｰ"));
}

void openFromFileList(const QString &dir, const QString &name) {
    launch::Opened opened =
        launch::openDocument(dir, name, GETEXT(name).leftJustified(3, QLatin1Char(' ')));
    if (opened.status == launch::Opened::Failed)
        reportOpenFailure(opened.code, QStringLiteral("警告"));
}
