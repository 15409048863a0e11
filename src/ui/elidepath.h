#pragma once

#include <QFontMetrics>
#include <QString>

namespace ui {

// Shortens a path that is wider than width in its middle: the last part (the file's own name)
// stays whole, after the first part of its directory and as much of the rest of it, start and
// end, as fits around an ellipsis. A name too wide on its own is shortened in its own middle.
QString elidePath(const QString &path, const QFontMetrics &metrics, int width);

} // namespace ui
