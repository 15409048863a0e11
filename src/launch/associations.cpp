// Which program the desktop associates with an extension: the freedesktop associations read.

#include "launch/launch.h"

#include "common/fs.h"
#include "launch/keyfile.h"

#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QList>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

namespace launch {
namespace {

// stat() follows symbolic links, so a link to a program counts. Directories are ruled out
// separately because their execute bit means permission to search, which access() would accept.
bool isExecutableFile(const QString &path) {
    const QByteArray bytes = fs::encodeName(path);
    struct stat st;
    return ::stat(bytes.constData(), &st) == 0 && !S_ISDIR(st.st_mode) &&
           ::access(bytes.constData(), X_OK) == 0;
}

// The XDG base directories; relative entries are invalid and ignored.
QString baseDir(const char *name, const QString &fallback) {
    // An unset or empty variable gives an empty string, which is not an absolute path, so it ends
    // in the fallback too.
    const QString value = qEnvironmentVariable(name);
    return QDir::isAbsolutePath(value) ? QDir::cleanPath(value) : fallback;
}

// The fallback stands in only for an unset or empty variable. With relative entries dropped,
// "a:/b" gives "/b", while "a" alone gives an empty list.
QStringList baseDirs(const char *name, const QStringList &fallback) {
    const QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        return fallback;
    QStringList dirs;
    for (const QString &dir : value.split(u':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir))
            dirs += QDir::cleanPath(dir);
    return dirs;
}

// The parsed form of one desktop file. The defaults describe an unusable one, since isInstalled()
// turns down an entry whose application is false, so a failed read needs no flag of its own.
struct Entry {
    bool application = false;
    bool hidden = false;
    bool terminal = false;
    QString exec;
    QString tryExec;
    QStringList mimeTypes; // lower-cased
};

Entry readEntry(const QString &path) {
    Entry entry;
    const KeyFile file = readKeyFile(path, false);
    const auto group = file.find(QStringLiteral("Desktop Entry"));
    if (group == file.end())
        return entry;
    const Group &keys = group->second;
    entry.application = keys.value(QStringLiteral("Type")).trimmed() == u"Application";
    entry.hidden = isTrue(keys.value(QStringLiteral("Hidden")));
    // Only the string escapes are undone here; quotes and the remaining backslashes stay in the
    // text for markDocument() and splitProgramText() to interpret.
    entry.exec = unescape(keys.value(QStringLiteral("Exec")));
    entry.terminal = isTrue(keys.value(QStringLiteral("Terminal")));
    entry.tryExec = unescape(keys.value(QStringLiteral("TryExec"))).trimmed();
    for (const QString &type : splitList(keys.value(QStringLiteral("MimeType"))))
        entry.mimeTypes += type.toLower();
    return entry;
}

bool isInstalled(const Entry &entry) {
    if (!entry.application || entry.hidden || entry.exec.trimmed().isEmpty())
        return false;
    if (entry.tryExec.isEmpty())
        return true;
    // A TryExec with "/" is tested as a path; a bare name is searched for in PATH.
    if (entry.tryExec.contains(u'/'))
        return isExecutableFile(entry.tryExec);
    return !QStandardPaths::findExecutable(entry.tryExec).isEmpty();
}

struct List {
    KeyFile groups;
    bool desktopSpecific; // holds defaults only: associations belong in mimeapps.list
};

// One directory of mimeapps.list files, in precedence order.
struct Source {
    QList<List> lists; // the desktop-specific ones first, then mimeapps.list
    bool applications = false;
    QList<std::pair<QString, QString>> desktopFiles; // (id, path), sorted by id
};

// Ids come in the order of names, so those under the type's own name precede those under its
// aliases, and an id may repeat. Exact lookup works because readKeyFile() lower-cased the keys and
// namesOf() the names.
QStringList listFor(const KeyFile &file, const QString &group, const QStringList &names) {
    QStringList ids;
    const auto found = file.find(group);
    if (found == file.end())
        return ids;
    for (const QString &name : names)
        if (const auto value = found->second.constFind(name); value != found->second.constEnd())
            ids += splitList(*value);
    return ids;
}

// Holds the association lists and desktop file ids as the constructor found them, in precedence
// order; the order of m_sources decides the searches. A desktop file is parsed only when a search
// first needs it, through entry(), which keeps the result.
class Catalog {
public:
    Catalog() {
        const QString home = QDir::homePath();
        QStringList desktops;
        // Each name becomes part of a file name in add(), so one with "/" is dropped, as it would
        // lead into another directory. "KDE:GNOME" gives "kde" and "gnome", searched in that
        // order.
        for (const QString &name :
             qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts))
            if (!name.contains(u'/'))
                desktops += name.toLower();

        QStringList configDirs{baseDir("XDG_CONFIG_HOME", home + QStringLiteral("/.config"))};
        configDirs += baseDirs("XDG_CONFIG_DIRS", {QStringLiteral("/etc/xdg")});
        QStringList appDirs{baseDir("XDG_DATA_HOME", home + QStringLiteral("/.local/share")) +
                            QStringLiteral("/applications")};
        for (const QString &dir : baseDirs("XDG_DATA_DIRS", {QStringLiteral("/usr/local/share"),
                                                             QStringLiteral("/usr/share")}))
            appDirs += dir + QStringLiteral("/applications");

        QSet<QString> seen;
        const auto add = [&](const QString &dir, bool applications) {
            // A directory named twice keeps its first, stronger place. The helpers' cleanPath()
            // makes "/usr/share/" and "/usr/share" count as the same one.
            if (seen.contains(dir))
                return;
            seen.insert(dir);
            Source source;
            for (const QString &desktop : desktops)
                source.lists.append(
                    List{readKeyFile(dir + u'/' + desktop + QStringLiteral("-mimeapps.list"), true),
                         true});
            source.lists.append(
                List{readKeyFile(dir + QStringLiteral("/mimeapps.list"), true), false});
            source.applications = applications;
            if (applications)
                source.desktopFiles = scan(dir);
            for (const auto &[id, path] : source.desktopFiles)
                if (!m_firstPath.contains(id))
                    m_firstPath.insert(id, path);
            m_sources += source;
        };
        // Configuration directories go in before data directories, and the user's own before the
        // system's. add() must be called in this order, as both m_sources and m_firstPath favour
        // what comes first.
        for (const QString &dir : configDirs)
            add(dir, false);
        for (const QString &dir : appDirs)
            add(dir, true);
    }

    // The desktop file of the application for type, or "" when there is none.
    QString applicationFor(const QMimeType &type) {
        // Each name in the chain goes through defaults and associations before the next is tried,
        // so a mere association of the type itself beats a default of its parent.
        QStringList chain{type.name()};
        for (const QString &parent : type.allAncestors())
            if (parent != u"application/octet-stream" && !chain.contains(parent))
                chain += parent;
        for (const QString &name : chain)
            if (QString path = applicationForOne(namesOf(name)); !path.isEmpty())
                return path;
        return {};
    }

    // Returns a copy, because a reference into m_entries could dangle once a later insert makes
    // the hash grow.
    Entry entry(const QString &path) {
        auto found = m_entries.constFind(path);
        if (found == m_entries.constEnd())
            found = m_entries.insert(path, readEntry(path));
        return *found;
    }

private:
    static QList<std::pair<QString, QString>> scan(const QString &dir) {
        QList<std::pair<QString, QString>> files;
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The id is the path below dir with "/" turned into "-"; the + 1 skips the separator
            // after dir.
            files.emplace_back(path.mid(dir.size() + 1).replace(u'/', u'-'), path);
        }
        // "a-b.desktop" and "a/b.desktop" share an id: one of them, always the same, stands.
        std::sort(files.begin(), files.end());
        // std::unique() compares neighbours only, hence the sort. Equal ids are ordered by path,
        // where "-" sorts before "/", so "a-b.desktop" is the one kept.
        files.erase(std::unique(files.begin(), files.end(),
                                [](const auto &a, const auto &b) { return a.first == b.first; }),
                    files.end());
        return files;
    }

    // The MIME type with its aliases, as keys in mimeapps.list and MimeType= may name it.
    QStringList namesOf(const QString &name) const {
        QStringList names{name.toLower()};
        for (const QString &alias : m_db.mimeTypeForName(name).aliases())
            names += alias.toLower();
        return names;
    }

    // Only the first file with this id counts. If that one is hidden or its program is missing,
    // the id is not installed, even when a later directory holds a usable file for it.
    QString installedPath(const QString &id) {
        const QString path = m_firstPath.value(id);
        return !path.isEmpty() && isInstalled(entry(path)) ? path : QString();
    }

    // Defaults are searched through all sources first, so a default in the last file still beats
    // an association in the first. The second pass collects associations while blocked grows, so a
    // removal acts on its own list and what follows, not on ids already in found.
    QString applicationForOne(const QStringList &names) {
        for (const Source &source : m_sources)
            for (const List &list : source.lists)
                for (const QString &id :
                     listFor(list.groups, QStringLiteral("Default Applications"), names))
                    if (QString path = installedPath(id); !path.isEmpty())
                        return path;

        QStringList found;
        QSet<QString> blocked;
        for (const Source &source : m_sources) {
            for (const List &list : source.lists) {
                if (list.desktopSpecific)
                    continue;
                // Removed before added: a file naming an id in both counts it as removed.
                for (const QString &id :
                     listFor(list.groups, QStringLiteral("Removed Associations"), names))
                    blocked.insert(id);
                for (const QString &id :
                     listFor(list.groups, QStringLiteral("Added Associations"), names))
                    if (!blocked.contains(id))
                        found += id;
            }
            for (const auto &[id, path] : source.desktopFiles) {
                // Checked before entry(), so a blocked desktop file is not parsed here.
                if (blocked.contains(id))
                    continue;
                const QStringList types = entry(path).mimeTypes;
                if (std::any_of(names.begin(), names.end(),
                                [&](const QString &name) { return types.contains(name); }))
                    found += id;
            }
            // An id seen here hides the same id in the directories after it.
            for (const auto &[id, path] : source.desktopFiles)
                blocked.insert(id);
        }
        // found is in precedence order, so the first installed id wins. A repeated id does no
        // harm, as its entry is cached.
        for (const QString &id : found)
            if (QString path = installedPath(id); !path.isEmpty())
                return path;
        return {};
    }

    QMimeDatabase m_db;
    QList<Source> m_sources;
    QHash<QString, QString> m_firstPath; // id -> desktop file in the first directory holding it
    QHash<QString, Entry> m_entries;
};

// The Exec line with its first unquoted %f %F %u %U made "^." + key.
QString markDocument(const QString &exec, const QString &key) {
    QChar quote; // null outside quotes
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quote == u'\'') {
            // "%x" is one unit in single quotes too, as splitProgramText() reads it: "%'" does
            // not close them.
            if (c == u'%' && i + 1 < exec.size())
                ++i;
            else if (c == u'\'')
                quote = QChar();
        } else if (c == u'\\') {
            // The character after a backslash is passed over, so an escaped quote neither opens
            // nor closes a quotation and an escaped "%" starts no field code.
            ++i;
        } else if (c == u'"') {
            quote = quote.isNull() ? c : QChar();
        } else if (c == u'\'' && quote.isNull()) {
            quote = c;
        } else if (c == u'%' && i + 1 < exec.size()) {
            // The two characters of the code are replaced and the rest is kept. With key "txt",
            // the line view "%f" %u -n becomes view "%f" ^.txt -n, the quoted code being passed
            // over.
            if (quote.isNull() && QStringView(u"fFuU").contains(exec[i + 1]))
                return exec.left(i) + QStringLiteral("^.") + key + exec.mid(i + 2);
            // Skipping both characters keeps "%%f" from being read as a literal "%" followed by
            // the code "%f".
            ++i;
        }
    }
    return exec;
}

