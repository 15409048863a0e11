#pragma once

// Finding and answering the program's windows as a user would, through the window system.

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>

#include "ui/window.h"

template <class T = QWidget> T *visibleWindow(const char *name) {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return static_cast<T *>(w);
    return nullptr;
}

inline void click(QWidget *control) {
    QWidget *top = control->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                      control->mapTo(top, control->rect().center()));
}

// Answers the modal window called name each time it opens, with the next answer in turn. A
// window still open after its answer (a failed check inside it, or no answer left) is closed,
// so that the test fails instead of waiting forever in the window's loop.
template <class T> class Answerer {
public:
    Answerer(const char *name, QList<std::function<void(T &)>> answers)
        : m_name(name), m_answers(std::move(answers)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start(0);
    }
    int opened() const { return m_opened; }

private:
    void poll() {
        QPointer<T> w = visibleWindow<T>(m_name);
        if (!w || QApplication::activeModalWidget() != w)
            return;
        ++m_opened;
        if (!m_answers.isEmpty())
            m_answers.takeFirst()(*w);
        if (w && w->isVisible() && !w->isUnloaded())
            ui::unload(*w);
    }
    const char *m_name;
    QList<std::function<void(T &)>> m_answers;
    QTimer m_timer;
    int m_opened = 0;
};
