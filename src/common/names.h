#pragma once

// The file-name routines the rename list and the run are built on. Each answers 1 or 0 for yes
// or no, and the rules that use them are written with those values.

#include <QString>

// 1 when the name does not fit 8.3: more than 8 characters before the first "." or more than
// 3 after it. Every character counts as one, whatever its width.
int NAMETOOLONG(const QString &name);

// 1 when path is an existing entry that is not a directory (hidden files and dangling
// symbolic links included), else 0.
int FILEEXIST(const QString &path);

// Up to 3 characters after the first ".", trailing spaces removed; "" when there is no ".".
QString GETEXT(const QString &name);

// Trailing spaces are removed from dir and name, in the caller's variables too; then the two
// are joined with one separator.
QString MAKEPATH(QString &dir, QString &name);

// The rules of the volumes a name goes to, beside the old ones.

// 1 when the name ends in a dot or a blank, which Windows file systems drop or refuse: the file
// would not get the name shown.
int ENDSINDOTORBLANK(const QString &name);

// 1 when the name holds a character that Windows file systems refuse: : < > | " or a control
// character (wildcards and separators are refused everywhere before this).
int WINDOWSREFUSES(const QString &name);
