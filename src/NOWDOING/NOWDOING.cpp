#include "NOWDOING/NOWDOING.h"

#include "common/shared.h"

namespace {
constexpr qint64 FrameMs = 16;
}

void NOWDOING::connectEvents() {
    connect(Command1, &QPushButton::clicked, this, [] { CANCELFLAG = 1; });
}

void NOWDOING::Form_Load() {
    CANCELFLAG = 0;
}

void NOWDOING::showProgress(const QString &first, const QString &second, bool now) {
    bool due = now || !m_painted.isValid() || m_painted.elapsed() >= FrameMs;
    if (due)
        m_painted.start();
    if (client()->updatesEnabled() != due)
        client()->setUpdatesEnabled(due);
    Label1->setCaption(first);
    Label2->setCaption(second);
}
