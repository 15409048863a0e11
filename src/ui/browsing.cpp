/*
 * Keeps the drive, directory and file lists of a window on the same place. A directory is read
 * into a Reading, which the directory list takes first; followDir, when run during that list's
 * change signal, passes the same Reading to the file list. A nonzero code from a list means
 * failure: outside startLists it is shown in a message box, and the follow functions then move the
 * other lists back to agree.
 */
#include "ui/browsing.h"

#include <QSignalBlocker>
#include <QWidget>
#include <vector>

#include "common/fs.h"
#include "ui/dirlist.h"
#include "ui/drivelist.h"
#include "ui/filelist.h"
#include "ui/msgbox.h"

namespace ui {

void startLists(QWidget *window) {
    std::vector<Reading> readings;
    auto readingOf = [&](const QString &path) -> const Reading & {
        for (const Reading &reading : readings)
            if (reading.path == path)
                return reading;
        // The reference holds only until the next reading is appended, which may move the vector;
        // start uses each one up before asking for another.
        return readings.emplace_back(readDirectory(path));
    };
    auto start = [&](auto *list) {
        if (list->isRead())
            return;
        // Falling back to the root changes the list's path, which would otherwise be signalled.
        QSignalBlocker quiet(list);
        if (list->take(readingOf(list->path())) != 0)
            static_cast<void>(list->take(readingOf(QStringLiteral("/"))));
    };
    for (DirList *list : window->findChildren<DirList *>())
        start(list);
    for (FileList *list : window->findChildren<FileList *>())
        start(list);
}

void followDrive(DriveList *drive, DirList *dir) {
    if (int code = dir->setPath(fs::currentDirOn(drive->volume()))) {
        MsgBox(fs::errorText(code));
        drive->showDriveOf(dir->path());
    }
}

// The directory list goes back to the files' directory when they cannot follow: the files
// shown would be taken for those of the directory it shows.
void followDir(DirList *dir, DriveList *drive, FileList *files) {
    drive->showDriveOf(dir->path());
    if (!files)
        return;
    // Set only while dir is emitting its change; at other times the files read the directory
    // themselves.
    const Reading *fresh = dir->fresh();
    if (int code = fresh ? files->take(*fresh) : files->setPath(dir->path())) {
        MsgBox(fs::errorText(code));
        static_cast<void>(dir->setPath(files->path()));
        drive->showDriveOf(dir->path());
    }
}

void showDirectory(DirList *dir, FileList *files, const QString &path) {
    showDirectory(dir, files, readDirectory(path));
}

void showDirectory(DirList *dir, FileList *files, const Reading &reading) {
    const QString before = dir->path();
    if (int code = dir->take(reading))
        MsgBox(fs::errorText(code));
    if (!files || dir->path() != before)
        return;
    // With both lists on /a and a failed reading of /b, dir stays on /a and the files read /a
    // again.
    if (reading.code == 0 && files->path() == reading.path) {
        if (int code = files->take(reading))
            MsgBox(fs::errorText(code));
    } else {
        reread(files);
    }
}

void reread(DirList *dir) {
    if (int code = dir->refresh())
        MsgBox(fs::errorText(code));
}

void reread(FileList *files) {
    if (int code = files->refresh())
        MsgBox(fs::errorText(code));
}

void reread(DirList *dir, FileList *files) {
    if (dir->path() != files->path()) {
        reread(dir);
        reread(files);
        return;
    }
    const Reading reading = readDirectory(dir->path());
    if (int code = dir->take(reading))
        MsgBox(fs::errorText(code));
    if (int code = files->take(reading))
        MsgBox(fs::errorText(code));
}

} // namespace ui
