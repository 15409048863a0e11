#pragma once

// What a command does that a user sees, in order: windows shown and hidden, and the signs a
// test adds (a message from its hook, a list emptied). With each sign, how one picture button
// looked at that moment and whether the events pending before the command had been processed.

#include <QApplication>
#include <QEvent>
#include <QTest>

#include "ui/controls.h"
#include "ui/window.h"

class CommandWatch : public QObject {
public:
    struct Sign {
        QString what;
        bool releasedShown;
        bool pressedShown;
        bool yielded;
    };

    explicit CommandWatch(ui::Picture *released = nullptr, ui::Picture *pressed = nullptr)
        : m_released(released), m_pressed(pressed) {
        qApp->installEventFilter(this);
    }
    ~CommandWatch() override { qApp->removeEventFilter(this); }

    // Posts an event that only a yield or the end of the test's own input processes.
    void postMarker() {
        QMetaObject::invokeMethod(
            this, [this] { m_yielded = true; }, Qt::QueuedConnection);
    }

    void sign(const QString &what) {
        signs.append({what, m_released && !m_released->isHidden(),
                      m_pressed && !m_pressed->isHidden(), m_yielded});
    }

    QStringList what() const {
        QStringList list;
        for (const Sign &s : signs)
            list << s.what;
        return list;
    }

    // Presses button on the released picture and lets it go at `to` in the window (the
    // picture's centre when null), moving there with the button held; the marker goes out
    // just before the release.
    void pressAndRelease(Qt::MouseButton button, QPoint to = {}) {
        QWidget *top = m_released->window();
        QWindow *window = top->windowHandle();
        QPoint at = m_released->mapTo(top, m_released->rect().center());
        QTest::mousePress(window, button, {}, at);
        if (!to.isNull())
            QTest::mouseMove(window, to);
        postMarker();
        QTest::mouseRelease(window, button, {}, to.isNull() ? at : to);
    }

    QList<Sign> signs;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if ((event->type() == QEvent::Show || event->type() == QEvent::Hide) &&
            qobject_cast<ui::Window *>(watched))
            sign((event->type() == QEvent::Show ? "shown " : "hidden ") + watched->objectName());
        return false;
    }

private:
    ui::Picture *m_released;
    ui::Picture *m_pressed;
    bool m_yielded = false;
};
