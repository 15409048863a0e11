#pragma once

// What the tests of the file-system layer share: files written and read past the layer, the
// code a call fails with, workspaces on other file systems, and the fresh directory each test
// function works in.

#include "common/aside.h"
#include "common/fs.h"
#include "common/leftovers.h"
#include "support/fspaths.h"
#include "support/mounts.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <memory>
#include <sched.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

inline QString bytesAsName(const char *bytes) {
    return fs::decodeName(QByteArray(bytes));
}

inline QString fromUnits(std::initializer_list<char16_t> units) {
    return QString(reinterpret_cast<const QChar *>(std::data(units)), qsizetype(units.size()));
}

inline bool writeFile(const QString &path, const QByteArray &data, mode_t mode = 0644) {
    const int fd = ::open(fs::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    ::fchmod(fd, mode);
    return ::close(fd) == 0 && ok;
}

inline QByteArray readFile(const QString &path) {
    QByteArray data;
    const int fd = ::open(fs::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return "<missing>";
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        data.append(buffer, n);
    ::close(fd);
    return data;
}

inline bool makeLink(const QString &target, const QString &link) {
    return ::symlink(fs::encodeName(target).constData(), fs::encodeName(link).constData()) == 0;
}

inline QByteArray randomBytes(qsizetype size, quint32 seed) {
    QRandomGenerator gen(seed);
    std::vector<quint32> words(size_t(size / 4 + 1));
    gen.fillRange(words.data(), qsizetype(words.size()));
    return QByteArray(reinterpret_cast<const char *>(words.data()), size);
}

inline bool appendTo(const QString &path, const QByteArray &data) {
    const int fd = ::open(fs::encodeName(path).constData(), O_WRONLY | O_APPEND);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    return ::close(fd) == 0 && ok;
}

// What a file holds, short enough to be shown when a comparison fails.
inline QByteArray contentOf(const QByteArray &data) {
    if (data.size() <= 64)
        return data;
    return QByteArray::number(data.size()) + " bytes, sha-256 " +
           QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// Everything under dir, with file contents, seen through Qt rather than the layer under test.
inline QMap<QString, QByteArray> snapshot(const QString &dir) {
    QMap<QString, QByteArray> tree;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        tree.insert(path.mid(dir.size()),
                    info.isDir() ? QByteArray("<dir>") : contentOf(readFile(path)));
    }
    return tree;
}

// The files of dir, hidden ones too, seen through Qt: the layer's own listing removes a
// temporary left behind.
inline QStringList filesSeenByQt(const QString &dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System,
                               QDir::Name | QDir::IgnoreCase);
}

// Whether the file system that holds dir has unnamed files (O_TMPFILE).
inline bool offersUnnamedFiles(const QString &dir) {
    const int fd = ::open(fs::encodeName(dir).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// The hidden directories a move deletes its originals in.
inline QStringList asideDirs(const QString &dir) {
    return QDir(dir).entryList({QString(fs::aside::prefix) + "*"}, QDir::Dirs | QDir::Hidden);
}

// The code a call fails with, 0 when it does not.
template <class Call> inline int codeOf(Call &&call) {
    try {
        call();
    } catch (const fs::Error &e) {
        if (e.text != fs::errorText(e.code))
            return -1;
        return e.code;
    }
    return 0;
}

// File access as another user for a while, as root sees it (root's own access ignores the bits).
class ActingAs {
public:
    explicit ActingAs(uid_t uid) : was_(::geteuid() == 0 ? ::setfsuid(uid) : -1) {}
    ~ActingAs() {
        if (was_ >= 0)
            ::setfsuid(uid_t(was_));
    }

private:
    int was_;
};

// Where a test's files go: the test's own directory (kind ""), or a file system of that kind
// mounted in it.
class Workspace {
public:
    Workspace(const QString &kind, const QString &root)
        : dir_(kind.isEmpty() ? root : root + QLatin1Char('/') + kind) {
        if (!kind.isEmpty())
            scratch_ = std::make_unique<Scratch>(kind, dir_, 64);
    }
    bool ok() const { return !scratch_ || scratch_->ok(); }
    const char *why() const { return scratch_ ? scratch_->why() : ""; }
    const QString &dir() const { return dir_; }
    // Where the files really are, to be looked at past the file system under test.
    const QString &real() const { return scratch_ ? scratch_->backing() : dir_; }

private:
    QString dir_;
    std::unique_ptr<Scratch> scratch_;
};

// The directory each test function works in, made afresh by setUp() and removed by tearDown(),
// which the test classes call from their init() and cleanup().
class FsFixture {
protected:
    std::unique_ptr<QTemporaryDir> tmp;
    QString root;        // real path of the test's own directory
    QString base;        // where at() points: root, or a workspace in it
    QString startingDir; // the process's current directory before the test

    QString at(const QString &rel) const { return base + QLatin1Char('/') + rel; }

    // Moves at() into the workspace.
    void enter(const Workspace &workspace) { base = workspace.dir(); }

    // Rows for a test that runs in its own directory and again on the FUSE passthrough, which
    // has neither hard links nor rename flags.
    static void addKinds() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("own directory") << QString();
        QTest::newRow("fuse") << QStringLiteral("fuse");
    }

    void setUp() {
        root.clear();
        startingDir = fs::currentDir();
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        char *real = ::realpath(QFile::encodeName(tmp->path()).constData(), nullptr);
        QVERIFY(real);
        root = QString::fromUtf8(real);
        base = root;
        std::free(real);
    }
    void tearDown() {
        QVERIFY(::chdir(fs::encodeName(startingDir).constData()) == 0);
        // QTemporaryDir cannot see names that are not UTF-8, so it could not remove them.
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(root).toStdString()),
                                    ignored);
        tmp.reset();
    }
};
