/*
 * A group box that takes its constructors and behaviour unchanged from QGroupBox.
 */
#pragma once

#include <QGroupBox>

namespace ui {

class Frame : public QGroupBox {
    Q_OBJECT
public:
    using QGroupBox::QGroupBox;
};

} // namespace ui
