#pragma once

// The rename list's rows, made when they are asked for.

#include <QAbstractListModel>
#include <QList>
#include <vector>

#include "common/renamerows.h"

// The rows of the rename list, each made when a view or the run asks for it from its file's real
// name, its position and the new-name rule: a change of the rule rewrites no row, so a keystroke
// costs the same for ten rows as for a hundred thousand.
class RenameList : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    // The row as the list shows it (shownRow of text()).
    QVariant data(const QModelIndex &index, int role) const override;

    int count() const { return int(m_names.size()); }
    // The real name of row i's file.
    const QString &name(int i) const { return m_names[size_t(i)]; }
    // Row i as the run reads it back: its file's name as shown, in the 12-character field,
    // "    >", and its new name.
    QString text(int i) const;
    // Row i's new name, as text() shows it after the field.
    QString newName(int i) const { return m_builder.newName(name(i), i); }

    const NameRule &rule() const { return m_builder.rule(); }
    // Every row gets its new name by this rule from now on; the views repaint what they show.
    void setRule(const NameRule &rule);
    // Rows for these files at the end, numbered after the rows before them. The room is taken
    // before the views are told, so a list without the memory for them stays as it was.
    void append(const std::vector<QString> &names);
    // Removes the rows at these positions (ascending), in one go; the rest are numbered anew.
    void remove(const QList<int> &rows);
    void clear();

private:
    void setNames(std::vector<QString> names);
    RowBuilder m_builder{NameRule{}};
    std::vector<QString> m_names;
};
