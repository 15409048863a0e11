// The lossless name encoding: any bytes come back byte-exact through decodeName and encodeName,
// valid UTF-8 decodes as UTF-8, only bytes of 0x80 and up are kept as escapes, and a name's
// shown form holds neither an escape nor a control character. The input is one name, or with a
// "/" a path.

#include "common/fs.h"
#include "fuzz.h"

#include <QStringDecoder>

namespace {

bool isEscape(QChar c) {
    return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
}

// Every surrogate not in a pair; decodeName makes only escapes so.
QList<QChar> loneSurrogates(const QString &s) {
    QList<QChar> lone;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            ++i;
        else if (s[i].isSurrogate())
            lone += s[i];
    }
    return lone;
}

void checkShown(const QString &name, const QString &shown) {
    FUZZ_CHECK(loneSurrogates(shown).isEmpty());
    for (QChar c : shown)
        FUZZ_CHECK(c.category() != QChar::Other_Control);
    const bool plain = loneSurrogates(name).isEmpty() &&
                       std::none_of(name.begin(), name.end(),
                                    [](QChar c) { return c.category() == QChar::Other_Control; });
    if (plain)
        FUZZ_CHECK(shown == name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = fuzz::bytes(data, size);
    const QString name = fs::decodeName(bytes);
    FUZZ_CHECK(fs::encodeName(name) == bytes);
    FUZZ_CHECK(name.size() <= bytes.size());
    FUZZ_CHECK(fs::decodeName(fs::encodeName(name)) == name);
    for (QChar c : loneSurrogates(name))
        FUZZ_CHECK(isEscape(c));

    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                    QStringConverter::Flag::ConvertInitialBom);
    const QString strict = utf8.decode(bytes);
    if (!utf8.hasError())
        FUZZ_CHECK(name == strict);
    else
        FUZZ_CHECK(std::any_of(name.begin(), name.end(), isEscape));

    if (!bytes.contains('/'))
        checkShown(name, fs::displayName(name));
    const QString path = fs::displayPath(name);
    FUZZ_CHECK(path.count(u'/') == name.count(u'/'));
    const QStringList names = name.split(u'/');
    const QStringList shown = path.split(u'/');
    for (qsizetype k = 0; k < names.size(); ++k)
        checkShown(names[k], shown[k]);
    return 0;
}
