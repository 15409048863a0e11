/*
 * Keeps the line in its container's pixels and sizes the widget to the box around it, so painting
 * shifts the line back by the widget's position.
 */
#include "ui/line.h"

#include <QPainter>

#include "ui/twips.h"

namespace ui {

Line::Line(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void Line::setPoints(int x1, int y1, int x2, int y2) {
    m_line = QLine(px(x1), px(y1), px(x2), px(y2));
    QRect box = QRect(m_line.p1(), m_line.p2()).normalized();
    setGeometry(box);
}

void Line::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(m_line.translated(-pos()));
}

} // namespace ui
