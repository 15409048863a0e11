#include "common/names.h"

#include "common/fs.h"

#include <algorithm>

namespace {

#ifdef Q_OS_WIN
constexpr QChar separator = u'\\';
#else
constexpr QChar separator = u'/';
#endif

void chopTrailingSpaces(QString &s) {
    qsizetype end = s.size();
    while (end > 0 && s.at(end - 1) == QLatin1Char(' '))
        --end;
    s.truncate(end);
}

} // namespace

int NAMETOOLONG(const QString &name) {
    // Code points, so a character outside the BMP counts once.
    const QList<uint> chars = name.toUcs4();
    const qsizetype length = chars.size();
    qsizetype dot = chars.indexOf(uint('.')) + 1; // 1-based, 0 when none
    qsizetype extlen = length - dot;
    if (dot == 0) {
        dot = length + 1;
        extlen = 0;
    }
    return dot <= 9 && extlen <= 3 ? 0 : 1;
}

int FILEEXIST(const QString &path) {
    return fs::isNotDir(path) ? 1 : 0;
}

QString GETEXT(const QString &name) {
    const QList<uint> chars = name.toUcs4();
    const qsizetype dot = chars.indexOf(uint('.'));
    if (dot < 0)
        return QString();
    QString ext = QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData() + dot + 1),
                                    std::min<qsizetype>(3, chars.size() - dot - 1));
    chopTrailingSpaces(ext);
    return ext;
}

QString MAKEPATH(QString &dir, QString &name) {
    chopTrailingSpaces(dir);
    chopTrailingSpaces(name);
    if (dir.endsWith(separator))
        return dir + name;
    return dir + separator + name;
}
