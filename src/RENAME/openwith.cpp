// The manual and the double-clicks: opening a document with its associated program.

#include <QCoreApplication>

#include "RENAME/Form1.h"
#include "common/names.h"
#include "launch/launch.h"
#include "ui/msgbox.h"

namespace {
constexpr int ProfileBuffer = 200;

QString associatedProgram(const QString &key) {
    return launch::programText(
        launch::GetProfileString(QStringLiteral("Extensions"), key, QString(), ProfileBuffer));
}

// A program started from a desktop menu has no useful current directory, so the viewer starts
// where the installed manual lies, or in the source tree when running from the build.
QString manualDirectory() {
    QString installed = fs::cleanPath(QCoreApplication::applicationDirPath() +
                                      QStringLiteral("/../" MIRUFON_DATA_SUBDIR));
    if (fs::isNotDir(fs::joinPath(installed, QStringLiteral("MANUAL.TXT"))))
        return installed;
    return QStringLiteral(MIRUFON_SOURCE_DIR);
}

void reportOpenFailure(const fs::Error &e, const QString &title) {
    ui::MsgBox(QStringLiteral("エラーが発生しました。\n") + e.text, ui::MsgStyle::OkExclamation,
               title);
}
} // namespace

void Form1::showManual() {
    try {
        QString program = associatedProgram(QStringLiteral("TXT"));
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
    if (i < 0)
        return;
    QString name = File1->name(i);
    try {
        QString key = GETEXT(name).leftJustified(3, QLatin1Char(' '));
        QString program = associatedProgram(key);
        if (program.isNull())
            return;
        launch::startProgram(program, fs::joinPath(Dir1->path(), name));
    } catch (const fs::Error &e) {
        reportOpenFailure(e, QStringLiteral("警告"));
    }
}

void Form1::List3_DblClick() {
    int i = List3->listIndex();
    try {
        if (i < 0)
            throw fs::Error(fs::InvalidArgument);
        QString name = OLDNAMEOF(i);
        QString program = associatedProgram(GETEXT(name));
        if (program.isNull())
            throw fs::Error(fs::InvalidArgument);
        launch::startProgram(program, fs::joinPath(Dir1->path(), name));
    } catch (const fs::Error &e) {
        reportOpenFailure(e, QStringLiteral("ｴﾗｰ"));
    }
}
