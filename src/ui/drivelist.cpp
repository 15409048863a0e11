#include "ui/drivelist.h"

#include <algorithm>

namespace ui {

namespace {
DriveList::Together *together = nullptr;
} // namespace

DriveList::Together::Together() : m_outermost(!together) {
    if (m_outermost)
        together = this;
}

DriveList::Together::~Together() {
    if (m_outermost)
        together = nullptr;
}

fs::Drives DriveList::Together::drives() {
    if (!together)
        return fs::readDrives();
    if (!together->m_drives)
        together->m_drives = fs::readDrives();
    return *together->m_drives;
}

DriveList::DriveList(QWidget *parent) : QComboBox(parent) {
    setEditable(false);
    fill(Together::drives(), fs::currentDir());
    connect(this, &QComboBox::activated, this, &DriveList::chosen);
}

fs::Volume DriveList::volume() const {
    return m_index >= 0 && m_index < m_volumes.size() ? m_volumes[m_index] : fs::Volume{};
}

QString DriveList::drive() const {
    return volume().root;
}

namespace {
QString shownVolume(const fs::Volume &v) {
    return v.label.isEmpty() ? fs::displayName(v.root)
                             : QStringLiteral("%1 [%2]").arg(fs::displayName(v.root), v.label);
}
} // namespace

void DriveList::refresh() {
    fill(fs::readDrives(), drive());
}

// The drives of one reading, the volume that holds path chosen (none when path is empty).
void DriveList::fill(const fs::Drives &drives, const QString &path) {
    m_volumes = drives.volumes;
    QSignalBlocker block(this);
    clear();
    for (const fs::Volume &v : m_volumes)
        addItem(shownVolume(v));
    // A drive that has gone is replaced by the volume that now holds its path.
    m_index = -1;
    if (!path.isEmpty())
        m_index = rowOf(fs::volumeOf(path, drives));
    setCurrentIndex(m_index);
}

// The row of the volume that holds path; a volume mounted since the list was read is found.
int DriveList::rowFor(const QString &path) {
    fs::Volume volume = fs::volumeOf(path);
    if (!m_volumes.contains(volume))
        refresh();
    return rowOf(volume);
}

// fs::readDrives() leaves out tmpfs mounts under /dev and /run, which a directory may still be
// on: such a volume gets a row of its own when it is to be shown.
int DriveList::rowOf(const fs::Volume &volume) {
    int row = int(m_volumes.indexOf(volume));
    if (row >= 0)
        return row;
    auto after =
        std::upper_bound(m_volumes.begin(), m_volumes.end(), volume,
                         [](const fs::Volume &a, const fs::Volume &b) { return a.root < b.root; });
    row = int(after - m_volumes.begin());
    m_volumes.insert(row, volume);
    QSignalBlocker block(this);
    insertItem(row, shownVolume(volume));
    if (m_index >= row)
        ++m_index;
    return row;
}

void DriveList::setDrive(const QString &path) {
    int row = rowFor(path);
    {
        QSignalBlocker block(this);
        setCurrentIndex(row);
    }
    if (row != m_index) {
        m_index = row;
        emit changed();
    }
}

void DriveList::showDriveOf(const QString &path) {
    int row = rowFor(path);
    QSignalBlocker block(this);
    setCurrentIndex(row);
    m_index = row;
}

void DriveList::chosen(int index) {
    if (index == m_index)
        return;
    m_index = index;
    emit changed();
}

} // namespace ui
