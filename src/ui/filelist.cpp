/*
 * Shows one directory's files, read here or taken from a Reading shared with other lists. The rows
 * are set inside read(), which turns a failure into an error code, and only after success do the
 * path, identity and read mark change. moveTo() changes them for setPath() and take(); refresh()
 * keeps its path and so raises no signal.
 */
#include "ui/filelist.h"

#include <utility>

#include "ui/listreading.h"

namespace ui {

// Rows of a file list: lossless names, shown through fs::displayName when a row is drawn.
class FileModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    QStringList names;
    void set(QStringList n) {
        beginResetModel();
        names = std::move(n);
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override {
        return parent.isValid() ? 0 : int(names.size());
    }
    // The view lays out every row when the list is set: without the base's calls back to
    // rowCount() and columnCount() for each.
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override {
        // An index out of range comes back invalid, since data() uses the row unchecked.
        return row >= 0 && row < names.size() && column == 0 && !parent.isValid()
                   ? createIndex(row, column)
                   : QModelIndex();
    }
    QVariant data(const QModelIndex &index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(fs::displayName(names[index.row()])) : QVariant();
    }
};

FileList::FileList(QWidget *parent)
    : ListView(parent), m_path(fs::cleanPath(fs::currentDir())), m_model(new FileModel(this)) {
    setModel(m_model);
}

QString FileList::name(int i) const {
    return m_model->names[i];
}

int FileList::setPath(const QString &path) {
    QString clean = fs::cleanPath(path);
    fs::Identity identity;
    // The listing is made before set() is entered, so a throw from it leaves the rows untouched;
    // identity is a local for the same reason.
    if (int code = read([&] { m_model->set(fs::listFiles(clean, false, &identity)); }))
        return code;
    moveTo(clean, identity);
    return 0;
}

int FileList::refresh() {
    fs::Identity identity;
    if (int code = read([&] { m_model->set(fs::listFiles(m_path, false, &identity)); }))
        return code;
    m_identity = identity;
    m_read = true;
    return 0;
}

int FileList::take(const Reading &reading) {
    if (reading.code)
        return reading.code;
    if (int code = read([&] { m_model->set(reading.listing.files); }))
        return code;
    moveTo(reading.path, reading.listing.identity);
    return 0;
}

void FileList::moveTo(const QString &path, const fs::Identity &identity) {
    // Compared before m_path is overwritten; the signal goes last so that its receivers read the
    // new path and identity.
    bool moved = path != m_path;
    m_path = path;
    m_identity = identity;
    m_read = true;
    if (moved)
        emit pathChanged();
}

} // namespace ui
