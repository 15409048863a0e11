#pragma once

#include <QString>

// A double-click in a file list: the file opens with its associated program; a file without
// association opens nothing and says nothing, any other failure is reported.
void openFromFileList(const QString &dir, const QString &name);
