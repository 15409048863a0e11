/*
 * Lists a directory under its cleaned path and keeps the result code beside the listing.
 */
#include "ui/reading.h"

#include "ui/listreading.h"

namespace ui {

Reading readDirectory(const QString &path) {
    Reading reading;
    reading.path = fs::cleanPath(path);
    reading.code = read([&] { reading.listing = fs::listDirectory(reading.path); });
    return reading;
}

} // namespace ui
