#include "ui/msgbox.h"

#include <QApplication>
#include <QGridLayout>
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

int titleBarWidth(const QString &title) {
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    // Before the title: the window's icon; after it: minimize, maximize and close.
    constexpr int Buttons = 4;
    return metrics.horizontalAdvance(title) + (Buttons + 2) * (metrics.height() + 4);
}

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
    // The box sizes itself to its text, and the window manager cuts a title wider than that.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(titleBarWidth(shownTitle), 0, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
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
