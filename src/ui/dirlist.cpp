/*
 * Shows a directory as an indented list: its ancestors from the root down, itself, then its
 * subdirectories. Opening a row, setPath and refresh all end in take, which checks the reading,
 * has fill rebuild the rows and emits changed only if the path differs. While changed is emitted,
 * m_fresh points to the reading, so that a listener can use it without reading the disk again.
 * Failures come back as codes, and open is the one place here that reports them.
 */
#include "ui/dirlist.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <utility>
#include <vector>

#include "ui/listreading.h"
#include "ui/msgbox.h"

namespace ui {

// Rows of a directory list: ancestors and the directory itself open, subdirectories closed.
class DirModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    struct Entry {
        QString path;
        QString shown;
        int level;
        bool open;
    };
    std::vector<Entry> entries;
    void set(std::vector<Entry> e) {
        beginResetModel();
        entries = std::move(e);
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : int(entries.size());
    }
    QVariant data(const QModelIndex &index, int role) const override {
        const Entry &e = entries[index.row()];
        switch (role) {
        case Qt::DisplayRole:
            return e.shown;
        case Qt::DecorationRole:
            return icon(e.open);
        case Qt::UserRole:
            return e.level;
        }
        return {};
    }

private:
    // The program's own folders: the style would search the icon themes for its own, which
    // costs a start-up several milliseconds before the main window can show.
    const QIcon &icon(bool open) const {
        // Loaded at first use and kept; data() is const, hence the mutable members.
        QIcon &icon = open ? m_open : m_closed;
        if (icon.isNull())
            icon = QIcon(QStringLiteral(":/pictures/") +
                         QLatin1String(open ? "diropen.xpm" : "dirclosed.xpm"));
        return icon;
    }
    mutable QIcon m_open, m_closed;
};

namespace {
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int Step = 8;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        QStyleOptionViewItem indented = option;
        // A row at level 2 starts 16 pixels further right; sizeHint adds the same amount to the
        // width.
        indented.rect.setLeft(option.rect.left() + Step * index.data(Qt::UserRole).toInt());
        QStyledItemDelegate::paint(painter, indented, index);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        return {size.width() + Step * index.data(Qt::UserRole).toInt(), size.height()};
    }
};
} // namespace

// Only the path is set here; the rows stay empty until a reading is taken.
DirList::DirList(QWidget *parent)
    : QListView(parent), m_path(fs::cleanPath(fs::currentDir())), m_model(new DirModel(this)) {
    setModel(m_model);
    setItemDelegate(new IndentDelegate(this));
    setEditTriggers(NoEditTriggers);
    setUniformItemSizes(true);
}

int DirList::count() const {
    return m_model->rowCount();
}

// i must be a row from 0 to count() - 1; it is not checked.
QString DirList::entryPath(int i) const {
    return m_model->entries[i].path;
}

int DirList::setPath(const QString &path) {
    return take(readDirectory(path));
}

int DirList::refresh() {
    return take(readDirectory(m_path));
}

int DirList::take(const Reading &reading) {
    if (reading.code)
        return reading.code;
    // Compared before fill, which overwrites m_path.
    bool moved = reading.path != m_path;
    if (int code = read([&] { fill(reading.path, reading.listing.dirs); }))
        return code;
    // Reached only once the rows are in place, so a failed reading keeps the former identity.
    m_identity = reading.listing.identity;
    m_read = true;
    if (moved) {
        // The pointer is valid only during the signal. A listener may move the list again, so the
        // nested call puts back the outer reading rather than null.
        const Reading *outer = std::exchange(m_fresh, &reading);
        emit changed();
        m_fresh = outer;
    }
    return 0;
}

// Every row is built before the list changes: a directory too large for the memory left
// leaves it as it was.
void DirList::fill(const QString &path, const QStringList &subdirs) {
    std::vector<DirModel::Entry> entries;
    QStringList chain;
    // For /home/u the chain is /, /home, /home/u at levels 0, 1 and 2, and the subdirectories get
    // level 3.
    for (QString p = path; !p.isEmpty(); p = fs::parentDir(p))
        chain.prepend(p);
    for (const QString &p : chain) {
        // The root has nothing after its last slash, so it is named by the slash itself.
        QString name = p == QLatin1String("/") ? p : p.section(QLatin1Char('/'), -1);
        entries.push_back({p, fs::displayName(name), int(entries.size()), true});
    }
    int level = int(entries.size());
    for (const QString &d : subdirs)
        entries.push_back({fs::joinPath(path, d), fs::displayName(d), level, false});
    m_path = path;
    m_model->set(std::move(entries));
    // The last of the chain is the directory itself, which becomes the current row.
    QModelIndex current = m_model->index(int(chain.size()) - 1);
    setCurrentIndex(current);
    // A hidden list leaves the centring to showEvent.
    m_centre = !isVisible();
    if (!m_centre)
        scrollTo(current, PositionAtCenter);
}

void DirList::showEvent(QShowEvent *event) {
    QListView::showEvent(event);
    // Clearing the flag keeps later shows from undoing the user's scrolling.
    if (std::exchange(m_centre, false))
        scrollTo(currentIndex(), PositionAtCenter);
}

// A directory that cannot be opened (gone, or unreadable) is reported and the list stays.
void DirList::open(const QModelIndex &index) {
    if (!index.isValid())
        return;
    if (int code = setPath(m_model->entries[index.row()].path))
        MsgBox(fs::errorText(code));
}

void DirList::keyPressEvent(QKeyEvent *event) {
    // Handled here without reaching QListView; other keys go on to it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        open(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

void DirList::mouseDoubleClickEvent(QMouseEvent *event) {
    // A click below the rows gives an invalid index, which open ignores.
    if (event->button() == Qt::LeftButton)
        open(indexAt(event->position().toPoint()));
}

} // namespace ui