// A buffer of size characters holds size - 1 and a terminator; a pair of surrogates is not split.
QString fitBuffer(QString value, int size) {
    // A size of 200 leaves room for 199; zero or a negative size leaves none and gives an empty
    // string.
    const qsizetype room = std::max(size - 1, 0);
    if (value.size() > room) {
        value.truncate(room);
        if (!value.isEmpty() && value.back().isHighSurrogate())
            value.chop(1);
    }
    return value;
}

} // namespace

QString associationValue(const QString &section, const QString &key, const QString &defaultValue,
                         int size) {
    if (section.compare(u"Extensions", Qt::CaseInsensitive) != 0)
        return fitBuffer(defaultValue, size);
    const QString extension = key.trimmed();
    // The extension becomes part of the file name "x." + extension below, where a "/" would make
    // it a path.
    if (extension.isEmpty() || extension.contains(u'/') || extension.contains(QChar(0)))
        return fitBuffer(defaultValue, size);

    QMimeDatabase db;
    // Lower case first, so that "C" is C source like "c" and not the case-sensitive C++ glob.
    QMimeType type = db.mimeTypeForFile(QStringLiteral("x.") + extension.toLower(),
                                        QMimeDatabase::MatchExtension);
    // The second try uses the key's own case, for patterns that match only in that case.
    if (!type.isValid() || type.isDefault())
        type = db.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return fitBuffer(defaultValue, size);

    // A new catalog for each lookup reads the files again, so changed associations take effect at
    // once.
    Catalog catalog;
    const QString path = catalog.applicationFor(type);
    if (path.isEmpty())
        return fitBuffer(defaultValue, size);
    const Entry &entry = catalog.entry(path);
    // A program that needs a terminal gets one, as a file manager would give it.
    const QString exec =
        entry.terminal ? QStringLiteral("x-terminal-emulator -e ") + entry.exec : entry.exec;
    // The cut comes last, so the terminal prefix and the mark count towards size.
    return fitBuffer(markDocument(exec, extension), size);
}

QString programText(const QString &value) {
    // Arguments after the mark are dropped with it: "view ^.txt -n" gives "view ".
    const qsizetype caret = value.indexOf(u'^');
    return caret < 0 ? QString() : value.left(caret);
}

QString associatedProgram(const QString &key) {
    constexpr int ValueBuffer = 200;
    return programText(associationValue(QStringLiteral("Extensions"), key, QString(), ValueBuffer));
}

} // namespace launch
