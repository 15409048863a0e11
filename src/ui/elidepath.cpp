/*
 * Fits a path into a pixel width by giving up the directory's middle before its first part, and
 * part of the name only when the name cannot fit beside "…/".
 */
#include "ui/elidepath.h"

namespace ui {

QString elidePath(const QString &path, const QFontMetrics &metrics, int width) {
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return metrics.elidedText(path, Qt::ElideMiddle, width);
    const QString name = path.mid(slash + 1);
    const QString dir = path.left(slash + 1);
    const QString lead = QStringLiteral("…/");
    const int nameWidth = metrics.horizontalAdvance(name);
    if (nameWidth + metrics.horizontalAdvance(lead) > width)
        return lead + metrics.elidedText(name, Qt::ElideMiddle,
                                         qMax(0, width - metrics.horizontalAdvance(lead)));
    // The directory's first part stays whole where there is room for it.
    const qsizetype first = dir.indexOf(u'/', 1) + 1;
    // For "/home/user/docs/a.txt" first is 6 and head is "/home/". In "/a.txt" no second slash is
    // found and first is 0; in "home/a.txt" it equals the directory's size: neither leaves a rest
    // to shorten.
    if (first > 0 && first < dir.size()) {
        const QString head = dir.left(first);
        const int rest = width - nameWidth - metrics.horizontalAdvance(head);
        if (rest >= metrics.horizontalAdvance(lead))
            return head + metrics.elidedText(dir.mid(first), Qt::ElideMiddle, rest) + name;
    }
    return metrics.elidedText(dir, Qt::ElideMiddle, width - nameWidth) + name;
}

} // namespace ui
