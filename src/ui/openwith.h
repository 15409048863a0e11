#pragma once

// A double-click on a file of a list: the file opens with the program associated with its type.

#include <QString>

namespace ui {

// The lists whose files open on a double-click. They differ in the key looked up and in what
// they say when nothing opens.
enum class OpenFrom {
    // A file list: the extension padded to three characters is the key; a file without
    // association opens nothing and says nothing; failures are titled "警告".
    FileList,
    // The rename list: the extension as it stands is the key; no association, or no entry,
    // is a failure too; failures are titled "ｴﾗｰ".
    RenameList,
};

// Opens dir/name, by its real name, with its associated program; a null name is a
// double-click that found no entry. A failure is reported in a message box.
void openWith(OpenFrom list, const QString &dir, const QString &name);

} // namespace ui
