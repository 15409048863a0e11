/*
 * A combo box whose text can only be picked from its rows.
 */
#include "ui/dropdownlist.h"

namespace ui {

DropDownList::DropDownList(QWidget *parent) : QComboBox(parent) {
    setEditable(false);
}

} // namespace ui
