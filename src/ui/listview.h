#pragma once

#include <QListView>

namespace ui {

// Shared by the three lists that select rows: single or extended selection.
class ListView : public QListView {
    Q_OBJECT
public:
    explicit ListView(QWidget *parent = nullptr);
    void setExtendedSelection(bool extended);
    int count() const;
    // The selected rows in ascending order.
    QList<int> selectedRows() const;
    int listIndex() const; // the current row, -1 when none
signals:
    void rowDoubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
};

} // namespace ui
