#pragma once

// Hostile file names and a canary tree beside them, all by bytes: the system calls here never
// go through Qt's or the program's name conversions, so a test sees exactly what is on disk.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QList>
#include <QTest>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "common/fs.h"

namespace bad {

enum Kind { File, LinkToFile, LinkToDir, Dangling };

struct Name {
    const char *row;
    QByteArray bytes;
    Kind kind;
    QString shown; // what the lists show
};

// Every name is a file of its own contents unless it is a link into the canary tree.
inline QList<Name> names(bool withDirectoryLink = true) {
    QList<Name> list{
        {"leading blank", " lead.txt", File, " lead.txt"},
        {"trailing blank", "trail.txt ", File, "trail.txt "},
        {"blanks both sides, no dot", "  both  ", File, "  both  "},
        {"leading -", "-rf x.txt", File, "-rf x.txt"},
        {"leading --", "--help", File, "--help"},
        {"single quote", "it's.txt", File, "it's.txt"},
        {"double quotes", "say \"hi\".txt", File, "say \"hi\".txt"},
        {"semicolon", "; touch pwned", File, "; touch pwned"},
        {"$(touch pwned)", "$(touch pwned).txt", File, "$(touch pwned).txt"},
        {"`id`", "`id`.txt", File, "`id`.txt"},
        {"newline", "new\nline.txt", File, QStringLiteral("new\u240aline.txt")},
        {"not UTF-8", "\xff\xfe.txt", File, QStringLiteral("\ufffd\ufffd.txt")},
        {"Shift-JIS", "\x83\x65\x83\x58\x83\x67.txt", File, QStringLiteral("テスト.txt")},
        {"Shift-JIS extension", "x.\x83\x65\x83\x4c", File, QStringLiteral("x.テキ")},
        {"Shift-JIS lead byte at the end", "x.tx\x83", File, QStringLiteral("x.tx\ufffd")},
        {"Japanese", "日本語の名前.txt", File, QStringLiteral("日本語の名前.txt")},
        {"outside the BMP", "😀😀.txt", File, QStringLiteral("😀😀.txt")},
        {"255 bytes", QByteArray(251, 'n') + ".txt", File, QString(251, 'n') + ".txt"},
        {"255 bytes of Japanese", QByteArray("名").repeated(84) + ".tx", File,
         QStringLiteral("名").repeated(84) + ".tx"},
        {"link to a file", "link.txt", LinkToFile, "link.txt"},
        {"dangling link", "dangling.txt", Dangling, "dangling.txt"},
    };
    if (withDirectoryLink)
        list.append({"link to a directory", "linkdir", LinkToDir, "linkdir"});
    return list;
}

// What a link of each kind points to, relative to a directory beside the canary tree.
inline QByteArray linkTarget(Kind kind) {
    switch (kind) {
    case LinkToFile:
        return "../canary/target.txt";
    case LinkToDir:
        return "../canary/sub";
    case Dangling:
        return "../canary/missing.txt";
    case File:
        break;
    }
    return {};
}

inline void makeFile(const QByteArray &path, const QByteArray &data) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    QVERIFY2(fd >= 0, path.constData());
    ::fchmod(fd, 0644); // whatever the umask
    QCOMPARE(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
    ::close(fd);
}

// The entry name in dir: a file holding its own name, or a link of its kind.
inline void make(const QByteArray &dir, const Name &name) {
    const QByteArray path = dir + '/' + name.bytes;
    if (name.kind == File)
        makeFile(path, name.bytes);
    else
        QVERIFY(::symlink(linkTarget(name.kind).constData(), path.constData()) == 0);
}

// One entry as a test compares it: kind, contents or link target, and for the canary also
// identity and times, so that reading it counts as nothing but anything else shows.
struct Entry {
    char kind = '?'; // f file, l link, d directory
    QByteArray data;
    mode_t mode = 0;
    ino_t ino = 0;
    qint64 mtimeNs = 0, ctimeNs = 0;
    bool operator==(const Entry &) const = default;
};
using Tree = std::map<QByteArray, Entry>;

inline QByteArray contents(const QByteArray &path) {
    QByteArray data;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return "(unreadable)";
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        data.append(buf, n);
    ::close(fd);
    return data;
}

// Everything under root, recursively, by paths relative to it. Full: with identity and times.
inline void walk(const QByteArray &root, const QByteArray &rel, bool full, Tree &tree) {
    DIR *d = ::opendir((root + rel).constData());
    if (!d)
        return;
    while (const dirent *e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = rel + '/' + name;
        struct stat st;
        if (::lstat((root + path).constData(), &st) != 0)
            continue;
        Entry entry;
        entry.mode = st.st_mode & 07777;
        if (full) {
            entry.ino = st.st_ino;
            entry.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
            entry.ctimeNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
        }
        if (S_ISLNK(st.st_mode)) {
            entry.kind = 'l';
            char target[4096];
            const ssize_t n = ::readlink((root + path).constData(), target, sizeof target);
            entry.data = QByteArray(target, n < 0 ? 0 : n);
        } else if (S_ISDIR(st.st_mode)) {
            entry.kind = 'd';
        } else {
            entry.kind = 'f';
            entry.data = contents(root + path);
        }
        tree[path.mid(1)] = entry;
        if (entry.kind == 'd')
            walk(root, path, full, tree);
    }
    ::closedir(d);
}

inline Tree snapshot(const QByteArray &root, bool full = true) {
    Tree tree;
    walk(root, {}, full, tree);
    return tree;
}

// What a directory holds: names with kind and contents (or link target).
inline Tree holding(const QByteArray &dir) {
    return snapshot(dir, false);
}

inline Entry file(const QByteArray &data) {
    return {'f', data, 0644, 0, 0, 0};
}

inline Entry link(Kind kind) {
    return {'l', linkTarget(kind), 0777, 0, 0, 0};
}

// The entry as it stood before, by its own kind: a file of its name or a link.
inline Entry original(const Name &name) {
    return name.kind == File ? file(name.bytes) : link(name.kind);
}

// A readable form of a tree for the failure message.
inline QByteArray describe(const Tree &tree) {
    QByteArray out;
    for (const auto &[path, entry] : tree)
        out += '[' + path.toPercentEncoding("/ ") + ' ' + entry.kind + ' ' +
               entry.data.left(40).toPercentEncoding("/ ") + ' ' +
               QByteArray::number(entry.mode, 8) + "] ";
    return out;
}

#define COMPARE_TREE(actual, expected)                                                             \
    do {                                                                                           \
        const bad::Tree a_ = (actual), e_ = (expected);                                            \
        if (!(a_ == e_))                                                                           \
            QFAIL(("trees differ:\n  actual   " + bad::describe(a_) + "\n  expected " +            \
                   bad::describe(e_))                                                              \
                      .constData());                                                               \
    } while (false)

// The canary: a file that one link points to and a directory that another points to, beside
// the directories a test works in. Nothing a test does may change it.
inline void makeCanary(const QByteArray &root) {
    QVERIFY(::mkdir((root + "/canary").constData(), 0755) == 0);
    QVERIFY(::mkdir((root + "/canary/sub").constData(), 0755) == 0);
    makeFile(root + "/canary/target.txt", "target");
    makeFile(root + "/canary/sub/inner.txt", "inner");
    // The times must differ from a write made right after, where the clock is coarse.
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    for (const char *path : {"/canary/target.txt", "/canary/sub/inner.txt", "/canary/sub"})
        QVERIFY(::utimensat(AT_FDCWD, (root + path).constData(), old, AT_SYMLINK_NOFOLLOW) == 0);
}

// Files called pwned (or starting so) under dir and in the current directory: what a shell
// that read a name would have left.
inline QStringList pwned(const QString &dir) {
    QStringList found;
    for (const QString &where : {dir, QDir::currentPath()}) {
        QDirIterator it(where, {"pwned*"}, QDir::AllEntries | QDir::Hidden | QDir::System,
                        where == dir ? QDirIterator::Subdirectories
                                     : QDirIterator::NoIteratorFlags);
        while (it.hasNext())
            found += it.next();
    }
    return found;
}

// Removes a tree by bytes: QDir cannot name what is not UTF-8.
inline void removeTree(const QByteArray &path) {
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        ::chmod(path.constData(), 0755);
        if (DIR *d = ::opendir(path.constData())) {
            while (const dirent *e = ::readdir(d)) {
                const QByteArray name(e->d_name);
                if (name != "." && name != "..")
                    removeTree(path + '/' + name);
            }
            ::closedir(d);
        }
        ::rmdir(path.constData());
    } else {
        ::unlink(path.constData());
    }
}

} // namespace bad
