#pragma once

#include <QComboBox>
#include <QList>
#include <optional>

#include "common/fs.h"

namespace ui {

// The drives: every readable volume, shown by its root with its label in brackets.
class DriveList : public QComboBox {
    Q_OBJECT
public:
    explicit DriveList(QWidget *parent = nullptr);
    // The drive lists made while one lives share one reading of the drives, made when the first
    // of them is: windows loaded together ask each mount once. The outermost one counts.
    class Together {
    public:
        Together();
        ~Together();
        Together(const Together &) = delete;
        Together &operator=(const Together &) = delete;

    private:
        friend class DriveList;
        static fs::Drives drives();
        bool m_outermost;
        std::optional<fs::Drives> m_drives;
    };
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
    void fill(const fs::Drives &drives, const QString &path);
    int rowFor(const QString &path);
    int rowOf(const fs::Volume &volume);
    QList<fs::Volume> m_volumes;
    int m_index = -1;
};

} // namespace ui
