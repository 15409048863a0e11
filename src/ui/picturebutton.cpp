#include "ui/picturebutton.h"

namespace ui {

PictureButton::PictureButton(Picture *released, Picture *pressed, Label *hintLine,
                             const QString &hint)
    : QObject(released), m_released(released), m_pressed(pressed) {
    released->setButtonFace(hint.trimmed(), false);
    pressed->setButtonFace(hint.trimmed(), true);
    connect(released, &Picture::mouseDown, this, [this] {
        m_released->hide();
        m_pressed->show();
    });
    connect(released, &Picture::mouseUp, this, &PictureButton::released);
    connect(released, &Picture::mouseMoved, this, [hintLine, hint] { hintLine->setCaption(hint); });
}

void PictureButton::restore() {
    m_released->show();
    m_pressed->hide();
}

} // namespace ui
