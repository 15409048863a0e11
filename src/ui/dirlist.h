#pragma once

#include <QListView>
#include <QStringList>

#include "common/fs.h"
#include "ui/reading.h"

namespace ui {

// The directories of one path: its ancestors above, its subdirectories below, indented.
// Only opening an entry (double-click or Enter) changes the path. A list starts on the current
// directory without reading it: startLists reads it, or the first path given.
class DirList : public QListView {
    Q_OBJECT
public:
    explicit DirList(QWidget *parent = nullptr);
    QString path() const { return m_path; }
    bool isRead() const { return m_read; }
    // The directory last read at path: what an operation on it must still find there.
    fs::Identity identity() const { return m_identity; }
    // 0, or the error code when the directory cannot be read; the list then stays as it was.
    [[nodiscard]] int setPath(const QString &path);
    [[nodiscard]] int refresh();
    // The same from a reading made for other lists too.
    [[nodiscard]] int take(const Reading &reading);
    // While changed() is told: the reading that moved the list, for the lists that follow it.
    const Reading *fresh() const { return m_fresh; }
    int count() const;
    QString entryPath(int i) const;
signals:
    void changed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void open(const QModelIndex &index);
    void fill(const QString &path, const QStringList &subdirs);
    QString m_path;
    fs::Identity m_identity;
    bool m_read = false;
    const Reading *m_fresh = nullptr;
    class DirModel *m_model;
    // The current entry is brought to the middle once the list is seen: placing it lays out
    // every row, which a hidden list would do for nothing.
    bool m_centre = false;
};

} // namespace ui
