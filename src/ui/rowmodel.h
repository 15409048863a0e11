#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <vector>

namespace ui {

// Rows of text, each with a value of its own that is not shown.
class RowModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    struct Row {
        QString text;
        QString value;
    };
    const Row &row(int i) const { return m_rows[i]; }
    void append(const std::vector<Row> &rows);

private:
    std::vector<Row> m_rows;
};

} // namespace ui
