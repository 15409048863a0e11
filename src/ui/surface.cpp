/*
 * Signals mouse moves, which tracking delivers even with no button held, then lets QWidget handle
 * them.
 */
#include "ui/surface.h"

#include <QMouseEvent>

namespace ui {

Surface::Surface(QWidget *parent) : QWidget(parent) {
    setMouseTracking(true);
    setAutoFillBackground(true);
}

void Surface::mouseMoveEvent(QMouseEvent *event) {
    emit mouseMoved();
    QWidget::mouseMoveEvent(event);
}

} // namespace ui
