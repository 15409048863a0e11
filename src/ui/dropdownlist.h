#pragma once

#include <QComboBox>

namespace ui {

// A closed list without typing.
class DropDownList : public QComboBox {
    Q_OBJECT
public:
    explicit DropDownList(QWidget *parent = nullptr);
};

} // namespace ui
