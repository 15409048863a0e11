/*
 * Lengths are asked for in characters while QString indexes UTF-16 units, so the counting
 * functions step through a name with unitsAt(). fitted() combines them; Shift-JIS decoding and
 * blank trimming stand alone.
 */
#include "common/text.h"

#include <QStringDecoder>

namespace text {

qsizetype characters(QStringView s, qsizetype from, qsizetype to) {
    qsizetype count = 0;
    for (qsizetype i = from; i < to; i += unitsAt(s, i))
        ++count;
    return count;
}

qsizetype unitsOfFirst(QStringView s, qsizetype n) {
    qsizetype i = 0;
    for (qsizetype k = 0; k < n && i < s.size(); ++k)
        i += unitsAt(s, i);
    return i;
}

QString fitted(QStringView s, qsizetype n) {
    const QStringView field = s.left(unitsOfFirst(s, n));
    // Characters count here, not units: "a" plus one surrogate pair with n = 4 is 3 units but 2
    // characters, so 2 blanks follow.
    const qsizetype padding = n - characters(field);
    QString out;
    out.reserve(field.size() + padding);
    out += field;
    out += QString(padding, QLatin1Char(' '));
    return out;
}

bool hasEscapedBytes(QStringView name) {
    for (qsizetype i = 0; i < name.size(); i += unitsAt(name, i))
        if (isEscapedByte(name[i].unicode()))
            return true;
    return false;
}

QString fromShiftJis(const QByteArray &bytes) {
    QStringDecoder sjis("Shift_JIS", QStringConverter::Flag::Stateless);
    if (!sjis.isValid())
        return {};
    QString decoded = sjis.decode(bytes);
    if (sjis.hasError())
        return {};
    // Null is the sign of failure, so an empty name must come back empty but not null.
    if (decoded.isNull())
        decoded = QLatin1String("");
    return decoded;
}

void chopTrailingBlanks(QString &s) {
    qsizetype end = s.size();
    while (end > 0 && s.at(end - 1) == QLatin1Char(' '))
        --end;
    s.truncate(end);
}

} // namespace text
