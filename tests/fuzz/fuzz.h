#pragma once

// What the fuzz targets share: a check that stops the run with the failed condition, and the
// cutting of one input into several texts.

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace fuzz {

inline QByteArray bytes(const uint8_t *data, size_t size) {
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// The input cut at its NUL bytes into at least count parts; missing parts are empty, and the
// last part keeps any further NULs.
inline QList<QByteArray> parts(const QByteArray &input, int count) {
    QList<QByteArray> out;
    qsizetype from = 0;
    while (out.size() + 1 < count) {
        const qsizetype nul = input.indexOf('\0', from);
        if (nul < 0)
            break;
        out += input.mid(from, nul - from);
        from = nul + 1;
    }
    out += input.mid(from);
    while (out.size() < count)
        out += QByteArray();
    return out;
}

// Characters as the name routines count them: a surrogate pair is one, every other unit one.
inline QList<QString> characters(const QString &s) {
    QList<QString> out;
    for (qsizetype i = 0; i < s.size();) {
        const qsizetype n =
            s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate() ? 2 : 1;
        out += s.mid(i, n);
        i += n;
    }
    return out;
}

inline QString firstCharacters(const QString &s, int n) {
    QString out;
    const QList<QString> chars = characters(s);
    for (int k = 0; k < n && k < chars.size(); ++k)
        out += chars[k];
    return out;
}

// Cut or padded with spaces to n characters.
inline QString fitted(const QString &s, int n) {
    const QList<QString> chars = characters(s);
    QString out = firstCharacters(s, n);
    for (qsizetype k = chars.size(); k < n; ++k)
        out += QLatin1Char(' ');
    return out;
}

} // namespace fuzz
