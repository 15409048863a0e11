#pragma once

// The rules by which names are counted, cut and recognised, in one place for the name routines,
// the rename rows and the file-system layer.

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace text {

// A byte of a name that is not UTF-8, kept in the name as the lone surrogate U+DC00 + byte
// (fs::decodeName).
inline bool isEscapedByte(char16_t u) {
    return u >= 0xDC80 && u <= 0xDCFF;
}

// Units of the character at i: a surrogate pair is one character, every other unit is one (an
// escaped byte among them). toUcs4() would turn escaped bytes into U+FFFD.
inline qsizetype unitsAt(QStringView s, qsizetype i) {
    return s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate() ? 2 : 1;
}

// The characters of s from unit from up to unit to, counted as unitsAt counts them.
qsizetype characters(QStringView s, qsizetype from, qsizetype to);
inline qsizetype characters(QStringView s) {
    return characters(s, 0, s.size());
}
// The units that the first n characters of s take (all of s when it has fewer).
qsizetype unitsOfFirst(QStringView s, qsizetype n);
// s cut or padded with spaces on the right to exactly n characters.
QString fitted(QStringView s, qsizetype n);

// True when the name holds a byte that is not UTF-8 (the low half of a surrogate pair is none).
bool hasEscapedBytes(QStringView name);

// The bytes of a name decoded as Shift-JIS, which names from old Japanese disks are; a null
// string when they are not Shift-JIS throughout.
QString fromShiftJis(const QByteArray &bytes);

// The padding of a fixed-width field, or the blanks after a typed name: trailing spaces
// removed, in the caller's variable.
void chopTrailingBlanks(QString &s);
inline QString withoutTrailingBlanks(QString s) {
    chopTrailingBlanks(s);
    return s;
}

} // namespace text
