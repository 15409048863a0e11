#include "NOWDOING/NOWDOING.h"

#include "common/shared.h"

namespace {
constexpr qint64 FrameMs = 16;
}

void NOWDOING::connectEvents() {
    connect(Command1, &QPushButton::clicked, this, [] { CANCELFLAG = 1; });
    m_catchUp.setSingleShot(true);
    connect(&m_catchUp, &QTimer::timeout, this, [this] {
        m_painted.start();
        paintLabels(true);
    });
}

void NOWDOING::Form_Load() {
    CANCELFLAG = 0;
}

// Only the two labels are held back: the rest of the window stays as it is, and its button still
// answers a press at once.
void NOWDOING::paintLabels(bool paint) {
    for (ui::Label *label : {Label1, Label2})
        if (label->updatesEnabled() != paint)
            label->setUpdatesEnabled(paint);
}

void NOWDOING::showProgress(const QString &first, const QString &second, bool now) {
    bool due = now || !m_painted.isValid() || m_painted.elapsed() >= FrameMs;
    if (due) {
        m_painted.start();
        m_catchUp.stop();
    } else if (!m_catchUp.isActive()) {
        // Whatever comes next, a run that ends or a question, the window is painted a frame on.
        m_catchUp.start(int(FrameMs - m_painted.elapsed()));
    }
    paintLabels(due);
    Label1->setCaption(first);
    Label2->setCaption(second);
}
