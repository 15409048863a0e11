#pragma once

#include <QString>

#include "common/fs.h"

namespace ui {

// One reading of a directory, for every list that shows it: its listing, or the error code
// when it could not be read.
struct Reading {
    QString path; // clean
    int code = 0;
    fs::Listing listing;
};
Reading readDirectory(const QString &path);

} // namespace ui
