#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <functional>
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
    // Removes the rows at the given positions, in one go.
    void remove(const QList<int> &rows);
    void clear();
    // Replaces every row's text in place, keeping count and values.
    void setTexts(const QStringList &texts);
    void setRows(std::vector<Row> rows);
    // How a row's text is shown, where it holds more than its picture (rows read back).
    void setShown(std::function<QString(const QString &)> shown) { m_shown = std::move(shown); }

private:
    std::vector<Row> m_rows;
    std::function<QString(const QString &)> m_shown;
};

} // namespace ui
