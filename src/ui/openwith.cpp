/*
 * Hands a double-clicked file to openDocument and turns the result into a message box or silence,
 * depending on the list it came from.
 */
#include "ui/openwith.h"

#include "common/fs.h"
#include "common/names.h"
#include "launch/launch.h"
#include "ui/msgbox.h"

namespace ui {

void openWith(OpenFrom list, const QString &dir, const QString &name) {
    const bool fileList = list == OpenFrom::FileList;
    // Starting as a failure lets a null name from the rename list reach the message box as an
    // invalid argument.
    launch::Opened opened{launch::Opened::Failed, fs::InvalidArgument};
    if (!name.isNull()) {
        const QString key = GETEXT(name);
        // Padding never truncates: a two-character key gains one space, a four-character key stays
        // whole.
        opened = launch::openDocument(dir, name,
                                      fileList ? key.leftJustified(3, QLatin1Char(' ')) : key);
    } else if (fileList) {
        return;
    }
    if (opened.status == launch::Opened::NoAssociation) {
        if (fileList)
            return;
        opened = {launch::Opened::Failed, fs::InvalidArgument};
    }
    if (opened.status == launch::Opened::Failed)
        MsgBox(QStringLiteral("エラーが発生しました。\n") + fs::errorText(opened.code),
               MsgStyle::OkExclamation, fileList ? QStringLiteral("警告") : QStringLiteral("ｴﾗｰ"));
}

} // namespace ui
