#include "common/names.h"

#include "common/fs.h"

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

// Units of the character at i: a surrogate pair is one character, every other unit is one (an
// escaped byte of a name among them). toUcs4() would turn escaped bytes into U+FFFD.
qsizetype unitsAt(const QString &s, qsizetype i) {
    return s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate() ? 2 : 1;
}

qsizetype charsIn(const QString &s, qsizetype from, qsizetype to) {
    qsizetype count = 0;
    for (qsizetype i = from; i < to; i += unitsAt(s, i))
        ++count;
    return count;
}

} // namespace

int NAMETOOLONG(const QString &name) {
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const qsizetype before = charsIn(name, 0, dot < 0 ? name.size() : dot);
    const qsizetype after = dot < 0 ? 0 : charsIn(name, dot + 1, name.size());
    return before <= 8 && after <= 3 ? 0 : 1;
}

int FILEEXIST(const QString &path) {
    return fs::isNotDir(path) ? 1 : 0;
}

QString GETEXT(const QString &name) {
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    qsizetype end = dot + 1;
    for (int n = 0; n < 3 && end < name.size(); ++n)
        end += unitsAt(name, end);
    QString ext = name.mid(dot + 1, end - dot - 1);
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
