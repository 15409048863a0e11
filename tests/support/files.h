#pragma once

// Files of a test, written and read through Qt rather than the layer under test.

#include <QByteArray>
#include <QFile>
#include <QTest>
#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

#include "common/fs.h"

inline void write(const QString &path, const QByteArray &data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

inline QByteArray read(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// Every file of dir, hidden ones too, sorted as the file lists sort them: a temporary left behind
// shows. Read past the layer under test, whose listing removes what a dead run left.
inline QStringList filesIn(const QString &dir) {
    QStringList names;
    DIR *d = ::opendir(fs::encodeName(dir).constData());
    if (!d)
        return {QStringLiteral("(unreadable)")};
    while (const dirent *e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        struct stat st;
        if (name == "." || name == ".." ||
            (::fstatat(::dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)))
            continue;
        names.append(fs::decodeName(name));
    }
    ::closedir(d);
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}
