#pragma once

#include <QLineEdit>

namespace ui {

// One line of text: control characters typed, pasted or set are dropped.
class TextBox : public QLineEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget *parent = nullptr);
};

} // namespace ui
