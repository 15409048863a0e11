// NAMETOOLONG, GETEXT and MAKEPATH on any name the file system can hand out: the 8.3 rule
// counted against an independent count of characters (Shift-JIS characters for a name from an
// old Japanese disk), an extension of at most 3 characters taken right after the first dot, and
// a path joined from the trimmed parts.

#include "common/fs.h"
#include "common/names.h"
#include "fuzz.h"

#include <QStringDecoder>

namespace {

// A low surrogate of a pair is no escaped byte, whatever its value.
bool hasEscapes(const QString &name) {
    for (const QString &c : fuzz::characters(name))
        if (c.size() == 1 && c[0].unicode() >= 0xDC80 && c[0].unicode() <= 0xDCFF)
            return true;
    return false;
}

// The name's bytes read as Shift-JIS when it holds undecodable bytes and all of it is valid
// Shift-JIS; else a null string.
QString asShiftJis(const QString &name) {
    if (!hasEscapes(name))
        return {};
    QStringDecoder sjis("Shift_JIS", QStringConverter::Flag::Stateless);
    FUZZ_CHECK(sjis.isValid());
    const QString decoded = sjis.decode(fs::encodeName(name));
    return sjis.hasError() ? QString() : decoded;
}

qsizetype codePoints(const QString &s) {
    return s.toUcs4().size();
}

QString chopSpaces(QString s) {
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

void checkLength(const QString &name) {
    const int tooLong = NAMETOOLONG(name);
    FUZZ_CHECK(tooLong == 0 || tooLong == 1);
    const QString sjis = asShiftJis(name);
    // Shift-JIS decodes one character to one code point; otherwise a surrogate pair is one
    // character and every other unit (an escaped byte too) is one.
    const QString counted = sjis.isNull() ? name : sjis;
    const qsizetype dot = counted.indexOf(QLatin1Char('.'));
    const auto count = [&](const QString &s) {
        return sjis.isNull() ? fuzz::characters(s).size() : codePoints(s);
    };
    const qsizetype before = count(dot < 0 ? counted : counted.left(dot));
    const qsizetype after = dot < 0 ? 0 : count(counted.mid(dot + 1));
    FUZZ_CHECK(tooLong == (before <= 8 && after <= 3 ? 0 : 1));
}

void checkExtension(const QString &name) {
    const QString ext = GETEXT(name);
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    if (dot < 0) {
        FUZZ_CHECK(ext.isEmpty());
        return;
    }
    FUZZ_CHECK(!ext.endsWith(QLatin1Char(' ')));
    // Always the name's own bytes, right after its first dot.
    const QByteArray bytes = fs::encodeName(name);
    const QByteArray afterDot = bytes.mid(bytes.indexOf('.') + 1);
    FUZZ_CHECK(afterDot.startsWith(fs::encodeName(ext)));

    const QString sjis = asShiftJis(name);
    if (sjis.isNull()) {
        FUZZ_CHECK(ext == chopSpaces(fuzz::firstCharacters(name.mid(dot + 1), 3)));
    } else {
        QStringDecoder decoder("Shift_JIS", QStringConverter::Flag::Stateless);
        const QString shownExt = decoder.decode(fs::encodeName(ext));
        FUZZ_CHECK(!decoder.hasError());
        const QList<uint> expected =
            sjis.mid(sjis.indexOf(QLatin1Char('.')) + 1).toUcs4().mid(0, 3);
        FUZZ_CHECK(shownExt ==
                   chopSpaces(QString::fromUcs4(
                       reinterpret_cast<const char32_t *>(expected.constData()), expected.size())));
    }
    // The padding of a fixed-width field never reaches the extension.
    FUZZ_CHECK(GETEXT(name + QStringLiteral("      ")) == ext);
}

void checkPath(const QString &dirIn, const QString &nameIn) {
    QString dir = dirIn;
    QString name = nameIn;
    const QString path = MAKEPATH(dir, name);
    FUZZ_CHECK(dir == chopSpaces(dirIn));
    FUZZ_CHECK(name == chopSpaces(nameIn));
    FUZZ_CHECK(path == (dir.endsWith(QLatin1Char('/')) ? dir + name : dir + u'/' + name));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray input = fuzz::bytes(data, size);
    const QString name = fs::decodeName(input);
    checkLength(name);
    checkExtension(name);
    const QList<QByteArray> parts = fuzz::parts(input, 2);
    checkPath(fs::decodeName(parts[0]), fs::decodeName(parts[1]));
    return 0;
}
