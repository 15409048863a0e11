#include "ui/label.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include "common/fs.h"
#include "ui/elidepath.h"

namespace ui {

Label::Label(QWidget *parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

// Only the width of a growing label is measured here: a run sets the captions of its progress
// window for every file, and they are elided only when painted.
void Label::setCaption(const QString &text) {
    m_caption = text;
    setText(fs::displayPath(text));
    if (m_grows && parentWidget()) {
        const int wanted = fontMetrics().horizontalAdvance(this->text()) + width() - room();
        const int widest = parentWidget()->width() - 2 * x();
        if (qMin(wanted, widest) > width())
            resize(qMin(wanted, widest), height());
    }
}

// Where the label draws its text: inside its frame and margin, and a framed label's text half an
// "x" further in at its left and top.
QRect Label::textRect() const {
    QRect rect = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    int in = indent();
    if (in < 0 && frameWidth() > 0)
        in = fontMetrics().horizontalAdvance(u'x') / 2 - margin();
    if (in > 0)
        rect.adjust(alignment() & Qt::AlignLeft ? in : 0, alignment() & Qt::AlignTop ? in : 0,
                    alignment() & Qt::AlignRight ? -in : 0,
                    alignment() & Qt::AlignBottom ? -in : 0);
    return rect;
}

// The width the text may take: as far from the right edge as from the left, and only what the
// container shows of the label, centred text keeping its centre.
int Label::room() const {
    QRect rect = textRect();
    rect.setRight(rect.right() - (rect.left() - contentsRect().left() - margin()));
    if (!parentWidget())
        return rect.width();
    const QRect seen = rect.intersected(parentWidget()->rect().translated(-pos()));
    if (!(alignment() & Qt::AlignHCenter))
        return seen.width();
    const int twiceCentre = rect.left() + rect.right() + 1;
    return qMin(twiceCentre - 2 * seen.left(), 2 * (seen.right() + 1) - twiceCentre);
}

QString Label::shown() const {
    return elidePath(text(), fontMetrics(), room());
}

bool Label::event(QEvent *event) {
    if (event->type() == QEvent::ToolTip) {
        if (shown() != text())
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

void Label::paintEvent(QPaintEvent *event) {
    const QString drawn = shown();
    if (drawn == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, textRect(), int(alignment()), palette(), isEnabled(), drawn,
                          foregroundRole());
}

} // namespace ui
