#pragma once

// The items of a window's menu arrays, found by the names the window gives them: an array
// FILEITEM names its item of index 3 "FILEITEM(3)".

#include <QAction>
#include <QList>
#include <QMenu>
#include <algorithm>

#include "ui/window.h"

inline QMenu *menuOf(const ui::MenuArray *array) {
    return qobject_cast<QMenu *>(array->parent());
}

// Null where the array has no item of that index.
inline QAction *menuItem(const ui::MenuArray *array, int index) {
    const QString name = QStringLiteral("%1(%2)").arg(array->objectName()).arg(index);
    for (QAction *action : menuOf(array)->actions()) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

// The indexes of the array's items, separators included, in ascending order.
inline QList<int> menuIndexes(const ui::MenuArray *array) {
    const QString prefix = array->objectName() + u'(';
    QList<int> indexes;
    for (const QAction *action : menuOf(array)->actions()) {
        const QString name = action->objectName();
        if (name.startsWith(prefix) && name.endsWith(u')'))
            indexes << name.mid(prefix.size(), name.size() - prefix.size() - 1).toInt();
    }
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}
