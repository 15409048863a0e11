#pragma once

// Files of a test, written and read through Qt rather than the layer under test.

#include <QByteArray>
#include <QFile>
#include <QTest>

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

// Every file of dir, hidden ones too: a temporary left behind shows.
inline QStringList filesIn(const QString &dir) {
    return fs::listFiles(dir, true);
}
