/*
 * A QCheckBox in the ui namespace, with its constructors inherited unchanged.
 */
#pragma once

#include <QCheckBox>

namespace ui {

class CheckBox : public QCheckBox {
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;
};

} // namespace ui
