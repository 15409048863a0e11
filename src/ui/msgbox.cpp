#include "ui/msgbox.h"

#include <QApplication>
#include <QMessageBox>

namespace ui {

namespace {
MsgBoxHook &hook() {
    static MsgBoxHook h;
    return h;
}
} // namespace

void setMsgBoxHook(MsgBoxHook h) {
    hook() = std::move(h);
}

void MsgBox(const QString &text, MsgStyle style, const QString &title) {
    QString shownTitle = title.isEmpty() ? ApplicationTitle : title;
    if (hook()) {
        hook()(text, style, shownTitle);
        return;
    }
    QMessageBox box(style == MsgStyle::OkExclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                    shownTitle, text, QMessageBox::Ok, QApplication::activeWindow());
    // Texts carry file names, which are never markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace ui
