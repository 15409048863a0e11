#include "ui/browsing.h"

#include "common/fs.h"
#include "ui/dirlist.h"
#include "ui/drivelist.h"
#include "ui/filelist.h"
#include "ui/msgbox.h"

namespace ui {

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
    if (int code = files->setPath(dir->path())) {
        MsgBox(fs::errorText(code));
        static_cast<void>(dir->setPath(files->path()));
        drive->showDriveOf(dir->path());
    }
}

void showDirectory(DirList *dir, FileList *files, const QString &path) {
    const QString before = dir->path();
    if (int code = dir->setPath(path))
        MsgBox(fs::errorText(code));
    if (files && dir->path() == before)
        reread(files);
}

void reread(DirList *dir) {
    if (int code = dir->refresh())
        MsgBox(fs::errorText(code));
}

void reread(FileList *files) {
    if (int code = files->refresh())
        MsgBox(fs::errorText(code));
}

} // namespace ui
