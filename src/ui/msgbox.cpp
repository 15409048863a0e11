#include "ui/msgbox.h"

#include <QApplication>
#include <QMessageBox>
#include <new>

#include "common/fs.h"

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
    // The active window can be a dialog just closed, before the window system has moved the
    // activation on: a box that belonged to it would be destroyed with it while open.
    QWidget *owner = QApplication::activeWindow();
    if (owner && !owner->isVisible())
        owner = nullptr;
    QMessageBox box(style == MsgStyle::OkExclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                    shownTitle, text, QMessageBox::Ok, owner);
    // Texts carry file names, which are never markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

// The text is made while there is memory for it.
bool withinMemory(const std::function<void()> &command, const QString &abandoned) {
    const QString text = fs::errorText(fs::OutOfMemory) + QLatin1Char('\n') + abandoned;
    try {
        command();
        return true;
    } catch (const std::bad_alloc &) {
        Warn(text);
        return false;
    }
}

} // namespace ui
