// Names as bytes: the lossless codec between the system's bytes and QString, and how a name is
// shown.

#include "common/fs.h"
#include "common/fs/internal.h"
#include "common/text.h"

#include <algorithm>

namespace fs {

using namespace detail;

QString decodeName(const QByteArray &bytes) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    QString out(n, Qt::Uninitialized); // never longer than the bytes
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    qsizetype j = 0;
    qsizetype i = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            o[j++] = char16_t(c);
            ++i;
            continue;
        }
        int len = 0;
        char32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        }
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            const unsigned cc = p[i + k];
            if ((cc & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, encoded surrogates and code points past U+10FFFF are not UTF-8.
        if (ok && len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (ok && len == 4 && (cp < 0x10000 || cp > 0x10FFFF))
            ok = false;
        if (!ok) {
            o[j++] = char16_t(0xDC00 + c);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            o[j++] = QChar::highSurrogate(cp);
            o[j++] = QChar::lowSurrogate(cp);
        } else {
            o[j++] = char16_t(cp);
        }
        i += len;
    }
    out.truncate(j);
    return out;
}

namespace {

// The bytes of name into out, whose room is kept from one name to the next. Returns whether the
// name holds a NUL.
bool encodeInto(const QString &name, QByteArray &out) {
    const char16_t *s = reinterpret_cast<const char16_t *>(name.constData());
    const qsizetype n = name.size();
    out.resize(n * 3); // three bytes at most for each unit
    char *o = out.data();
    const char *const begin = o;
    bool nul = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i];
        char32_t cp = u;
        if (u < 0x80) {
            nul |= u == 0;
            *o++ = char(u);
            continue;
        }
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            cp = QChar::surrogateToUcs4(u, s[i + 1]);
            ++i;
        } else if (text::isEscapedByte(u)) {
            *o++ = char(u - 0xDC00);
            continue;
        }
        // Other lone surrogates cannot come from decodeName(); they get the three-byte form
        // so that distinct names stay distinct.
        if (cp < 0x800) {
            *o++ = char(0xC0 | (cp >> 6));
            *o++ = char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            *o++ = char(0xE0 | (cp >> 12));
            *o++ = char(0x80 | ((cp >> 6) & 0x3F));
            *o++ = char(0x80 | (cp & 0x3F));
        } else {
            *o++ = char(0xF0 | (cp >> 18));
            *o++ = char(0x80 | ((cp >> 12) & 0x3F));
            *o++ = char(0x80 | ((cp >> 6) & 0x3F));
            *o++ = char(0x80 | (cp & 0x3F));
        }
    }
    out.resize(o - begin);
    return nul;
}

} // namespace

QByteArray encodeName(const QString &name) {
    QByteArray out;
    encodeInto(name, out);
    return out;
}

QString displayName(const QString &name) {
    auto isControl = [](QChar c) {
        return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
    };
    const bool escaped = text::hasEscapedBytes(name);
    if (!escaped && std::none_of(name.cbegin(), name.cend(), isControl))
        return name;
    QString shown = name;
    if (escaped) {
        const QString decoded = text::fromShiftJis(encodeName(name));
        if (!decoded.isNull())
            shown = decoded;
    }
    char16_t *s = reinterpret_cast<char16_t *>(shown.data());
    const qsizetype n = shown.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text::unitsAt(shown, i) == 2)
            ++i;
        else if (text::isEscapedByte(s[i]))
            s[i] = QChar::ReplacementCharacter;
        // Control characters as their pictures, so that a newline in a name shows.
        else if (s[i] < 0x20)
            s[i] = char16_t(0x2400 + s[i]);
        else if (s[i] == 0x7F)
            s[i] = char16_t(0x2421);
        // C1 controls have no pictures; unmarked they would not show at all.
        else if (s[i] >= 0x80 && s[i] <= 0x9F)
            s[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

QString displayPath(const QString &path) {
    QStringList parts = path.split(QLatin1Char('/'));
    for (QString &part : parts)
        part = displayName(part);
    return parts.join(QLatin1Char('/'));
}

namespace detail {

// The bytes handed to the system. A NUL would silently cut the path short.
QByteArray sysPath(const QString &path) {
    QByteArray out;
    if (!sysPath(path, out))
        throw Error(InvalidArgument);
    return out;
}

bool sysPath(const QString &path, QByteArray &out) {
    return !encodeInto(path, out);
}

} // namespace detail

} // namespace fs
