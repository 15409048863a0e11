/*
 * A QPushButton in the ui namespace, with its constructors inherited unchanged.
 */
#pragma once

#include <QPushButton>

namespace ui {

class CommandButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
};

} // namespace ui
