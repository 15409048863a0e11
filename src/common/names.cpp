/*
 * Measures names against eight characters before the first dot and three after it, takes
 * extensions, joins paths and tests for endings and characters. Names holding escaped bytes that
 * decode as Shift-JIS are walked as bytes, others as text, so both count in characters. The
 * yes-or-no tests return 1 or 0.
 */
#include "common/names.h"

#include "common/fs.h"
#include "common/text.h"

namespace {

constexpr QChar separator = u'/';

// A name from an old Japanese disk is Shift-JIS bytes, and is shown so: its double-byte
// characters count as one each, like the others, and are never cut in two.
bool isShiftJis(const QString &name, QByteArray &bytes) {
    if (!text::hasEscapedBytes(name))
        return false;
    // Filled only past the check above; callers use it only when the result is true.
    bytes = fs::encodeName(name);
    return !text::fromShiftJis(bytes).isNull();
}

qsizetype bytesOfChar(const QByteArray &bytes, qsizetype i) {
    const auto b = uchar(bytes.at(i));
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    // A lead byte at the very end counts as one, so stepping never runs past the array.
    return lead && i + 1 < bytes.size() ? 2 : 1;
}

qsizetype charsIn(const QByteArray &bytes, qsizetype from, qsizetype to) {
    qsizetype count = 0;
    for (qsizetype i = from; i < to; i += bytesOfChar(bytes, i))
        ++count;
    return count;
}

} // namespace

int NAMETOOLONG(const QString &name) {
    QByteArray bytes;
    if (isShiftJis(name, bytes)) {
        // A Shift-JIS trail byte is never 0x2E, so this cannot hit the middle of a character.
        const qsizetype dot = bytes.indexOf('.');
        const qsizetype before = charsIn(bytes, 0, dot < 0 ? bytes.size() : dot);
        const qsizetype after = dot < 0 ? 0 : charsIn(bytes, dot + 1, bytes.size());
        // "A.TAR.GZ" gives 1: everything after the first dot counts, six characters here.
        return before <= 8 && after <= 3 ? 0 : 1;
    }
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const qsizetype before = text::characters(name, 0, dot < 0 ? name.size() : dot);
    const qsizetype after = dot < 0 ? 0 : text::characters(name, dot + 1, name.size());
    return before <= 8 && after <= 3 ? 0 : 1;
}

int FILEEXIST(const QString &path) {
    // A dangling link gives 1, a directory or a link to one 0.
    return fs::isNotDir(path) ? 1 : 0;
}

QString GETEXT(const QString &name) {
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    QString ext;
    QByteArray bytes;
    if (isShiftJis(name, bytes)) {
        const qsizetype from = bytes.indexOf('.') + 1;
        qsizetype end = from;
        // Steps by whole characters, so three double-byte ones take six bytes.
        for (int n = 0; n < 3 && end < bytes.size(); ++n)
            end += bytesOfChar(bytes, end);
        ext = fs::decodeName(bytes.mid(from, end - from));
    } else {
        const QStringView after = QStringView(name).mid(dot + 1);
        ext = after.left(text::unitsOfFirst(after, 3)).toString();
    }
    text::chopTrailingBlanks(ext);
    return ext;
}

// Both arguments are trimmed in place, so the caller's strings change too.
QString MAKEPATH(QString &dir, QString &name) {
    text::chopTrailingBlanks(dir);
    text::chopTrailingBlanks(name);
    if (dir.endsWith(separator))
        return dir + name;
    return dir + separator + name;
}

int ENDSINDOTORBLANK(const QString &name) {
    // The empty check must come first, as back() needs a character.
    return !name.isEmpty() && (name.back() == QLatin1Char('.') || name.back().isSpace()) ? 1 : 0;
}

int WINDOWSREFUSES(const QString &name) {
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || QStringView(u":<>|\"").contains(c))
            return 1;
    }
    return 0;
}
