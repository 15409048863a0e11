// The association lookup over a desktop file and a mimeapps.list written from the input into a
// private XDG tree: the value is cut to size - 1 characters without splitting a surrogate pair,
// is always a start of the whole value, and is either the Exec line itself or that line with
// one unquoted %f %F %u %U made "^." and the key, where the text before it splits cleanly.
//
// Input: the buffer size (signed byte), a byte choosing the key, then NUL-separated: the Exec
// value, more lines for the desktop file, more lines for mimeapps.list, a key.

#include "common/fs.h"
#include "fuzz.h"
#include "launch/launch.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

struct Tree {
    QTemporaryDir base;
    QString desktopFile;
    QString mimeapps;

    Tree() {
        FUZZ_CHECK(base.isValid());
        // Only this tree's applications are seen; the MIME database is linked in.
        const QStringList mimeDirs = QStandardPaths::locateAll(
            QStandardPaths::GenericDataLocation, "mime", QStandardPaths::LocateDirectory);
        QStringList dataDirs;
        for (qsizetype i = 0; i < mimeDirs.size(); ++i) {
            const QString system = base.filePath(QStringLiteral("system%1").arg(i));
            FUZZ_CHECK(QDir().mkpath(system));
            FUZZ_CHECK(QFile::link(mimeDirs[i], system + QStringLiteral("/mime")));
            dataDirs += system;
        }
        FUZZ_CHECK(QDir().mkpath(base.filePath("config")));
        FUZZ_CHECK(QDir().mkpath(base.filePath("data/applications")));
        qputenv("HOME", base.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", base.filePath("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", base.filePath("config-none").toUtf8());
        qputenv("XDG_DATA_HOME", base.filePath("data").toUtf8());
        qputenv("XDG_DATA_DIRS", dataDirs.join(u':').toUtf8());
        qunsetenv("XDG_CURRENT_DESKTOP");
        desktopFile = base.filePath("data/applications/fuzz.desktop");
        mimeapps = base.filePath("config/mimeapps.list");
    }
};

void write(const QString &path, const QByteArray &content) {
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(content) == content.size());
}

bool splits(const QString &text) {
    try {
        launch::splitProgramText(text);
        return true;
    } catch (const fs::Error &e) {
        FUZZ_CHECK(e.code == fs::InvalidArgument);
        return false;
    }
}

// The whole value against the Exec line as written, where that line is simple enough to read
// here: one line, no string escapes, nothing added to the files.
void checkValue(const QString &value, const QString &exec, const QString &key,
                const QString &defaultValue) {
    if (exec.trimmed().isEmpty()) {
        FUZZ_CHECK(value == defaultValue);
        return;
    }
    if (value == exec)
        return;
    for (qsizetype i = 0; i + 1 < exec.size(); ++i) {
        if (exec[i] != u'%' || !QStringView(u"fFuU").contains(exec[i + 1]))
            continue;
        if (value == exec.left(i) + QStringLiteral("^.") + key + exec.mid(i + 2)) {
            // The field code was outside quotes: the text before it is whole.
            FUZZ_CHECK(splits(exec.left(i)));
            // A "^" of the Exec line itself ends the program text early: the value's form
            // has no way to write one.
            if (!exec.left(i).contains(u'^'))
                FUZZ_CHECK(launch::programText(value) == exec.left(i));
            return;
        }
    }
    FUZZ_CHECK(!"the value is neither the Exec line nor one field code replaced");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Tree tree;
    if (size < 2)
        return 0;
    const int bufferSize = int(int8_t(data[0]));
    static const QString keys[] = {QStringLiteral("txt"), QStringLiteral("TXT"),
                                   QStringLiteral(" Txt "), QStringLiteral("c")};
    const QString defaultValue = data[1] & 4 ? QStringLiteral("default ^ value") : QString();
    const QList<QByteArray> parts = fuzz::parts(fuzz::bytes(data + 2, size - 2), 4);
    // A key of the input's own, as GETEXT may give it from any name.
    const QString key = data[1] & 16 ? fs::decodeName(parts[3]) : keys[data[1] % 4];
    write(tree.desktopFile, "[Desktop Entry]\nType=Application\nName=Fuzz\nExec=" + parts[0] +
                                "\nMimeType=text/x-csrc;\n" + parts[1]);
    write(tree.mimeapps, "[Default Applications]\ntext/plain=fuzz.desktop\n" + parts[2]);

    const QString section = data[1] & 8 ? QStringLiteral("extensions") : QStringLiteral("Other");
    const QString whole = launch::associationValue(section, key, defaultValue, 1 << 20);
    const QString value = launch::associationValue(section, key, defaultValue, bufferSize);
    const qsizetype room = std::max(bufferSize - 1, 0);
    FUZZ_CHECK(value.size() <= room);
    FUZZ_CHECK(whole.startsWith(value));
    if (value.size() < whole.size()) {
        FUZZ_CHECK(value.size() >= room - 1);
        FUZZ_CHECK(value.isEmpty() || !value.back().isHighSurrogate());
    }
    if (!(data[1] & 8)) {
        FUZZ_CHECK(whole == defaultValue);
        return 0;
    }
    const bool simple = parts[1].isEmpty() && parts[2].isEmpty() && !parts[0].contains('\\') &&
                        !parts[0].contains('\n') && !parts[0].contains('\r');
    // A key of the input's own may name a type without this association.
    const bool ownKey = data[1] & 16;
    if (simple && !(ownKey && whole == defaultValue)) {
        QString exec = QString::fromUtf8(parts[0]);
        while (!exec.isEmpty() && (exec.front() == u' ' || exec.front() == u'\t'))
            exec.remove(0, 1);
        checkValue(whole, exec, key.trimmed(), defaultValue);
    }
    return 0;
}
