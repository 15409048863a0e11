/*
 * Reads key files into groups of raw values and decodes those values on request. readKeyFile()
 * leaves escapes alone, because splitList() must still tell "\;" from a separating ";" before it
 * passes each item to unescape().
 */
#include "launch/keyfile.h"

#include <QFile>

namespace launch {

KeyFile readKeyFile(const QString &path, bool lowerKeys) {
    KeyFile groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return groups;
    const QString text = QString::fromUtf8(file.readAll());
    // Null before the first header and after one without "]", so keys there are dropped. A
    // repeated header finds its existing group and adds to it.
    Group *current = nullptr;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u'#'))
            continue;
        if (trimmed.startsWith(u'[')) {
            const qsizetype close = trimmed.lastIndexOf(u']');
            current = close > 0 ? &groups[trimmed.mid(1, close - 1).toString()] : nullptr;
            continue;
        }
        // The first "=" divides the line, so "Exec=env A=1 prog" has the value "env A=1 prog".
        const qsizetype equals = line.indexOf(u'=');
        if (!current || equals < 0)
            continue;
        QString key = line.left(equals).trimmed().toString();
        if (lowerKeys)
            key = key.toLower();
        QStringView value = line.mid(equals + 1);
        while (!value.isEmpty() && (value.front() == u' ' || value.front() == u'\t'))
            value = value.mid(1);
        current->insert(key, value.toString());
    }
    return groups;
}

QString unescape(QStringView raw) {
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // A backslash at the very end has nothing to escape and is copied.
        if (raw[i] != u'\\' || i + 1 == raw.size()) {
            out += raw[i];
            continue;
        }
        switch (raw[++i].unicode()) {
        case 's':
            out += u' ';
            break;
        case 'n':
            out += u'\n';
            break;
        case 't':
            out += u'\t';
            break;
        case 'r':
            out += u'\r';
            break;
        case '\\':
            out += u'\\';
            break;
        default: // not a string escape: left for the Exec quoting rules
            out += u'\\';
            out += raw[i];
        }
    }
    return out;
}

// A list value: items end at an unescaped ";" and "\;" is a literal one.
QStringList splitList(QStringView raw) {
    QStringList items;
    QString item;
    const auto push = [&] {
        const QString done = unescape(item).trimmed();
        if (!done.isEmpty())
            items += done;
        item.clear();
    };
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'\\' && i + 1 < raw.size()) {
            // "\;" loses its backslash here, while other pairs are kept whole for unescape() in
            // push(). So "a\;b;c" gives "a;b" and "c".
            if (raw[i + 1] != u';')
                item += u'\\';
            item += raw[++i];
        } else if (raw[i] == u';') {
            push();
        } else {
            item += raw[i];
        }
    }
    // The last item may lack its ";"; after a closing ";" the item is empty and push() drops it.
    push();
    return items;
}

bool isTrue(const QString &value) {
    const QString v = value.trimmed();
    return v == u"true" || v == u"1";
}

} // namespace launch
