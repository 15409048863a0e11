#include "ui/rowmodel.h"

#include <algorithm>

namespace ui {

int RowModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RowModel::data(const QModelIndex &index, int role) const {
    if (role == Qt::DisplayRole && index.isValid() && index.row() < int(m_rows.size()))
        return m_rows[index.row()].text;
    return {};
}

void RowModel::append(const std::vector<Row> &rows) {
    if (rows.empty())
        return;
    // The room first: once the views are told, the rows go in without asking for memory.
    if (m_rows.capacity() - m_rows.size() < rows.size())
        m_rows.reserve(std::max(m_rows.size() + rows.size(), 2 * m_rows.size()));
    int first = int(m_rows.size());
    beginInsertRows({}, first, first + int(rows.size()) - 1);
    m_rows.insert(m_rows.end(), rows.begin(), rows.end());
    endInsertRows();
}

} // namespace ui
