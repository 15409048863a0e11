/*
 * Presents a Picture to Qt's accessibility layer, reading role, state and actions from the widget
 * at each query, so no copy here can go stale.
 */
#include "ui/pictureaccess.h"

namespace ui {

PictureAccess::PictureAccess(Picture *picture) : QAccessibleWidget(picture, QAccessible::Graphic) {}

QAccessibleInterface *PictureAccess::create(const QString &, QObject *object) {
    if (auto *picture = qobject_cast<Picture *>(object))
        return new PictureAccess(picture);
    // Null lets Qt go on to the other installed factories.
    return nullptr;
}

Picture *PictureAccess::picture() const {
    // The cast holds because the constructor takes nothing but a Picture.
    return static_cast<Picture *>(widget());
}

bool PictureAccess::pressable() const {
    return picture()->isButtonFace() && !picture()->isPressedFace() && picture()->isEnabled() &&
           picture()->isVisible();
}

QAccessible::Role PictureAccess::role() const {
    return picture()->isButtonFace() ? QAccessible::Button : QAccessible::Graphic;
}

QAccessible::State PictureAccess::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.pressed = picture()->isPressedFace();
    return state;
}

QStringList PictureAccess::actionNames() const {
    return pressable() ? QStringList{pressAction()} : QStringList{};
}

void PictureAccess::doAction(const QString &actionName) {
    // Checked again here, because the picture may have been hidden or disabled since the action
    // names were read.
    if (actionName == pressAction() && pressable())
        picture()->click();
}

} // namespace ui
