// The program text of an association split into arguments as startProgram would, without
// starting anything: only an unclosed quote fails (with code 5), the arguments never hold more
// than the text did, plain words split at blanks, and any arguments quoted by the Exec rules
// come back exactly. programText() is the part before the first "^".
//
// Input: one mode byte, then a text (modes 0, 1) or NUL-separated arguments (modes 2, 3).

#include "common/fs.h"
#include "fuzz.h"
#include "launch/launch.h"

#include <cstring>

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n';
}

bool split(const QString &text, QStringList &args) {
    try {
        args = launch::splitProgramText(text);
        return true;
    } catch (const fs::Error &e) {
        FUZZ_CHECK(e.code == fs::InvalidArgument);
        return false;
    }
}

void checkText(const QString &text) {
    QStringList args;
    if (!split(text, args)) {
        FUZZ_CHECK(text.contains(u'"') || text.contains(u'\''));
        return;
    }
    qsizetype total = 0;
    for (const QString &arg : args)
        total += arg.size();
    FUZZ_CHECK(total <= text.size());
    FUZZ_CHECK(args.size() <= text.size());
    const bool plain = std::none_of(text.begin(), text.end(), [](QChar c) {
        return c == u'"' || c == u'\'' || c == u'\\' || c == u'%';
    });
    if (plain) {
        QStringList words;
        QString word;
        for (QChar c : text) {
            if (isBlank(c)) {
                if (!word.isEmpty())
                    words += word;
                word.clear();
            } else {
                word += c;
            }
        }
        if (!word.isEmpty())
            words += word;
        FUZZ_CHECK(args == words);
    }

    const QString program = launch::programText(text);
    FUZZ_CHECK(program.isNull() == !text.contains(u'^'));
    FUZZ_CHECK(!program.contains(u'^'));
    FUZZ_CHECK(text.startsWith(program));
}

// An argument written so that the split gives it back: in double quotes with \" \` \$ \\, or in
// single quotes when it has none; a percent sign doubled either way.
QString quoted(const QString &arg, bool single) {
    QString out;
    if (single && !arg.contains(u'\'')) {
        out = u'\'' + QString(arg).replace(QStringLiteral("%"), QStringLiteral("%%")) + u'\'';
        return out;
    }
    out += u'"';
    for (QChar c : arg) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u'\\';
        if (c == u'%')
            out += u'%';
        out += c;
    }
    out += u'"';
    return out;
}

void checkRoundTrip(const QByteArray &input, bool single) {
    QStringList args;
    QString text;
    const QList<QByteArray> parts = input.split('\0');
    static const QString blanks[] = {QStringLiteral(" "), QStringLiteral("\t"),
                                     QStringLiteral("  \n ")};
    for (qsizetype k = 0; k < parts.size(); ++k) {
        const QString arg = QString::fromUtf8(parts[k]);
        args += arg;
        if (k > 0)
            text += blanks[k % 3];
        text += quoted(arg, single && k % 2 == 0);
    }
    QStringList back;
    FUZZ_CHECK(split(text, back));
    FUZZ_CHECK(back == args);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    const QByteArray rest = fuzz::bytes(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        checkText(QString::fromUtf8(rest));
        break;
    case 1: // any UTF-16, lone surrogates too
    {
        QString text(rest.size() / 2, Qt::Uninitialized);
        std::memcpy(text.data(), rest.constData(), size_t(text.size()) * 2);
        checkText(text);
        break;
    }
    default:
        checkRoundTrip(rest, data[0] % 4 == 3);
    }
    return 0;
}
