#pragma once

// How the drive, directory and file lists of a window follow one another; failures are reported.

#include <QString>

namespace ui {

class DirList;
class DriveList;
class FileList;

// Moves dir to the chosen drive's current directory. A drive that cannot be read is reported
// and drive shows the drive of dir's path again; both lists stay where they were.
void followDrive(DriveList *drive, DirList *dir);
// After dir has moved: drive shows its volume, with no change of drive, and files (when given)
// lists its directory; a directory whose files cannot be read is reported, and dir goes back to
// the directory files still shows.
void followDir(DirList *dir, DriveList *drive, FileList *files);
// Puts dir on path, each list read once: files follows a dir that moves, and is read again when
// dir stays. A failure is reported.
void showDirectory(DirList *dir, FileList *files, const QString &path);
// Reads a list again; a failure is reported.
void reread(DirList *dir);
void reread(FileList *files);

} // namespace ui
