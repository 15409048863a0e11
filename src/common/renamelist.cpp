/*
 * Holds only the files' real names and composes a row's text through m_builder on each request.
 * Appending announces just the new rows, while removal and clearing go through setNames, whose
 * model reset also drops the views' selection.
 */
#include "common/renamelist.h"

#include "common/fs.h"

int RenameList::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant RenameList::data(const QModelIndex &index, int role) const {
    if (role == Qt::DisplayRole && index.isValid() && index.row() < count())
        return shownRow(text(index.row()));
    return {};
}

QString RenameList::text(int i) const {
    return makeRow(fs::displayName(name(i)), newName(i));
}

void RenameList::setRule(const NameRule &rule) {
    if (rule == m_builder.rule())
        return;
    m_builder = RowBuilder(rule);
    if (count() > 0)
        emit dataChanged(index(0), index(count() - 1), {Qt::DisplayRole});
}

void RenameList::append(const std::vector<QString> &names) {
    if (names.empty())
        return;
    // At least doubling keeps many small appends from reallocating each time: 100 names in a full
    // vector plus 1 reserve 200, not 101.
    if (m_names.capacity() - m_names.size() < names.size())
        m_names.reserve(std::max(m_names.size() + names.size(), 2 * m_names.size()));
    const int first = count();
    beginInsertRows({}, first, first + int(names.size()) - 1);
    m_names.insert(m_names.end(), names.begin(), names.end());
    endInsertRows();
}

void RenameList::remove(const QList<int> &rows) {
    if (rows.isEmpty())
        return;
    std::vector<QString> kept;
    kept.reserve(m_names.size() - size_t(rows.size()));
    // One pass works only for ascending positions without duplicates: with {1, 1, 3}, next sticks
    // at the second 1 and row 3 is kept.
    qsizetype next = 0;
    for (int i = 0; i < count(); ++i) {
        if (next < rows.size() && rows[next] == i)
            ++next;
        else
            kept.push_back(m_names[size_t(i)]);
    }
    setNames(std::move(kept));
}

void RenameList::clear() {
    setNames({});
}

void RenameList::setNames(std::vector<QString> names) {
    beginResetModel();
    m_names = std::move(names);
    endResetModel();
}
