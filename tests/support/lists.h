#pragma once

// Rows of the program's lists selected and made current as a user's clicks would leave them.

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QListView>

inline bool isRowSelected(const QListView *list, int i) {
    return list->selectionModel()->isRowSelected(i, {});
}

inline void selectRow(QListView *list, int i, bool on) {
    list->selectionModel()->select(list->model()->index(i, 0), on ? QItemSelectionModel::Select
                                                                  : QItemSelectionModel::Deselect);
}

// Makes row i the current one, its selection left as it is.
inline void setCurrentRow(QListView *list, int i) {
    list->selectionModel()->setCurrentIndex(list->model()->index(i, 0),
                                            QItemSelectionModel::NoUpdate);
}
