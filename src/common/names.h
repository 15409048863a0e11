#pragma once

// The file-name routines of the old program, kept under their old names and with their old
// results (1 or 0 for yes or no) so that the rules built on them read the same.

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
