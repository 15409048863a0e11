/*
 * Settles the selection, row count and double-click rules that the row lists share, on top of
 * QListView.
 */
#include "ui/listview.h"

#include <QMouseEvent>
#include <algorithm>

namespace ui {

ListView::ListView(QWidget *parent) : QListView(parent) {
    setUniformItemSizes(true);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void ListView::setExtendedSelection(bool extended) {
    setSelectionMode(extended ? ExtendedSelection : SingleSelection);
}

int ListView::count() const {
    return model() ? model()->rowCount() : 0;
}

QList<int> ListView::selectedRows() const {
    QList<int> rows;
    // Ranges need not come in row order: 5-6 and then 1-2 give 5, 6, 1, 2. The sort must precede
    // unique(), which drops only neighbouring repeats.
    for (const QItemSelectionRange &range : selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.append(r);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

int ListView::listIndex() const {
    QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void ListView::mouseDoubleClickEvent(QMouseEvent *event) {
    QListView::mouseDoubleClickEvent(event);
    // The base handles the click first; blank space beside the rows and other buttons raise no
    // signal.
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid())
        emit rowDoubleClicked();
}

} // namespace ui
