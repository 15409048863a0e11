#pragma once

#include "ui/listview.h"
#include "ui/rowmodel.h"

namespace ui {

class ListBox : public ListView {
    Q_OBJECT
public:
    explicit ListBox(QWidget *parent = nullptr);
    // Rows that are paths: one too wide is shortened by elidePath, its tooltip the whole path.
    void showPaths();
    QString text(int i) const { return m_model->row(i).text; }
    QString value(int i) const { return m_model->row(i).value; }
    void addItem(const QString &text, const QString &value = {});
    void addItems(const std::vector<RowModel::Row> &rows);

private:
    RowModel *m_model;
};

} // namespace ui
