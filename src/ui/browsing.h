#pragma once

// How the drive, directory and file lists of a window follow one another; failures are reported.

#include <QString>

#include "ui/reading.h"

class QWidget;

namespace ui {

class DirList;
class DriveList;
class FileList;

// The lists of window that have read nothing yet read their directory, one reading for all
// that show it, and without telling a change: the current directory, or the root when that
// cannot be read; an unreadable root leaves a list empty.
void startLists(QWidget *window);

// Moves dir to the chosen drive's current directory. A drive that cannot be read is reported
// and drive shows the drive of dir's path again; both lists stay where they were.
void followDrive(DriveList *drive, DirList *dir);
// After dir has moved: drive shows its volume, with no change of drive, and files (when given)
// lists its directory, from the reading that moved dir while that change is told; a directory
// whose files cannot be read is reported, and dir goes back to the directory files still shows.
void followDir(DirList *dir, DriveList *drive, FileList *files);
// Puts dir on path with one reading of it: files follows a dir that moves, and takes the same
// reading when dir stays. A failure is reported.
void showDirectory(DirList *dir, FileList *files, const QString &path);
void showDirectory(DirList *dir, FileList *files, const Reading &reading);
// Reads a list again; a failure is reported.
void reread(DirList *dir);
void reread(FileList *files);
// Both, with one reading when they show one directory.
void reread(DirList *dir, FileList *files);

} // namespace ui
