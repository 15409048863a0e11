#pragma once

#include <QComboBox>
#include <QList>

#include "common/fs.h"

namespace ui {

// The drives: every readable volume, shown by its root with its label in brackets.
class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget *parent = nullptr);
    QString drive() const; // the root of the chosen volume
    fs::Volume volume() const;
    // Chooses the volume that holds path; a change of volume raises changed().
    void setDrive(const QString &path);
    // Shows the volume that holds path and raises no changed(): the directory got there itself.
    void showDriveOf(const QString &path);
    void refresh();
signals:
    void changed();

private:
    void chosen(int index);
    int rowFor(const QString &path);
    int rowOf(const fs::Volume &volume);
    QList<fs::Volume> m_volumes;
    int m_index = -1;
};

} // namespace ui
