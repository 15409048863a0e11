#pragma once

// What assistive tools see of a picture: a button where it is a face of a picture button, which
// they can press as the mouse does, else an image.

#include <QAccessibleWidget>

#include "ui/controls.h"

namespace ui {

class PictureAccess : public QAccessibleWidget {
public:
    explicit PictureAccess(Picture *picture);
    // The factory Qt asks for every object's interface: this one for pictures, none for others.
    static QAccessibleInterface *create(const QString &className, QObject *object);

    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    Picture *picture() const;
    // The released face of a button in a window that takes input.
    bool pressable() const;
};

} // namespace ui
