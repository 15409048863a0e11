#pragma once

#include <QObject>

#include "ui/controls.h"

namespace ui {

// A picture button: the released picture (name ending in 1) takes the mouse; a press shows the
// pressed picture (name ending in 2) in its place until restore().
class PictureButton : public QObject {
    Q_OBJECT
public:
    PictureButton(Picture *released, Picture *pressed, Label *hintLine, const QString &hint);
    void restore();
signals:
    void released();

private:
    Picture *m_released;
    Picture *m_pressed;
};

} // namespace ui
