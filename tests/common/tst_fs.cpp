/*
 * Exercises the fs layer on real directories, links and mounts, and compares what each call
 * reports with what the disk then holds. init() gives a test its own temporary root, at() builds
 * paths below base, and enter() points base into a mounted Workspace; cleanup() restores the
 * current directory and removes the tree. A _data slot supplies the rows its test fetches,
 * codeOf() turns a thrown fs::Error into a number, and snapshot() reads the tree through Qt for
 * comparison. Tests that need a process to be ended do so in a child.
 */
#include "common/aside.h"
#include "common/fs.h"
#include "common/leftovers.h"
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

namespace {

// Goes through decodeName(), so that names that are not UTF-8 can be compared with what the layer
// lists. The bytes end at the first NUL.
QString bytesAsName(const char *bytes) {
    return fs::decodeName(QByteArray(bytes));
}

// Builds a string from raw UTF-16 units, which is how a lone surrogate such as 0xDC83 can be
// spelled; a string literal cannot hold one. QString copies the units, so the list may go away
// afterwards.
QString fromUnits(std::initializer_list<char16_t> units) {
    return QString(reinterpret_cast<const QChar *>(std::data(units)), qsizetype(units.size()));
}

// False when the open, a short write or the close fails. open() applies the mode only to a new
// file and through the umask, so fchmod() sets the exact bits: 0666 stays 0666 under a umask of
// 022. A mode of 0444 does not stop the write, because the descriptor is already open. An existing
// file is truncated and keeps its inode.
bool writeFile(const QString &path, const QByteArray &data, mode_t mode = 0644) {
    const int fd = ::open(fs::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    ::fchmod(fd, mode);
    // close() stands first, so that the descriptor is released even after a short write; with ok
    // in front, the && would skip it.
    return ::close(fd) == 0 && ok;
}

// Any failed open gives "<missing>", so a comparison can tell a file that is not there from an
// empty one. A read error ends the loop as the end of the file does, and what was read so far is
// returned.
QByteArray readFile(const QString &path) {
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

// The target is stored as given and need not exist, which is how the tests make dangling links. A
// relative target is resolved from the link's own directory, not from the current one.
bool makeLink(const QString &target, const QString &link) {
    return ::symlink(fs::encodeName(target).constData(), fs::encodeName(link).constData()) == 0;
}

// The same seed gives the same bytes, so a failing run can be repeated. size / 4 + 1 words cover
// any remainder: 6 bytes take 2 words, 8 bytes, of which 6 are copied; size 0 still makes one word
// and gives an empty array.
QByteArray randomBytes(qsizetype size, quint32 seed) {
    QRandomGenerator gen(seed);
    std::vector<quint32> words(size_t(size / 4 + 1));
    gen.fillRange(words.data(), qsizetype(words.size()));
    return QByteArray(reinterpret_cast<const char *>(words.data()), size);
}

// Without O_CREAT, appending to a name that is gone fails instead of making a new file there. The
// file keeps its inode and changes in size and times, as when another program writes to it.
bool appendTo(const QString &path, const QByteArray &data) {
    const int fd = ::open(fs::encodeName(path).constData(), O_WRONLY | O_APPEND);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    return ::close(fd) == 0 && ok;
}

// What a file holds, short enough to be shown when a comparison fails.
QByteArray contentOf(const QByteArray &data) {
    // Up to 64 bytes are kept as they are, so "old" is readable in a failure; a 12 MiB file
    // becomes its size and digest. Both sides of a comparison must pass through here, or equal
    // contents would look different.
    if (data.size() <= 64)
        return data;
    return QByteArray::number(data.size()) + " bytes, sha-256 " +
           QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// Everything under dir, with file contents, seen through Qt rather than the layer under test.
QMap<QString, QByteArray> snapshot(const QString &dir) {
    // Keys are the paths with dir cut off, slash kept: "/t/x/sub/a" under "/t/x" becomes "/sub/a".
    // dir must therefore have no slash at its end. Names and contents are compared, while modes
    // and times are not.
    QMap<QString, QByteArray> tree;
    // Hidden and System bring in dot names and dangling links; without them a temporary left
    // behind would go unnoticed. A link to a directory is recorded as "<dir>" but not descended
    // into, as FollowSymlinks is not set.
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
QStringList filesSeenByQt(const QString &dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System,
                               QDir::Name | QDir::IgnoreCase);
}

// Whether the file system that holds dir has unnamed files (O_TMPFILE).
bool offersUnnamedFiles(const QString &dir) {
    // The file opened here never gets a name, so the probe leaves nothing in dir, and the kernel
    // frees it at the close.
    const int fd = ::open(fs::encodeName(dir).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// The hidden directories a move deletes its originals in.
QStringList asideDirs(const QString &dir) {
    // Dirs alone would pass over names that begin with a dot, and the list would then be empty
    // whatever was left behind.
    return QDir(dir).entryList({QString(fs::aside::prefix) + "*"}, QDir::Dirs | QDir::Hidden);
}

// The code a call fails with, 0 when it does not.
template <class Call> int codeOf(Call &&call) {
    // Other exception types pass through to the caller, so an unexpected one is not mistaken for a
    // code.
    try {
        call();
    } catch (const fs::Error &e) {
        // An error whose text does not belong to its code gives -1, which no row expects, so every
        // comparison of a code checks the text as well.
        if (e.text != fs::errorText(e.code))
            return -1;
        return e.code;
    }
    return 0;
}

// File access as another user for a while, as root sees it (root's own access ignores the bits).
class ActingAs {
public:
    // setfsuid() returns the user it replaces, which is kept for the destructor. On Linux, leaving
    // user 0 also takes the file capabilities out of the effective set, so the permission bits
    // count. Without root nothing is changed and was_ stays -1.
    explicit ActingAs(uid_t uid) : was_(::geteuid() == 0 ? ::setfsuid(uid) : -1) {}
    // The effective user is still root, which is why the earlier file user may be set again.
    ~ActingAs() {
        if (was_ >= 0)
            ::setfsuid(uid_t(was_));
    }

private:
    // The file user to go back to, or -1 when the constructor changed nothing.
    int was_;
};

// Carried through the data table as int and cast back in failureCodes().
enum Action { RemoveFile, Rename, CopyKeep, CopyReplace, ListFiles };

// Where a test's files go: the test's own directory (kind ""), or a file system of that kind
// mounted in it.
class Workspace {
public:
    // An empty kind mounts nothing and uses root itself; any other kind is mounted at a directory
    // named after it inside root, such as root + "/fuse". The mount lasts as long as the
    // workspace.
    Workspace(const QString &kind, const QString &root)
        : dir_(kind.isEmpty() ? root : root + QLatin1Char('/') + kind) {
        if (!kind.isEmpty())
            scratch_ = std::make_unique<Scratch>(kind, dir_, 64);
    }
    // Without a scratch mount there is nothing that can have failed, so the plain directory counts
    // as ready.
    bool ok() const { return !scratch_ || scratch_->ok(); }
    const char *why() const { return scratch_ ? scratch_->why() : ""; }
    const QString &dir() const { return dir_; }
    // Where the files really are, to be looked at past the file system under test.
    const QString &real() const { return scratch_ ? scratch_->backing() : dir_; }

private:
    // Must stay ahead of scratch_: members are initialised in the order they are declared, and the
    // constructor hands dir_ to Scratch.
    QString dir_;
    std::unique_ptr<Scratch> scratch_;
};

} // namespace

// Qt Test calls init() before and cleanup() after each row, so a row starts from an empty
// directory and does not see the files of the one before. The members below are set anew each
// time.
class TestFs : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    // Resolved with realpath(), because the tests compare it with mount points and with the
    // current directory, where a link in the temporary path would make equal places look
    // different.
    QString root;        // real path of the test's own directory
    QString base;        // where at() points: root, or a workspace in it
    QString startingDir; // the process's current directory before the test

    // Only joins and does not clean, so a "..", a trailing slash or a control character reaches
    // the layer as written.
    QString at(const QString &rel) const { return base + QLatin1Char('/') + rel; }

    // Moves at() into the workspace.
    void enter(const Workspace &workspace) { base = workspace.dir(); }

    // Rows for a test that runs in its own directory and again on the FUSE passthrough, which
    // has neither hard links nor rename flags.
    static void addKinds() {
        // The text goes to Workspace as it is: the empty one means root without a mount.
        QTest::addColumn<QString>("kind");
        QTest::newRow("own directory") << QString();
        QTest::newRow("fuse") << QStringLiteral("fuse");
    }

private slots:
    void init() {
        // Emptied first, so that the cleanup() that follows an init() which stopped early does not
        // work on the root of the test before; removing an empty path does nothing.
        root.clear();
        // Noted before a test can change directory, because paths() and volumes() do.
        startingDir = fs::currentDir();
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        // With a null buffer realpath() allocates the result, which has to be freed once root
        // holds a copy.
        char *real = ::realpath(QFile::encodeName(tmp->path()).constData(), nullptr);
        QVERIFY(real);
        root = QString::fromUtf8(real);
        base = root;
        std::free(real);
    }
    void cleanup() {
        // Comes before the removal, because paths() leaves the process inside the tree that is
        // about to go, and the next test's fs::currentDir() would have no directory to name.
        QVERIFY(::chdir(fs::encodeName(startingDir).constData()) == 0);
        // QTemporaryDir cannot see names that are not UTF-8, so it could not remove them.
        std::error_code ignored;
        // The overload with an error code does not throw, so an entry that cannot be removed does
        // not end the run. Links are removed as links, and what they point to is left alone.
        std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(root).toStdString()),
                                    ignored);
        // Comes after the removal by bytes, so that QTemporaryDir has nothing left to do that its
        // view of the names would prevent.
        tmp.reset();
    }

    void errorCarriesItsText() {
        const int codes[] = {5, 7, 53, 57, 58, 61, 70, 71, 74, 75, 76};
        // 9999 is used as a code without a text of its own. Each listed code must differ from its
        // text, so an entry missing from the table shows up as the fallback.
        const QString unknown = fs::errorText(9999);
        QSet<QString> seen;
        for (int code : codes) {
            const fs::Error error(code);
            QCOMPARE(error.code, code);
            QCOMPARE(error.text, fs::errorText(code));
            QVERIFY2(error.text != unknown, qPrintable(QString::number(code)));
            seen.insert(error.text);
        }
        // Two codes sharing one text would make the set smaller than the 11 codes in the list.
        QCOMPARE(seen.size(), qsizetype(std::size(codes)));
        QCOMPARE(fs::Error(53).text, QStringLiteral("ファイルが見つかりません。"));
        QCOMPARE(fs::Error(75).text, QStringLiteral("パス名が無効です。"));
        QCOMPARE(fs::Error(7).text, QStringLiteral("メモリが不足しています。"));
    }

    // Real failures on real files; a failure must leave the tree exactly as it was.
    void failureCodes_data() {
        // The names in a and b are taken below the workspace, and an action that needs one name
        // leaves b empty. The code is what both the full paths and the names relative to an open
        // directory must give.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("code");

        // The length of 10 counts "file.txt" (8), the NUL and the x. Without it the string would
        // end at the NUL and name file.txt, which exists and could be deleted.
        const QString withNul = QString::fromUtf8("file.txt\0x", 10);
        // The same on a file system with neither hard links nor rename flags.
        for (const char *kind : {"", "fuse"}) {
            // Returns the row with its kind already filled in, so each call below adds the
            // remaining four columns: action, a, b and code. The name is passed as an argument of
            // the format, so it may hold any character.
            auto row = [kind](const char *name) -> QTestData & {
                return QTest::addRow("%s%s", *kind ? "fuse: " : "", name)
                       << QString::fromLatin1(kind);
            };
            row("remove nodir/file.txt") << int(RemoveFile) << "nodir/file.txt"
                                         << "" << 76;
            row("remove missing.txt") << int(RemoveFile) << "missing.txt"
                                      << "" << 53;
            // unlink() goes by the permissions of the directory, not of the file, so a refusal
            // here has to come from the layer looking at the file's own mode.
            row("remove readonly.txt") << int(RemoveFile) << "readonly.txt"
                                       << "" << 75;
            row("remove sub (a directory)") << int(RemoveFile) << "sub"
                                            << "" << 75;
            row("remove file.txt<NUL>x") << int(RemoveFile) << withNul << "" << 5;
            row("rename file.txt onto other.txt") << int(Rename) << "file.txt"
                                                  << "other.txt" << 58;
            row("rename file.txt onto sub") << int(Rename) << "file.txt"
                                            << "sub" << 58;
            // A plain rename() of a name onto itself succeeds and does nothing; here the target
            // exists, which is what counts.
            row("rename file.txt onto itself") << int(Rename) << "file.txt"
                                               << "file.txt" << 58;
            row("rename missing.txt") << int(Rename) << "missing.txt"
                                      << "new.txt" << 53;
            row("rename into nodir/") << int(Rename) << "file.txt"
                                      << "nodir/new.txt" << 76;
            row("rename into other.txt/ (not a directory)") << int(Rename) << "file.txt"
                                                            << "other.txt/new.txt" << 76;
            // A directory cannot be moved below itself. The kernel refuses it as an invalid
            // argument, which comes out as 5 and not as a missing path.
            row("rename sub into sub/deeper") << int(Rename) << "sub"
                                              << "sub/deeper" << 5;
            row("copy missing.txt") << int(CopyKeep) << "missing.txt"
                                    << "new.txt" << 53;
            row("copy nodir/a.txt") << int(CopyKeep) << "nodir/a.txt"
                                    << "new.txt" << 76;
            row("copy into nodir/") << int(CopyKeep) << "file.txt"
                                    << "nodir/new.txt" << 76;
            row("copy onto other.txt") << int(CopyKeep) << "file.txt"
                                       << "other.txt" << 58;
            row("copy onto itself") << int(CopyKeep) << "file.txt"
                                    << "file.txt" << 58;
            row("copy sub (a directory)") << int(CopyKeep) << "sub"
                                          << "new.txt" << 75;
            row("replace sub (a directory)") << int(CopyReplace) << "file.txt"
                                             << "sub" << 75;
            row("replace readonly.txt") << int(CopyReplace) << "file.txt"
                                        << "readonly.txt" << 75;
            row("replace file.txt with itself") << int(CopyReplace) << "file.txt"
                                                << "file.txt" << 70;
            // Two names, one inode: a comparison of the paths would not notice, and writing into
            // the target would destroy the source. The answer has to be the same 70 as for one
            // name given twice.
            row("replace via a hard link to itself") << int(CopyReplace) << "file.txt"
                                                     << "hardlink.txt" << 70;
            row("list missing/") << int(ListFiles) << "missing"
                                 << "" << 76;
            row("list file.txt (not a directory)") << int(ListFiles) << "file.txt"
                                                   << "" << 76;
        }
    }
    void failureCodes() {
        QFETCH(QString, kind);
        QFETCH(int, action);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, code);
        // Declared ahead of the open directory further down, so it is destroyed after it, and no
        // descriptor is left inside the mount when that is taken down.
        const Workspace workspace(kind, root);
        MOUNT_OR_SKIP(workspace);
        enter(workspace);

        QVERIFY(writeFile(at("file.txt"), "file"));
        QVERIFY(writeFile(at("other.txt"), "other"));
        QVERIFY(writeFile(at("readonly.txt"), "read-only", 0444));
        QVERIFY(QDir(base).mkpath("sub"));
        QVERIFY(writeFile(at("sub/inner.txt"), "inner"));
        // Made where the files are, for a file system that has no links of its own.
        const QString real = workspace.real();
        QVERIFY(::link(QFile::encodeName(real + "/file.txt").constData(),
                       QFile::encodeName(real + "/hardlink.txt").constData()) == 0);
        // Taken after the hard link is made, so that the two comparisons below see a change made
        // by the call and nothing of the set-up.
        const auto before = snapshot(real);

        // First the full paths. The tree is compared straight afterwards, so that damage done here
        // is not blamed on the relative calls that follow.
        QCOMPARE(codeOf([&] {
                     switch (Action(action)) {
                     case RemoveFile:
                         fs::removeFile(at(a));
                         break;
                     case Rename:
                         fs::renameNoReplace(at(a), at(b));
                         break;
                     case CopyKeep:
                         fs::copyFile(at(a), at(b), fs::Existing::Fail);
                         break;
                     case CopyReplace:
                         fs::copyFile(at(a), at(b), fs::Existing::Replace);
                         break;
                     case ListFiles:
                         fs::listFiles(at(a));
                         break;
                     }
                 }),
                 code);
        QCOMPARE(snapshot(real), before);

        // The same names relative to the open directory fail the same way.
        const fs::Directory dir(base);
        int relative = 0;
        switch (Action(action)) {
        case RemoveFile:
            // removable() returns its code where the others throw, and it deletes nothing, so the
            // tree can still be compared.
            relative = fs::removable(dir, a);
            break;
        case Rename:
            relative = codeOf([&] { fs::renameNoReplace(dir, a, dir, b); });
            break;
        case CopyKeep:
        case CopyReplace:
            relative = codeOf([&] {
                fs::copyFile(dir, a, dir, b,
                             action == CopyKeep ? fs::Existing::Fail : fs::Existing::Replace,
                             fs::Flush::Each);
            });
            break;
        // Listing is tried by full path only, so these rows end here, their tree already compared.
        case ListFiles:
            return;
        }
        QCOMPARE(relative, code);
        QCOMPARE(snapshot(real), before);
    }

    // Stamps follow links, as a copy reads through them.
    void stampOf_data() {
        QTest::addColumn<QString>("name");
        // Rows that fail leave the target empty, because the test returns before it looks at it.
        QTest::addColumn<QString>("target"); // the entry whose stat the stamp carries
        QTest::addColumn<int>("code");
        QTest::newRow("file") << "file"
                              << "file" << 0;
        QTest::newRow("link to the file") << "linkfile"
                                          << "file" << 0;
        QTest::newRow("directory") << "dir"
                                   << "dir" << 0;
        QTest::newRow("link to the directory") << "linkdir"
                                               << "dir" << 0;
        QTest::newRow("dangling link") << "dangling"
                                       << "" << 53;
        QTest::newRow("missing") << "missing"
                                 << "" << 53;
        QTest::newRow("nodir/file") << "nodir/file"
                                    << "" << 76;
        QTest::newRow("file/below (not a directory)") << "file/below"
                                                      << "" << 76;
    }
    void stampOf() {
        QFETCH(QString, name);
        QFETCH(QString, target);
        QFETCH(int, code);
        QVERIFY(writeFile(at("file"), "twelve bytes"));
        QVERIFY(QDir(root).mkpath("dir"));
        QVERIFY(makeLink("file", at("linkfile")));
        QVERIFY(makeLink("dir", at("linkdir")));
        QVERIFY(makeLink("nowhere", at("dangling")));
        // The access time is left alone and the modification time gets a part below the second, so
        // a stamp that kept whole seconds only would not match: 981172800 s and 123456789 ns make
        // 981172800123456789.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {981172800, 123456789}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(at("file")).constData(), times, 0) == 0);
        const fs::Directory dir(root);

        if (code != 0) {
            QCOMPARE(codeOf([&] { fs::stampOf(dir, name); }), code);
            return;
        }
        const fs::Stamp stamp = fs::stampOf(dir, name);
        struct stat st;
        // stat() on the target and not on the name: for linkfile the stamp must carry the inode
        // and size of file, not those of the link.
        QVERIFY(::stat(QFile::encodeName(at(target)).constData(), &st) == 0);
        QCOMPARE(stamp.dev, quint64(st.st_dev));
        QCOMPARE(stamp.ino, quint64(st.st_ino));
        QCOMPARE(stamp.size, qint64(st.st_size));
        // The change time cannot be set by a program, so it is compared with what stat() gives,
        // seconds times 1000000000 plus nanoseconds.
        QCOMPARE(stamp.ctimeNs, qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec);
        QCOMPARE(stamp.isDir, target == QLatin1String("dir"));
        if (!stamp.isDir) {
            QCOMPARE(stamp.size, qint64(12));
            QCOMPARE(stamp.mtimeNs, qint64(981172800123456789));
        }
        // A second stamp of an untouched entry must equal the first, or each later check for a
        // change would find one.
        QCOMPARE(fs::stampOf(dir, name), stamp);
    }

    // removable() answers what removeFile() then does, also where the directory or the whole
    // volume refuses changes.
    void removable_data() {
        // The text in where selects the branch in removable(), word for word. A row whose text
        // matched none would reach the last branch with a "place" that was never made, and fill()
        // would fail there.
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::newRow("plain.txt") << ""
                                   << "plain.txt" << 0;
        QTest::newRow("readonly.txt (0444)") << ""
                                             << "readonly.txt" << 75;
        QTest::newRow("sub (a directory)") << ""
                                           << "sub" << 75;
        QTest::newRow("missing.txt") << ""
                                     << "missing.txt" << 53;
        QTest::newRow("nodir/plain.txt") << ""
                                         << "nodir/plain.txt" << 76;
        // A link is deleted as an entry of its own, so it does not matter that its target is
        // missing.
        QTest::newRow("dangling link") << ""
                                       << "dangling" << 0;
        QTest::newRow("link to readonly.txt (the link goes)") << ""
                                                              << "link-to-readonly" << 0;
        QTest::newRow("plain.txt in a read-only tmpfs") << "read-only tmpfs"
                                                        << "plain.txt" << 75;
        QTest::newRow("plain.txt in a read-only bind mount") << "read-only bind mount"
                                                             << "plain.txt" << 75;
        QTest::newRow("plain.txt in an immutable directory") << "immutable directory"
                                                             << "plain.txt" << 75;
        QTest::newRow("plain.txt in a directory without write permission")
            << "directory without write permission"
            << "plain.txt" << 75;
    }
    void removable() {
        QFETCH(QString, where);
        QFETCH(QString, name);
        QFETCH(int, code);
        const QString place = where.isEmpty() ? root : at("place");
        // Makes the same five entries wherever it is pointed, and stops at the first that fails.
        // It has to run while the place can still be written to.
        auto fill = [](const QString &dir) {
            return writeFile(fs::joinPath(dir, "plain.txt"), "x") &&
                   writeFile(fs::joinPath(dir, "readonly.txt"), "x", 0444) &&
                   QDir(dir).mkpath("sub") && makeLink("nowhere", fs::joinPath(dir, "dangling")) &&
                   makeLink("readonly.txt", fs::joinPath(dir, "link-to-readonly"));
        };

        // These four are destroyed in reverse order: nobody first, which gives root's file access
        // back, then restore, which needs that access, and the mounts last.
        std::unique_ptr<Mount> tmpfs;
        std::unique_ptr<BindMount> bind;
        std::shared_ptr<void> restore; // the tree must be removable again afterwards
        std::unique_ptr<ActingAs> nobody;
        if (where == QLatin1String("read-only tmpfs")) {
            tmpfs = std::make_unique<Mount>(place, "size=1m");
            MOUNT_OR_SKIP(*tmpfs);
            // Filled before the remount, as nothing can be created afterwards.
            QVERIFY(fill(place));
            QVERIFY(tmpfs->remountReadOnly());
        } else if (where == QLatin1String("read-only bind mount")) {
            // The files are made through the real directory, since the mount over it takes no
            // writes; both show the same entries.
            QVERIFY(QDir(root).mkpath("real"));
            QVERIFY(fill(at("real")));
            bind = std::make_unique<BindMount>(at("real"), place, true);
            MOUNT_OR_SKIP(*bind);
        } else if (where == QLatin1String("immutable directory")) {
            QVERIFY(QDir(root).mkpath("place"));
            QVERIFY(fill(place));
            const int fd = ::open(QFile::encodeName(place).constData(), O_RDONLY | O_DIRECTORY);
            QVERIFY(fd >= 0);
            int flags = 0;
            // Reads the flags, adds the immutable one and writes them all back, so that the flags
            // already set are kept. If the first call fails, the && leaves the directory untouched
            // and set false.
            const bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                             (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
            // Read at once, before the next system call can overwrite it; it is needed for the
            // text of the skip.
            const int err = errno;
            if (set) {
                // A shared_ptr made from a null pointer with a deleter still calls the deleter,
                // which makes it a guard that runs on every way out, a failed QVERIFY included. It
                // also owns fd from here on. cleanup() could not empty the directory with the flag
                // still set.
                restore = std::shared_ptr<void>(nullptr, [fd, flags](void *) {
                    int cleared = flags & ~FS_IMMUTABLE_FL;
                    ::ioctl(fd, FS_IOC_SETFLAGS, &cleared);
                    ::close(fd);
                });
            } else {
                ::close(fd);
                QSKIP(qPrintable(QStringLiteral("cannot make a directory immutable here: ") +
                                 QString::fromLocal8Bit(std::strerror(err))));
            }
        } else if (where == QLatin1String("directory without write permission")) {
            QVERIFY(QDir(root).mkpath("place"));
            QVERIFY(fill(place));
            const QByteArray placeBytes = QFile::encodeName(place);
            // Deleting an entry needs write permission on its directory, so 0555 refuses it while
            // the names can still be looked up.
            QVERIFY(::chmod(placeBytes.constData(), 0555) == 0);
            restore = std::shared_ptr<void>(
                nullptr, [placeBytes](void *) { ::chmod(placeBytes.constData(), 0755); });
            // Searchable by the other user, who is who root acts as here.
            QVERIFY(::chmod(QFile::encodeName(root).constData(), 0755) == 0);
            // Comes after fill() and both chmod() calls, which need the owner's rights. Without
            // root the file user stays the same, and 0555 alone is enough to refuse the deletion.
            nobody = std::make_unique<ActingAs>(65534);
        } else {
            QVERIFY(fill(place));
        }
        const auto before = snapshot(root);

        const fs::Directory dir(place);
        // Asked before removeFile(), because a file that may be deleted is gone afterwards and
        // would then answer 53.
        QCOMPARE(fs::removable(dir, name), code);
        QCOMPARE(codeOf([&] { fs::removeFile(fs::joinPath(place, name)); }), code);
        if (code != 0)
            QCOMPARE(snapshot(root), before);
        else
            QVERIFY(!fs::exists(fs::joinPath(place, name)));
    }

    // A file is deleted only while it is still the file that was stamped; the hidden directory
    // it is deleted in goes with it.
    void removeTakenOnlyWhenUnchanged_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("removed");
        QTest::newRow("unchanged") << "file.txt"
                                   << "" << 0 << true;
        // Code 0 with removed false means that nothing was thrown: a file that changed is declined
        // by a false answer, while one that is missing or read-only throws.
        QTest::newRow("appended to") << "file.txt"
                                     << "append" << 0 << false;
        QTest::newRow("replaced by another file of the same name") << "file.txt"
                                                                   << "replace" << 0 << false;
        // "original" and "ORIGINAL" are both 8 bytes and the inode stays the same, so neither size
        // nor identity gives the change away; the times have to.
        QTest::newRow("written over, same size, time set back") << "file.txt"
                                                                << "rewrite" << 0 << false;
        // A link is stamped as itself: what its file holds is not what a move took along.
        QTest::newRow("link, unchanged (the link goes)") << "link"
                                                         << "" << 0 << true;
        QTest::newRow("link, its file appended to (the link goes)") << "link"
                                                                    << "append" << 0 << true;
        QTest::newRow("link, made again to another file") << "link"
                                                          << "relink" << 0 << false;
        QTest::newRow("removed since") << "file.txt"
                                       << "remove" << 53 << false;
        QTest::newRow("read-only, unchanged") << "file.txt"
                                              << "read-only" << 75 << false;
    }
    void removeTakenOnlyWhenUnchanged() {
        QFETCH(QString, name);
        QFETCH(QString, change);
        QFETCH(int, code);
        QFETCH(bool, removed);
        QVERIFY(writeFile(at("file.txt"), "original"));
        // As long as "original", 8 bytes, so that when it replaces file.txt the size does not tell
        // them apart.
        QVERIFY(writeFile(at("other.txt"), "othernal"));
        QVERIFY(makeLink("file.txt", at("link")));
        // Done before the stamp is taken, because chmod() moves the change time and the row would
        // otherwise count as changed.
        if (change == QLatin1String("read-only"))
            QVERIFY(::chmod(QFile::encodeName(at("file.txt")).constData(), 0444) == 0);
        const fs::Directory dir(root);
        fs::Stamp stamp;
        // A link gets a stamp of its own; where linkStampOf() answers false, the stamp that
        // follows links is used, which for a regular file is the file's own.
        if (!fs::linkStampOf(dir, name, stamp))
            stamp = fs::stampOf(dir, name);

        const QByteArray file = QFile::encodeName(at("file.txt"));
        if (change == QLatin1String("append")) {
            const int fd = ::open(file.constData(), O_WRONLY | O_APPEND);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, "+", 1), ssize_t(1));
            ::close(fd);
        } else if (change == QLatin1String("replace")) {
            QVERIFY(::rename(QFile::encodeName(at("other.txt")).constData(), file.constData()) ==
                    0);
        } else if (change == QLatin1String("rewrite")) {
            QVERIFY(writeFile(at("file.txt"), "ORIGINAL"));
            const struct timespec times[2] = {{0, UTIME_OMIT}, {981172800, 0}};
            QVERIFY(::utimensat(AT_FDCWD, file.constData(), times, 0) == 0);
        } else if (change == QLatin1String("remove")) {
            QVERIFY(::unlink(file.constData()) == 0);
        } else if (change == QLatin1String("relink")) {
            QVERIFY(::unlink(QFile::encodeName(at("link")).constData()) == 0);
            QVERIFY(makeLink("other.txt", at("link")));
        }
        // Read after the change, so that the rows about the link can show that the file behind it
        // was not touched by the call under test.
        const QByteArray content = readFile(at("file.txt"));

        bool result = false;
        QCOMPARE(codeOf([&] {
                     fs::Aside aside(dir);
                     // The && keeps removeTaken() from running when take() declined, and an empty
                     // answer means that nothing had to be kept. The Aside lives inside the
                     // lambda, so its destructor has run before the hidden directories are looked
                     // for.
                     result = aside.take(name, stamp) && aside.removeTaken().isEmpty();
                 }),
                 code);
        QCOMPARE(result, removed);
        // The name is left in place unless it was deleted here or, in the "remove" row, by the
        // test itself: there removed is false and the file is gone all the same.
        QCOMPARE(fs::exists(at(name)), !removed && change != QLatin1String("remove"));
        if (name != QLatin1String("file.txt"))
            QCOMPARE(readFile(at("file.txt")), content); // the link went, never its file
        QCOMPARE(asideDirs(root), QStringList());
    }

    // Between an original's take and its deletion: a save that lands at its name stays, and an
    // original that changed is put back, beside such a save where one took its name.
    void removeTakenKeepsWhatWasNotCopied_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("save");     // a new file renamed onto the name meanwhile
        QTest::addColumn<bool>("changed");  // the original written to meanwhile
        QTest::addColumn<bool>("twoTaken"); // "file.txt (2)" exists already
        // Empty when the original was deleted; otherwise the name under which it was put back.
        QTest::addColumn<QString>("kept");  // the answer of removeTaken()
        for (const char *kind : {"", "fuse"}) {
            const QByteArray on = *kind ? QByteArray(" (fuse)") : QByteArray();
            QTest::newRow("a save lands at the name" + on) << kind << true << false << false << "";
            QTest::newRow("the original changed" + on)
                << kind << false << true << false << "file.txt";
            QTest::newRow("changed, and a save took its name" + on)
                << kind << true << true << false << "file.txt (2)";
            // The save holds file.txt and a third file holds "file.txt (2)", so the changed
            // original must come back as "file.txt (3)" and replace neither.
            QTest::newRow("changed, a save took its name, (2) is taken too" + on)
                << kind << true << true << true << "file.txt (3)";
        }
    }
    void removeTakenKeepsWhatWasNotCopied() {
        QFETCH(QString, kind);
        QFETCH(bool, save);
        QFETCH(bool, changed);
        QFETCH(bool, twoTaken);
        QFETCH(QString, kept);
        const Workspace workspace(kind, root);
        MOUNT_OR_SKIP(workspace);
        enter(workspace);
        QVERIFY(writeFile(at("file.txt"), "original"));
        if (twoTaken)
            QVERIFY(writeFile(at("file.txt (2)"), "two"));
        const fs::Directory dir(base);
        const fs::Stamp stamp = fs::stampOf(dir, "file.txt");
        // Declared outside the block, so that it can be compared after the Aside has been
        // destroyed and the hidden directory is expected to be gone.
        QString answer;
        {
            fs::Aside aside(dir);
            QVERIFY(aside.take("file.txt", stamp));
            // take() already moves the file away from its name; the deletion comes later, in
            // removeTaken(). The gap between the two is what the changes below fall into.
            QVERIFY(!fs::exists(at("file.txt")));
            const QStringList hidden = asideDirs(base);
            QCOMPARE(hidden.size(), 1);
            // Locked while it is in use, so that a tidy leaves it alone.
            const int fd = ::open(fs::encodeName(at(hidden[0])).constData(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            QVERIFY(fd >= 0);
            // A lock taken with flock() belongs to the open file description, so a second open
            // conflicts with the first even inside one process. EWOULDBLOCK shows that someone
            // holds it, as opposed to some other failure.
            QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), -1);
            QCOMPARE(errno, EWOULDBLOCK);
            ::close(fd);
            // The original keeps its own name inside the hidden directory, so it can be written to
            // there, as by a program that had it open before the move.
            if (changed)
                QVERIFY(appendTo(at(hidden[0] + "/file.txt"), " changed"));
            if (save) {
                // Written under another name and then renamed onto file.txt, so a new inode
                // arrives there in one step and the original aside is not written to.
                QVERIFY(writeFile(at("save.tmp"), "saved"));
                QVERIFY(::rename(fs::encodeName(at("save.tmp")).constData(),
                                 fs::encodeName(at("file.txt")).constData()) == 0);
            }
            answer = aside.removeTaken();
        }
        QCOMPARE(answer, kept);
        // Built up from the flags of the row. With all three set it holds "saved" at file.txt,
        // "two" at (2) and "original changed" at (3). As the whole tree is compared, a hidden
        // directory left over would fail the row too.
        QMap<QString, QByteArray> expected;
        if (save)
            expected.insert("/file.txt", "saved");
        if (twoTaken)
            expected.insert("/file.txt (2)", "two");
        if (changed)
            expected.insert("/" + kept, "original changed");
        QCOMPARE(snapshot(workspace.real()), expected);
    }

    // A program ended by SIGTERM while an original is aside puts it back before it goes.
    void aSignalPutsTheOriginalAsideBack() {
        QVERIFY(writeFile(at("file.txt"), "original"));
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Installed in the child only, so that the test process keeps its own handling of
            // signals.
            fs::leftovers::installSignalHandlers();
            try {
                const fs::Directory dir(root);
                fs::Aside aside(dir);
                // The signal is raised only if the original really is aside. Otherwise the child
                // leaves with _exit(0), and the check for a signal in the parent fails instead of
                // passing on a file that never moved. The catch and _exit() also keep the child
                // from running on into the other tests.
                if (aside.take("file.txt", fs::stampOf(dir, "file.txt")) &&
                    !fs::exists(at("file.txt")))
                    ::raise(SIGTERM);
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // The child must still die of the signal: putting the file back may not turn the
        // termination into a normal exit.
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
        QCOMPARE(readFile(at("file.txt")), QByteArray("original"));
    }

    // What a tidy does with an original that a killed run left in its hidden directory: back
    // under its name, or beside the file that has taken it, under a name that fits.
    void putBackNeverReplaces_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("kept");
        // U+3042 takes 3 bytes, so 85 of them fill the 255 a name may have. " (2)" adds 4: 84
        // characters would make 256 bytes, one too many, and so 83 are kept, for 253.
        const QString longest = QString(85, QChar(0x3042)); // 255 bytes
        for (const char *kind : {"", "fuse"}) {
            const QByteArray on = *kind ? QByteArray(" (fuse)") : QByteArray();
            QTest::newRow("its name is free" + on) << kind << "A.TXT" << false << "A.TXT";
            QTest::newRow("its name is taken" + on) << kind << "A.TXT" << true << "A.TXT (2)";
            QTest::newRow("a name of 255 bytes is taken" + on)
                << kind << longest << true << longest.left(83) + " (2)";
        }
    }
    void putBackNeverReplaces() {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(bool, taken);
        QFETCH(QString, kept);
        const Workspace workspace(kind, root);
        MOUNT_OR_SKIP(workspace);
        enter(workspace);
        // The directory is made by hand, as a killed run leaves it: with the layer's prefix, the
        // original inside, and no Aside object that would hold a lock or tidy up.
        const QString hidden = QString(fs::aside::prefix) + "Ab12Cd";
        QVERIFY(QDir(base).mkdir(hidden));
        QVERIFY(writeFile(at(hidden + "/" + name), "original"));
        if (taken)
            QVERIFY(writeFile(at(name), "taken"));
        const int aside = ::open(fs::encodeName(at(hidden)).constData(), O_RDONLY | O_DIRECTORY);
        const int dir = ::open(fs::encodeName(base).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(aside >= 0 && dir >= 0);
        // Room for the longest name and its closing NUL. putBack() writes the name it used here,
        // which is not the one passed in when that is taken.
        char now[NAME_MAX + 1] = {};
        const int err = fs::aside::putBack(aside, dir, fs::encodeName(name).constData(), now);
        ::close(aside);
        ::close(dir);
        QCOMPARE(err, 0);
        QCOMPARE(fs::decodeName(QByteArray(now)), kept);
        // The hidden directory is still expected, empty: putBack() moves the file out and leaves
        // the directory to its caller.
        QMap<QString, QByteArray> expected{{"/" + hidden, "<dir>"}, {"/" + kept, "original"}};
        if (taken)
            expected.insert("/" + name, "taken");
        QCOMPARE(snapshot(workspace.real()), expected);
    }

    // One directory whatever its spelling; another is another.
    void directoryIsSameAs() {
        QVERIFY(QDir(root).mkpath("a/inner"));
        QVERIFY(QDir(root).mkpath("b"));
        QVERIFY(makeLink("a", at("link-to-a")));
        // Opened once and compared throughout, also after its name has changed, so what is
        // compared has to be the directory itself and not the path it was opened by.
        const fs::Directory a(at("a"));
        QVERIFY(a.isSameAs(fs::Directory(at("a"))));
        QVERIFY(a.isSameAs(fs::Directory(at("link-to-a"))));
        QVERIFY(a.isSameAs(fs::Directory(at("a/inner/.."))));
        QVERIFY(!a.isSameAs(fs::Directory(at("b"))));
        QVERIFY(!a.isSameAs(fs::Directory(at("a/inner"))));
        QVERIFY(!a.isSameAs(fs::Directory(root)));

        // Renamed since it was opened, it is still the same.
        QVERIFY(::rename(QFile::encodeName(at("a")).constData(),
                         QFile::encodeName(at("a2")).constData()) == 0);
        QVERIFY(a.isSameAs(fs::Directory(at("a2"))));

        // A bind mount shows the same device and inode under a second path, so the identity is
        // equal. That no rename crosses it is a separate matter, which bindMountIsAnotherVolume()
        // covers.
        BindMount bound(at("a2"), at("bound"));
        MOUNT_OR_SKIP(bound);
        QVERIFY(a.isSameAs(fs::Directory(at("bound"))));
        QVERIFY(!fs::Directory(at("bound/inner")).isSameAs(a));
    }

    // A listing gives the identity of the directory it read, and the path opened with it
    // finds that directory again, also through a link the user took. A path that leads to
    // another directory now (the listed one put aside and a link to elsewhere in its place, or
    // a new directory) is refused as a missing path before anything in it is reached.
    void listedDirectory_data() {
        QTest::addColumn<QString>("opened"); // what the path is opened as
        QTest::addColumn<QString>("change"); // what becomes of the listed directory first
        QTest::addColumn<int>("code");
        QTest::newRow("unchanged") << "listed"
                                   << "" << 0;
        QTest::newRow("unchanged, through the link listed") << "link"
                                                            << "" << 0;
        QTest::newRow("unchanged, by another spelling") << "listed/sub/.."
                                                        << "" << 0;
        QTest::newRow("renamed, at its new name") << "aside"
                                                  << "aside" << 0;
        QTest::newRow("swapped for a link") << "listed"
                                            << "link" << 76;
        QTest::newRow("swapped for a link, through the link") << "link"
                                                              << "link" << 76;
        QTest::newRow("replaced by a new directory") << "listed"
                                                     << "new" << 76;
        // For the old path, being renamed away is the same as being removed. Using the rename lets
        // the test still look at the file, now under aside.
        QTest::newRow("removed") << "listed"
                                 << "aside" << 76;
    }
    void listedDirectory() {
        QFETCH(QString, opened);
        QFETCH(QString, change);
        QFETCH(int, code);
        QVERIFY(QDir(root).mkpath("listed/sub"));
        QVERIFY(QDir(root).mkpath("home"));
        QVERIFY(writeFile(at("listed/notes.txt"), "listed"));
        // Both directories hold a notes.txt, so a deletion that followed the swapped path would
        // succeed without an error; only the contents checked at the end would show it.
        QVERIFY(writeFile(at("home/notes.txt"), "home"));
        QVERIFY(makeLink("listed", at("link")));
        // Filled in through the pointers given to the listings, and required to agree between
        // files and subdirectories and through a link.
        fs::Identity files, dirs, throughLink;
        QCOMPARE(fs::listFiles(at("listed"), false, &files), QStringList{"notes.txt"});
        QCOMPARE(fs::listDirs(at("listed"), &dirs), QStringList{"sub"});
        QCOMPARE(fs::listFiles(at("link"), false, &throughLink), QStringList{"notes.txt"});
        QCOMPARE(dirs, files);
        QCOMPARE(throughLink, files);
        QCOMPARE(fs::Directory(at("listed")).identity(), files);
        QVERIFY(!(fs::Directory(at("home")).identity() == files));

        // Every kind of change begins by moving the listed directory to "aside"; then a link or a
        // new directory may take its old name, or nothing does.
        if (!change.isEmpty())
            QVERIFY(::rename(QFile::encodeName(at("listed")).constData(),
                             QFile::encodeName(at("aside")).constData()) == 0);
        if (change == QLatin1String("link"))
            QVERIFY(makeLink(at("home"), at("listed")));
        if (change == QLatin1String("new"))
            QVERIFY(QDir(root).mkpath("listed/sub"));
        QCOMPARE(codeOf([&] {
                     // The identity is checked in the constructor, so on a mismatch the error
                     // leaves the lambda before removeFile() is reached.
                     const fs::Directory dir(at(opened), files);
                     QCOMPARE(dir.identity(), files);
                     fs::removeFile(dir, "notes.txt");
                 }),
                 code);
        QCOMPARE(readFile(at("home/notes.txt")), QByteArray("home"));
        // After any change the listed directory is at "aside", and the file must be there unless
        // the call was allowed. In the row that opens "aside" itself the code is 0 and the file is
        // gone.
        const QString kept = change.isEmpty() ? at("listed/notes.txt") : at("aside/notes.txt");
        QCOMPARE(fs::exists(kept), code != 0);
    }

    // Names relative to open directories reach the directories opened, wherever they have
    // been moved since; a directory removed since reaches nothing.
    void renameInOpenDirectories() {
        QVERIFY(QDir(root).mkpath("from"));
        QVERIFY(QDir(root).mkpath("to"));
        QVERIFY(QDir(root).mkpath("gone"));
        QVERIFY(writeFile(at("from/a.txt"), "a"));
        QVERIFY(writeFile(at("to/taken.txt"), "taken"));
        // Opened before anything is moved. From here on the names in the calls are looked up from
        // these descriptors, not from the paths.
        const fs::Directory from(at("from"));
        const fs::Directory to(at("to"));
        const fs::Directory gone(at("gone"));

        fs::renameNoReplace(from, "a.txt", to, "b.txt");
        QCOMPARE(readFile(at("to/b.txt")), QByteArray("a"));
        QVERIFY(!fs::exists(at("from/a.txt")));
        QCOMPARE(codeOf([&] { fs::renameNoReplace(to, "b.txt", to, "taken.txt"); }), 58);
        QCOMPARE(readFile(at("to/taken.txt")), QByteArray("taken"));

        QVERIFY(::rename(QFile::encodeName(at("to")).constData(),
                         QFile::encodeName(at("moved")).constData()) == 0);
        // On disk the directory is now called "moved", and nothing is called "to" any more, yet
        // the object still reaches it.
        fs::renameNoReplace(to, "b.txt", from, "back.txt");
        QCOMPARE(readFile(at("from/back.txt")), QByteArray("a"));

        QVERIFY(::rmdir(QFile::encodeName(at("gone")).constData()) == 0);
        // A removed directory stays open but can take no new entry. It must answer 76 as the
        // target, as the source and for a copy, and the file in "from" must come through all of
        // these.
        QCOMPARE(codeOf([&] { fs::renameNoReplace(from, "back.txt", gone, "x.txt"); }), 76);
        QCOMPARE(codeOf([&] { fs::renameNoReplace(gone, "x.txt", from, "y.txt"); }), 76);
        QCOMPARE(codeOf([&] {
                     fs::copyFile(from, "back.txt", gone, "x.txt", fs::Existing::Fail,
                                  fs::Flush::Later);
                 }),
                 76);
        QCOMPARE(fs::removable(gone, "x.txt"), 76);
        QCOMPARE(fs::listFiles(at("from")), QStringList{"back.txt"});
    }

    void readOnlyFileSystem_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("tmpfs remounted read-only") << "tmpfs";
        QTest::newRow("ext4 remounted read-only") << "ext4";
        QTest::newRow("read-only bind mount") << "bind";
    }
    void readOnlyFileSystem() {
        QFETCH(QString, kind);
        std::unique_ptr<Scratch> disk;
        std::unique_ptr<BindMount> bind;
        // The bind row gets its file through the real directory before the read-only mount covers
        // it; the others are filled first and then remounted. Either way a.txt has to exist before
        // writing stops.
        if (kind == QLatin1String("bind")) {
            QVERIFY(QDir(root).mkpath("real"));
            QVERIFY(writeFile(at("real/a.txt"), "on disk"));
            bind = std::make_unique<BindMount>(at("real"), at("disk"), true);
            MOUNT_OR_SKIP(*bind);
        } else {
            disk = std::make_unique<Scratch>(kind, at("disk"), 16);
            MOUNT_OR_SKIP(*disk);
            QVERIFY(writeFile(at("disk/a.txt"), "on disk"));
            QVERIFY(disk->remountReadOnly());
        }
        QVERIFY(writeFile(at("outside.txt"), "outside"));

        // Removal, rename, new copy and replacing copy must all answer 75, first by full path and
        // then relative to the open directories, where the code could come from a different call
        // to the kernel.
        QCOMPARE(codeOf([&] { fs::removeFile(at("disk/a.txt")); }), 75);
        QCOMPARE(codeOf([&] { fs::renameNoReplace(at("disk/a.txt"), at("disk/b.txt")); }), 75);
        QCOMPARE(codeOf([&] { fs::copyFile(at("outside.txt"), at("disk/b.txt")); }), 75);
        QCOMPARE(codeOf([&] {
                     fs::copyFile(at("outside.txt"), at("disk/a.txt"), fs::Existing::Replace);
                 }),
                 75);
        const fs::Directory dir(at("disk"));
        const fs::Directory outside(root);
        QCOMPARE(fs::removable(dir, "a.txt"), 75);
        QCOMPARE(codeOf([&] { fs::renameNoReplace(dir, "a.txt", dir, "b.txt"); }), 75);
        QCOMPARE(codeOf([&] {
                     fs::copyFile(outside, "outside.txt", dir, "b.txt", fs::Existing::Fail,
                                  fs::Flush::Later);
                 }),
                 75);
        QCOMPARE(codeOf([&] {
                     fs::copyFile(outside, "outside.txt", dir, "a.txt", fs::Existing::Replace,
                                  fs::Flush::Later);
                 }),
                 75);
        // Listed through Qt, hidden names included, so that a temporary begun before the refusal
        // would be seen.
        QCOMPARE(filesSeenByQt(at("disk")), QStringList{"a.txt"});
        QCOMPARE(readFile(at("disk/a.txt")), QByteArray("on disk"));

        // Reading from it still works.
        fs::copyFile(at("disk/a.txt"), at("copied.txt"));
        QCOMPARE(readFile(at("copied.txt")), QByteArray("on disk"));
    }

    void fullDiskLeavesNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("flushEach");
        // The two flags change together, so each kind runs two of the four combinations: keeping
        // with a flush for each file, and replacing with the flush left for later.
        for (const char *kind : {"tmpfs", "ext4", "fuse"}) {
            QTest::addRow("%s, keep existing, flush each", kind) << kind << false << true;
            QTest::addRow("%s, replace, flush later", kind) << kind << true << false;
        }
    }
    void fullDiskLeavesNothing() {
        QFETCH(QString, kind);
        QFETCH(bool, replace);
        QFETCH(bool, flushEach);
        Scratch disk(kind, at("disk"), 4);
        MOUNT_OR_SKIP(disk);
        // 6 MiB for a scratch volume made with size 4, so the space must run out partway through
        // the copy. Random bytes cannot be packed into less.
        const QByteArray data = randomBytes(6 << 20, 7);
        QVERIFY(writeFile(at("big.bin"), data));
        if (replace)
            QVERIFY(writeFile(at("disk/big.bin"), "old"));
        // Taken with the old file in place where there is one: a failed replacement must leave
        // "old" as it was, and not an empty or half-written file.
        const auto before = snapshot(disk.backing());

        QCOMPARE(codeOf([&] {
                     fs::copyFile(at("big.bin"), at("disk/big.bin"),
                                  replace ? fs::Existing::Replace : fs::Existing::Fail,
                                  flushEach ? fs::Flush::Each : fs::Flush::Later);
                 }),
                 61);
        QCOMPARE(snapshot(disk.backing()), before);
        // The source is read again, because a copy that fails must not cost the original.
        QCOMPARE(contentOf(readFile(at("big.bin"))), contentOf(data));
    }

    // A copy is written in chunks with the caller's progress between them, never visible
    // under any name before it is complete where the file system has unnamed files.
    void copyInChunks_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("sourceOnDisk"); // else on the test's own file system
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("replace");
        // 12587233 bytes: beyond the 8 MiB from which progress is certain to be reported, and with
        // an odd end, so that the last chunk is a partial one.
        const qsizetype large = (12 << 20) + 4321;
        QTest::newRow("own directory, 12 MiB, new name") << "" << false << large << false;
        QTest::newRow("own directory, 12 MiB, over an old file") << "" << false << large << true;
        QTest::newRow("own directory, 100 KiB (one chunk)")
            << "" << false << qsizetype(100 << 10) << false;
        for (const char *kind : {"tmpfs", "ext4", "fuse"}) {
            QTest::addRow("%s, 12 MiB, new name", kind) << kind << false << large << false;
            QTest::addRow("%s, 12 MiB, over an old file", kind) << kind << false << large << true;
            // Here the source lies on the volume too, which therefore holds both files at the end.
            QTest::addRow("%s, 12 MiB within the volume", kind) << kind << true << large << false;
        }
        QTest::newRow("tmpfs, 100 KiB (one chunk)")
            << "tmpfs" << false << qsizetype(100 << 10) << false;
        QTest::newRow("tmpfs, empty") << "tmpfs" << false << qsizetype(0) << false;
    }
    void copyInChunks() {
        QFETCH(QString, kind);
        QFETCH(bool, sourceOnDisk);
        QFETCH(qsizetype, size);
        QFETCH(bool, replace);
        Scratch disk(kind, at("disk"), 64);
        MOUNT_OR_SKIP(disk);
        // Elsewhere the temporary has a hidden name, and not the real one either.
        const bool unnamed = offersUnnamedFiles(at("disk"));
        const QString source = sourceOnDisk ? at("disk/source.bin") : at("source.bin");
        const QByteArray data = randomBytes(size, 3);
        // 0604 is not what a new file would get by default, so finding it on the copy shows that
        // the mode was carried over.
        QVERIFY(writeFile(source, data, 0604));
        const struct timespec times[2] = {{0, UTIME_OMIT}, {981172800, 5}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(source).constData(), times, 0) == 0);
        if (replace)
            QVERIFY(writeFile(at("disk/copy.bin"), "old"));
        // Taken with the source and any old file in place, so that the only entry a later snapshot
        // can add is the temporary.
        const auto before = snapshot(disk.backing());

        int calls = 0;
        // Called by copyFile() between chunks, while the target must still look as it did: "old"
        // when replacing, missing otherwise. A QCOMPARE that fails here returns from the lambda
        // only; the copy goes on, and the failure is picked up after it.
        auto progress = [&] {
            ++calls;
            QCOMPARE(readFile(at("disk/copy.bin")),
                     replace ? QByteArray("old") : QByteArray("<missing>"));
            const auto now = snapshot(disk.backing());
            QStringList added;
            for (const QString &name : now.keys()) {
                if (!before.contains(name))
                    added.append(name);
            }
            // With unnamed files the tree must not change at all during the copy. Otherwise
            // exactly one entry is allowed, with the prefix that marks it as a temporary.
            if (unnamed) {
                QCOMPARE(now, before);
            } else {
                QCOMPARE(added.size(), 1);
                QVERIFY2(added.constFirst().startsWith(QLatin1String("/.~mirufon-")),
                         qPrintable(added.constFirst()));
            }
        };
        // The parent is taken from the source path, so one call serves both the rows with the
        // source on the volume and those without.
        const fs::Directory from(fs::parentDir(source));
        const fs::Directory to(at("disk"));
        const fs::Stamp stamp = fs::stampOf(from, "source.bin");
        // copyFile() returns the stamp of what it read. It must equal the stamp taken beforehand,
        // since that is what a move later compares before it deletes the original.
        QCOMPARE(fs::copyFile(from, "source.bin", to, "copy.bin",
                              replace ? fs::Existing::Replace : fs::Existing::Fail,
                              fs::Flush::Later, progress),
                 stamp);
        // Needed because a failed check inside progress does not leave this function by itself.
        if (QTest::currentTestFailed())
            return;
        // Past 8 MiB the progress comes by the bytes, before that only as time passes.
        if (size > (8 << 20))
            QVERIFY(calls > 0);

        QCOMPARE(contentOf(readFile(at("disk/copy.bin"))), contentOf(data));
        struct stat st;
        QVERIFY(::stat(QFile::encodeName(at("disk/copy.bin")).constData(), &st) == 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0604));
        QCOMPARE(qint64(st.st_mtim.tv_sec), qint64(981172800));
        QCOMPARE(qint64(st.st_mtim.tv_nsec), qint64(5));
        // Starts from the earlier state and sets copy.bin, which also replaces the "old" entry
        // when there was one. A temporary that stayed behind would make the maps differ.
        auto expected = before;
        expected.insert(QStringLiteral("/copy.bin"), contentOf(data));
        QCOMPARE(snapshot(disk.backing()), expected);
    }

    // Over a slow share a file far smaller than a fast disk's chunks is still copied in
    // chunks with the caller's progress between them, so the windows go on painting.
    void slowShareCopyShowsProgress_data() {
        QTest::addColumn<bool>("toShare");
        QTest::newRow("to the share") << true;
        QTest::newRow("from the share") << false;
    }
    void slowShareCopyShowsProgress() {
        QFETCH(bool, toShare);
        Scratch share("fuse-slow", at("share"), 16);
        MOUNT_OR_SKIP(share);
        QVERIFY(QDir(root).mkpath("disk"));
        // 1 MiB lies far below the 8 MiB from which copyInChunks() relies on progress by the
        // bytes, so the calls counted here have to come from the time that passes.
        const QByteArray data = randomBytes(1 << 20, 13);
        // Written past the share, so that nothing of it is cached on its side.
        QVERIFY(writeFile((toShare ? at("disk") : share.backing()) + "/source.bin", data));
        const fs::Directory from(toShare ? at("disk") : at("share"));
        const fs::Directory to(toShare ? at("share") : at("disk"));
        int calls = 0;
        fs::copyFile(from, "source.bin", to, "copy.bin", fs::Existing::Fail, fs::Flush::Later,
                     [&] { ++calls; });
        QVERIFY2(calls > 0, "no progress during a copy of half a second");
        QCOMPARE(contentOf(readFile((toShare ? share.backing() : at("disk")) + "/copy.bin")),
                 contentOf(data));
    }

    // A source written to during its copy leaves no copy under any name: the copy is
    // neither what was stamped nor what the file is now. The source stays as it was written.
    void sourceChangedDuringCopyLeavesNoCopy() {
        QVERIFY(QDir(root).mkpath("disk"));
        // 20 MiB is enough to make sure that progress runs, and so that the append takes place
        // while the copy is under way.
        const QByteArray data = randomBytes(20 << 20, 11);
        QVERIFY(writeFile(at("disk/source.bin"), data));
        const fs::Directory dir(at("disk"));
        const fs::Stamp before = fs::stampOf(dir, "source.bin");
        bool appended = false;
        bool thrown = false;
        try {
            // The || stops at the first append that succeeds, although progress is called several
            // times; the content checked at the end has "more" exactly once.
            fs::copyFile(dir, "source.bin", dir, "copy.bin", fs::Existing::Fail, fs::Flush::Later,
                         [&] { appended = appended || appendTo(at("disk/source.bin"), "more"); });
        } catch (const fs::SourceChanged &) {
            thrown = true;
        }
        // Checked before thrown, so that a copy which never called progress is reported as that,
        // not as a change that was overlooked.
        QVERIFY(appended);
        QVERIFY(thrown);
        QVERIFY(!(fs::stampOf(dir, "source.bin") == before));
        QCOMPARE(filesSeenByQt(at("disk")), QStringList{"source.bin"});
        QCOMPARE(contentOf(readFile(at("disk/source.bin"))), contentOf(data + "more"));
    }

    // A run that is cancelled from its progress leaves the target as it was.
    void progressThatThrowsLeavesNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("replace");
        for (const char *kind : {"", "tmpfs", "ext4", "fuse"}) {
            const char *shown = *kind ? kind : "own directory";
            QTest::addRow("%s, new name", shown) << kind << false;
            QTest::addRow("%s, over an old file", shown) << kind << true;
        }
    }
    void progressThatThrowsLeavesNothing() {
        QFETCH(QString, kind);
        QFETCH(bool, replace);
        Scratch disk(kind, at("disk"), 64);
        MOUNT_OR_SKIP(disk);
        QVERIFY(writeFile(at("source.bin"), randomBytes(12 << 20, 5)));
        if (replace)
            QVERIFY(writeFile(at("disk/copy.bin"), "old"));
        const auto before = snapshot(disk.backing());
        // A type of the test's own that the layer cannot know: it has to pass through copyFile()
        // unchanged, and the temporary must be cleaned up on the way.
        struct Cancelled {};
        try {
            fs::copyFile(fs::Directory(root), "source.bin", fs::Directory(at("disk")), "copy.bin",
                         replace ? fs::Existing::Replace : fs::Existing::Fail, fs::Flush::Each,
                         [] { throw Cancelled(); });
            // Reached only if the copy ran to its end without calling progress; 12 MiB is large
            // enough for at least one call.
            QFAIL("not cancelled");
        } catch (const Cancelled &) {
        }
        QCOMPARE(snapshot(disk.backing()), before);
    }

    // Where the file system has unnamed files, not even a killed copy leaves anything behind.
    void killedCopyLeavesNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("replace");
        for (const char *kind : {"", "tmpfs", "ext4"}) {
            const char *shown = *kind ? kind : "own directory";
            QTest::addRow("%s, new name", shown) << kind << false;
            QTest::addRow("%s, over an old file", shown) << kind << true;
        }
    }
    void killedCopyLeavesNothing() {
        QFETCH(QString, kind);
        QFETCH(bool, replace);
        Scratch disk(kind, at("disk"), 64);
        MOUNT_OR_SKIP(disk);
        // SIGKILL cannot be caught, so no code of the child runs after it. Only a file that never
        // had a name disappears with its last descriptor.
        if (!offersUnnamedFiles(at("disk")))
            QSKIP("no unnamed files on this file system: a killed copy leaves its temporary");
        QVERIFY(writeFile(at("source.bin"), randomBytes(12 << 20, 9)));
        if (replace)
            QVERIFY(writeFile(at("disk/copy.bin"), "old"));
        const auto before = snapshot(disk.backing());

        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            try {
                // The child ends itself at its first progress call, in the middle of the 12 MiB.
                // Being the process that copies, it cannot be hit too early or too late, as it
                // could by a signal from the parent.
                fs::copyFile(fs::Directory(root), "source.bin", fs::Directory(at("disk")),
                             "copy.bin", replace ? fs::Existing::Replace : fs::Existing::Fail,
                             fs::Flush::Later, [] { ::raise(SIGKILL); });
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // If the child had exited normally, the copy would have been completed and the comparison
        // below would mean nothing.
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        QCOMPARE(snapshot(disk.backing()), before);
    }

    // A volume sync puts a local volume on its disk; through FUSE it reaches no disk, and each
    // file must be flushed on its own.
    void volumeSyncReaches_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("reaches");
        QTest::newRow("tmpfs") << QString("tmpfs") << true;
        QTest::newRow("ext4") << QString("ext4") << true;
        QTest::newRow("fuse") << QString("fuse") << false;
    }
    void volumeSyncReaches() {
        QFETCH(QString, kind);
        QFETCH(bool, reaches);
        const Workspace workspace(kind, root);
        MOUNT_OR_SKIP(workspace);
        // A false answer is how a caller learns that flushing once at the end is not enough, and
        // that Flush::Each is needed for the copies.
        QCOMPARE(fs::volumeSyncReaches(fs::Directory(workspace.dir())), reaches);
    }

    // A rename to another letter case of the name goes in two steps, through a hidden folder:
    // a program ended between them leaves the file to come back under its old name, at once on
    // SIGTERM, at the next listing after SIGKILL. The test runs itself under strace, which
    // sends the signal as the second step begins.
    void caseOnlyRenameEndedBetweenItsSteps_data() {
        QTest::addColumn<QString>("signal");
        QTest::newRow("SIGKILL") << "KILL";
        QTest::newRow("SIGTERM") << "TERM";
    }
    void caseOnlyRenameEndedBetweenItsSteps() {
        // The function has two parts: with the variable set it is the child under strace, which
        // does the rename and nothing else; without it, it is the test that starts that child.
        const QString childDir = qEnvironmentVariable("MIRUFON_CASE_RENAME_IN");
        if (!childDir.isEmpty()) {
            fs::leftovers::installSignalHandlers();
            const fs::Directory dir(childDir);
            // The names differ in letter case only and both lie in the same directory, which is
            // the case that takes two steps.
            fs::renameFileNoReplace(dir, "dsc0001.jpg", dir, "DSC0001.JPG");
            ::_exit(0);
        }
        QFETCH(QString, signal);
        const QString strace = mounts::findTool("strace");
        if (strace.isEmpty())
            QSKIP("strace is not installed");
        QVERIFY(writeFile(at("dsc0001.jpg"), "photo", 0644));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child gets the directory of this test, not the one its own init() makes, so that the
        // parent can look at the result.
        env.insert("MIRUFON_CASE_RENAME_IN", root);
        child.setProcessEnvironment(env);
        // strace counts the renameat2 calls of the child. The first, into the hidden folder, goes
        // through; in place of the second the call fails with EINTR and the signal is delivered.
        // Another such call earlier in the child would shift the moment. The trace itself goes to
        // /dev/null, and the child's output is merged and kept in the QProcess.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The second step not made: the signal comes in place of it.
        child.start(strace, {"-f", "-qq", "-o", "/dev/null", "-e", "trace=renameat2", "-e",
                             "inject=renameat2:error=EINTR:signal=" + signal + ":when=2",
                             QCoreApplication::applicationFilePath(),
                             "caseOnlyRenameEndedBetweenItsSteps"});
        QVERIFY(child.waitForFinished(60000));
        // strace ends as its child was ended: by the signal, between the steps.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        // Read through Qt, before any call to the layer: fs::listFiles() puts such files back, and
        // the state that the signal left would be gone.
        QStringList hidden;
        for (const QString &name :
             QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            hidden << name;
        // After SIGKILL the directory holds only the hidden folder with the photo in it, and the
        // first listing must bring the file back. After SIGTERM the handler has already done so,
        // and the old name is there before any listing.
        if (signal == "KILL") {
            QCOMPARE(hidden.size(), 1);
            QVERIFY2(hidden[0].startsWith(".~mirufon-old-"), qPrintable(hidden.join(' ')));
            QCOMPARE(fs::listFiles(root), QStringList{"dsc0001.jpg"});
        } else {
            QCOMPARE(hidden, QStringList{"dsc0001.jpg"});
        }
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"dsc0001.jpg"});
        QCOMPARE(readFile(at("dsc0001.jpg")), QByteArray("photo"));
    }

    // Memory cards and Windows disks are known by their type, through the kernel's drivers
    // and through FUSE; other volumes are not taken for them.
    void windowsFormattedVolumes_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<bool>("reaches"); // the volume sync
        QTest::newRow("tmpfs") << QString("tmpfs") << false << true;
        QTest::newRow("ext4") << QString("ext4") << false << true;
        QTest::newRow("fuse") << QString("fuse") << false << false;
        QTest::newRow("vfat") << QString("vfat") << true << true;
        QTest::newRow("exfat") << QString("exfat") << true << true;
        QTest::newRow("ntfs") << QString("ntfs") << true << true;
    }
    void windowsFormattedVolumes() {
        QFETCH(QString, kind);
        QFETCH(bool, windows);
        QFETCH(bool, reaches);
        Scratch volume(kind, at(kind), 64);
        MOUNT_OR_SKIP(volume);
        QVERIFY(QDir().mkpath(at(kind + "/DCIM")));
        // Asked about a folder inside the volume and not about its mount point, so the answer has
        // to come from the file system that holds the path.
        QCOMPARE(fs::takesWindowsNamesOnly(at(kind + "/DCIM")), windows);
        // FUSE drivers pass no volume sync on, whatever they serve.
        const bool fuse = QStorageInfo(at(kind)).fileSystemType().startsWith("fuse");
        // The ntfs row, for one, says that a sync reaches the disk. Mounted by a FUSE driver its
        // type starts with "fuse", and false is expected instead.
        QCOMPARE(fs::volumeSyncReaches(fs::Directory(at(kind))), reaches && !fuse);
        // A path that does not exist answers false, even on a volume that would otherwise answer
        // true.
        QVERIFY(!fs::takesWindowsNamesOnly(at(kind + "/missing")));
    }

    // Without /proc an unnamed file is named through AT_EMPTY_PATH, which kernels before 6.10
    // refuse to all but privileged callers; the copy is then written under a hidden name.
    void copyWithoutProc() {
        Scratch disk("tmpfs", at("disk"), 16);
        MOUNT_OR_SKIP(disk);
        const QByteArray data = randomBytes(100000, 17);
        QVERIFY(writeFile(at("disk/source.bin"), data, 0644));
        // The child works as another user, who must be able to create files in the disk directory;
        // root needs 0755 as well, because QTemporaryDir makes it accessible to its owner only.
        QVERIFY(::chmod(QFile::encodeName(at("disk")).constData(), 0777) == 0);
        QVERIFY(::chmod(QFile::encodeName(root).constData(), 0755) == 0);

        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // The mounts are made private first, or the unmount could spread to the parent's
        // namespace; MNT_DETACH lets /proc go even while it is in use. After setfsuid() the child
        // lacks the file capabilities that naming through AT_EMPTY_PATH asks for on those kernels,
        // so the copy must find its other way.
        if (child == 0) {
            // A mount namespace of its own, so that /proc goes for this process alone.
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::umount2("/proc", MNT_DETACH) != 0)
                ::_exit(2);
            ::setfsuid(65534);
            // The exit status carries the result to the parent: 0 for a copy, otherwise the code
            // of the error, with 1 in place of a code of 0, which would look like success.
            try {
                const fs::Directory dir(at("disk"));
                fs::copyFile(dir, "source.bin", dir, "copy.bin", fs::Existing::Fail,
                             fs::Flush::Later);
            } catch (const fs::Error &e) {
                ::_exit(e.code == 0 ? 1 : e.code);
            }
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        // 2 is used for a set-up that was refused. It is none of the codes these tests expect from
        // the layer, so a failed copy is not mistaken for a skip.
        if (WEXITSTATUS(status) == 2)
            QSKIP("cannot unmount /proc in a mount namespace of its own");
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(fs::listFiles(at("disk"), true), (QStringList{"copy.bin", "source.bin"}));
        QCOMPARE(contentOf(readFile(at("disk/copy.bin"))), contentOf(data));
    }

    // The directory that gets a copy is renamed or removed while the copy is written: opened
    // itself, or named below an open directory.
    void targetDirectoryChangedDuringCopy_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removed"); // else renamed
        QTest::addColumn<bool>("nameBelow");
        for (const char *kind : {"", "tmpfs", "ext4", "fuse"}) {
            const char *shown = *kind ? kind : "own directory";
            QTest::addRow("%s, target renamed", shown) << kind << false << false;
            QTest::addRow("%s, target removed", shown) << kind << true << false;
            QTest::addRow("%s, disk + target/copy.bin, target renamed", shown)
                << kind << false << true;
            QTest::addRow("%s, disk + target/copy.bin, target removed", shown)
                << kind << true << true;
        }
    }
    void targetDirectoryChangedDuringCopy() {
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        QFETCH(bool, nameBelow);
        Scratch disk(kind, at("disk"), 64);
        MOUNT_OR_SKIP(disk);
        const QByteArray data = randomBytes(12 << 20, 13);
        QVERIFY(writeFile(at("source.bin"), data));
        QVERIFY(QDir(root).mkpath("disk/target"));
        const QByteArray target = QFile::encodeName(at("disk/target"));
        // Used as the progress callback, so it runs in the middle of the copy and may run again. A
        // second time the directory is no longer there, and the call changes nothing; for that
        // reason its result is not looked at.
        auto change = [&] {
            if (removed)
                std::filesystem::remove_all(target.toStdString());
            else
                ::rename(target.constData(), QFile::encodeName(at("disk/renamed")).constData());
        };

        const int code = codeOf([&] {
            fs::copyFile(fs::Directory(root), "source.bin",
                         fs::Directory(nameBelow ? at("disk") : at("disk/target")),
                         nameBelow ? "target/copy.bin" : "copy.bin", fs::Existing::Fail,
                         fs::Flush::Later, change);
        });
        // When renamed, the copy must land in renamed/copy.bin even if it was asked for as
        // target/copy.bin. The directory therefore has to be held open from the start and not
        // looked up again at the end. When removed, the copy has nowhere to go, and the path is
        // reported as missing.
        QCOMPARE(code, removed ? 76 : 0);
        // Stays empty for the rows that remove the target: then nothing may be left on the volume,
        // neither the copy nor a temporary.
        QMap<QString, QByteArray> expected;
        if (!removed) {
            expected.insert(QStringLiteral("/renamed"), "<dir>");
            expected.insert(QStringLiteral("/renamed/copy.bin"), contentOf(data));
        }
        QCOMPARE(snapshot(disk.backing()), expected);
        QCOMPARE(contentOf(readFile(at("source.bin"))), contentOf(data));
    }

    // Byte strings, what decodeName must make of them, all of which must come back exactly.
    void names_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("ascii README.TXT") << QByteArray("README.TXT") << "README.TXT";
        QTest::newRow("utf-8 テスト.txt") << QByteArray("\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88.txt")
                                          << QStringLiteral("テスト.txt");
        // A character beyond U+FFFF becomes a surrogate pair, here D83D DE00, which the encoder
        // must join again into the four bytes.
        QTest::newRow("utf-8 4-byte U+1F600")
            << QByteArray("\xf0\x9f\x98\x80") << fromUnits({0xD83D, 0xDE00});
        // A byte that belongs to no valid UTF-8 sequence becomes the unit 0xDC00 plus the byte, so
        // 0x83 gives 0xDC83. The second bytes 65, 58 and 67 are plain ASCII and stay e, X and g.
        QTest::newRow("shift-jis 83 65 83 58 83 67 .TXT")
            << QByteArray("\x83\x65\x83\x58\x83\x67.TXT")
            << fromUnits({0xDC83, 'e', 0xDC83, 'X', 0xDC83, 'g', '.', 'T', 'X', 'T'});
        QTest::newRow("lone continuation 80") << QByteArray("A\x80") << fromUnits({'A', 0xDC80});
        // The third byte of the sequence is missing, so both bytes present are escaped one by one
        // and none is dropped.
        QTest::newRow("truncated e3 81 at end")
            << QByteArray("A\xe3\x81") << fromUnits({'A', 0xDCE3, 0xDC81});
        QTest::newRow("lead byte before ascii e3 41")
            << QByteArray("\xe3\x41") << fromUnits({0xDCE3, 'A'});
        // Decoded loosely these two bytes would be a slash, which would split the name, and
        // encoding it again would give one byte instead of two.
        QTest::newRow("overlong slash c0 af")
            << QByteArray("\xc0\xaf") << fromUnits({0xDCC0, 0xDCAF});
        QTest::newRow("overlong e0 80 af")
            << QByteArray("\xe0\x80\xaf") << fromUnits({0xDCE0, 0xDC80, 0xDCAF});
        QTest::newRow("encoded surrogate ed a0 80")
            << QByteArray("\xed\xa0\x80") << fromUnits({0xDCED, 0xDCA0, 0xDC80});
        // These bytes spell U+DC80, the very unit that marks an escaped byte 80. Were they
        // accepted, they would come back as that single byte and the name would reach another
        // file.
        QTest::newRow("encoded escape U+DC80 ed b2 80")
            << QByteArray("\xed\xb2\x80") << fromUnits({0xDCED, 0xDCB2, 0xDC80});
        // The sequence has the right form but stands for 0x110000, one past the last code point,
        // so all four bytes are escaped.
        QTest::newRow("past U+10FFFF f4 90 80 80")
            << QByteArray("\xf4\x90\x80\x80") << fromUnits({0xDCF4, 0xDC90, 0xDC80, 0xDC80});
        QTest::newRow("never valid f5 fe ff")
            << QByteArray("\xf5\xfe\xff") << fromUnits({0xDCF5, 0xDCFE, 0xDCFF});
        // U+1F480 is the pair D83D DC80, whose second half looks like the escape of byte 80. The
        // encoder must recognise the pair first and treat only the DC81 after it as an escape.
        QTest::newRow("U+1F480 then escape 81")
            << QByteArray("\xf0\x9f\x92\x80\x81") << fromUnits({0xD83D, 0xDC80, 0xDC81});
    }
    void names() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, decoded);
        // Both directions are checked against the table, so two mistakes that cancel each other
        // out in a round trip would still be seen.
        QCOMPARE(fs::decodeName(bytes), decoded);
        QCOMPARE(fs::encodeName(decoded), bytes);
    }

    void randomNamesRoundTrip() {
        // A fixed seed, so that each run tries the same names and a failure can be repeated.
        QRandomGenerator gen(20240601);
        for (int round = 0; round < 20000; ++round) {
            // 0 to 23 bytes, as the upper bound is not included, so empty names turn up as well.
            // The loop below fills in every byte.
            QByteArray bytes(gen.bounded(0, 24), Qt::Uninitialized);
            for (char &c : bytes) {
                // Mostly high bytes, so that valid and broken sequences both turn up often.
                const quint32 r = gen.bounded(0, 256);
                // A quarter of the bytes, r below 64 out of 256, are 0x20 to 0x7F and the rest
                // 0x80 to 0xFF. Control characters below 0x20 do not occur.
                c = char(r < 64 ? gen.bounded(0x20, 0x80) : gen.bounded(0x80, 0x100));
            }
            // The right side is built before it is appended, so the result is the random bytes,
            // the three characters, and the random bytes again. Broken sequences thus stand both
            // directly before and directly after valid text.
            if (round % 4 == 0) // whole valid characters mixed in
                bytes += QStringLiteral("名前\U0001F600").toUtf8() + bytes;
            const QString name = fs::decodeName(bytes);
            QCOMPARE(fs::encodeName(name), bytes);
            // Where nothing had to be escaped, the result is what a strict decoder gives.
            bool escaped = false;
            // A pair is stepped over before the range is tested, since the second half of a valid
            // one may lie between DC80 and DCFF, as in U+1F480, and would be counted as an escape.
            for (qsizetype i = 0; i < name.size(); ++i) {
                if (name[i].isHighSurrogate() && i + 1 < name.size() &&
                    name[i + 1].isLowSurrogate())
                    ++i;
                else if (name[i].unicode() >= 0xDC80 && name[i].unicode() <= 0xDCFF)
                    escaped = true;
            }
            if (!escaped) {
                // Stateless makes the decoder report a sequence cut off at the end as an error,
                // where it would otherwise wait for more input.
                QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
                const QString strict = utf8.decode(bytes);
                QVERIFY(!utf8.hasError());
                QCOMPARE(name, strict);
            }
        }
    }

    void displayName_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("utf-8 テスト.txt") << QByteArray("\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88.txt")
                                          << QStringLiteral("テスト.txt");
        // The bytes are not valid UTF-8, so for display the name is read as Shift-JIS. The name
        // used to reach the file is still the escaped one.
        QTest::newRow("shift-jis テスト.TXT")
            << QByteArray("\x83\x65\x83\x58\x83\x67.TXT") << QStringLiteral("テスト.TXT");
        QTest::newRow("shift-jis half-width ｱｲｳ.TXT")
            << QByteArray("\xb1\xb2\xb3.TXT") << QStringLiteral("ｱｲｳ.TXT");
        QTest::newRow("shift-jis 漢字 with ascii")
            << QByteArray("A\x8a\xbf\x8e\x9a_1.DOC") << QStringLiteral("A漢字_1.DOC");
        // A lead byte with nothing after it makes no character in either encoding and is shown as
        // the replacement character, while the letters before it stay readable.
        QTest::newRow("lone lead byte at end AB 83")
            << QByteArray("AB\x83") << QStringLiteral("AB\uFFFD");
        // The literal is split in two because a hex escape takes every hex digit that follows:
        // "\x80B" would be read as one number.
        QTest::newRow("80 is not shift-jis") << QByteArray("A\x80"
                                                           "B")
                                             << QStringLiteral("A\uFFFDB");
        // The valid part keeps its meaning although the name as a whole is not UTF-8; only the
        // stray ff is replaced.
        QTest::newRow("utf-8 U+1F600 then ff")
            << QByteArray("\xf0\x9f\x98\x80\xff") << QStringLiteral("\U0001F600\uFFFD");
        // A control character is shown as U+2400 plus its code, so a line feed, 0x0A, becomes
        // U+240A and cannot break a list row in two. DEL, 0x7F, lies outside that run and has a
        // picture of its own, U+2421.
        QTest::newRow("newline a<LF>b") << QByteArray("a\nb") << QStringLiteral("a\u240Ab");
        QTest::newRow("tab, escape, DEL")
            << QByteArray("\t\x1b\x7f") << QStringLiteral("\u2409\u241B\u2421");
        // The length of 2 keeps the NUL, at which the literal would otherwise end.
        QTest::newRow("U+0000 (never from the system)")
            << QByteArray("x\0", 2) << QStringLiteral("x\u2400");
        QTest::newRow("0x1f and space") << QByteArray("\x1f ") << QStringLiteral("\u241F ");
        QTest::newRow("shift-jis テ then CR LF")
            << QByteArray("\x83\x65\r\n") << QStringLiteral("テ\u240D\u240A");
        QTest::newRow("ff then tab") << QByteArray("\xff\t") << QStringLiteral("\uFFFD\u2409");
        // U+0085 and U+009F are valid UTF-8 but have no pictures, so they show as the replacement
        // character. The literal is split before the b, which would be read as part of the hex
        // escape.
        QTest::newRow("C1 controls a<U+0085>b<U+009F>") << QByteArray("a\xc2\x85"
                                                                      "b\xc2\x9f")
                                                        << QStringLiteral("a\uFFFDb\uFFFD");
    }
    void displayName() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        // Goes through decodeName() first, as a name from the disk does, so displayName() has to
        // work from the escaped units and not from the bytes.
        QCOMPARE(fs::displayName(fs::decodeName(bytes)), shown);
    }

    // A path is shown name by name, so that each is decoded on its own.
    void displayPath_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("/") << QByteArray("/") << QStringLiteral("/");
        QTest::newRow("/home/user/a.txt")
            << QByteArray("/home/user/a.txt") << QStringLiteral("/home/user/a.txt");
        QTest::newRow("/a/ (trailing slash)") << QByteArray("/a/") << QStringLiteral("/a/");
        QTest::newRow("//a (double slash)") << QByteArray("//a") << QStringLiteral("//a");
        QTest::newRow("shift-jis /ディレ/テスト.TXT")
            << QByteArray("/\x83\x66\x83\x42\x83\x8c/\x83\x65\x83\x58\x83\x67.TXT")
            << QStringLiteral("/ディレ/テスト.TXT");
        // As one string these bytes are not valid UTF-8 because of the last name, and reading the
        // whole as Shift-JIS would garble the first. Taken name by name, each is shown correctly.
        QTest::newRow("utf-8 /テスト/ and shift-jis テスト.TXT")
            << QByteArray("/\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88/\x83\x65\x83\x58\x83\x67.TXT")
            << QStringLiteral("/テスト/テスト.TXT");
        // The slash has to survive as the separator: an incomplete character at the end of one
        // name may not swallow it.
        QTest::newRow("lead byte before a slash /83/x")
            << QByteArray("/\x83/x") << QStringLiteral("/\uFFFD/x");
        QTest::newRow("relative sub/a<LF>b")
            << QByteArray("sub/a\nb") << QStringLiteral("sub/a\u240Ab");
    }
    void displayPath() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QCOMPARE(fs::displayPath(fs::decodeName(bytes)), shown);
    }

    // Control characters are shown as pictures; the names handed out still reach the files.
    void controlCharactersInNamesOnDisk() {
        // Each file holds its own name, so that after the rename below the content tells which one
        // was moved.
        for (const char *name : {"line1\nline2.txt", "tab\there", "bell\a"})
            QVERIFY(writeFile(at(name), name));
        const QStringList files = fs::listFiles(root);
        // The listing is sorted, which fixes the positions used below: files[1] is the name with
        // the line feed and files[2] the one with the tab.
        QCOMPARE(files, (QStringList{"bell\a", "line1\nline2.txt", "tab\there"}));
        QStringList shown;
        for (const QString &name : files)
            shown.append(fs::displayName(name));
        QCOMPARE(shown,
                 (QStringList{QStringLiteral("bell\u2407"), QStringLiteral("line1\u240Aline2.txt"),
                              QStringLiteral("tab\u2409here")}));
        // The path is built from the name as listed. The displayed form, with a picture in place
        // of the line feed, is another name and would lead to no file.
        fs::renameNoReplace(fs::joinPath(root, files[1]), at("renamed.txt"));
        QCOMPARE(readFile(at("renamed.txt")), QByteArray("line1\nline2.txt"));
        fs::removeFile(fs::joinPath(root, files[2]));
        QCOMPARE(fs::listFiles(root), (QStringList{"bell\a", "renamed.txt"}));
    }

    // A Shift-JIS name on disk is listed, reached, renamed, copied and deleted through the
    // names the layer hands out.
    void byteNamesOnDisk() {
        // The directory and the file are made with system calls on raw bytes, so that the layer
        // has no part in creating the names it is then asked to read.
        const QByteArray dirBytes = QFile::encodeName(root) + "/\x83\x66\x83\x42\x83\x8c"; // ディレ
        const QByteArray fileBytes = dirBytes + "/\x83\x65\x83\x58\x83\x67.TXT";
        QVERIFY(::mkdir(dirBytes.constData(), 0755) == 0);
        const int fd = ::open(fileBytes.constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "sjis", 4), ssize_t(4));
        ::close(fd);

        QCOMPARE(fs::listDirs(root), QStringList{bytesAsName("\x83\x66\x83\x42\x83\x8c")});
        const QString dir = fs::joinPath(root, fs::listDirs(root).constFirst());
        const QStringList files = fs::listFiles(dir);
        QCOMPARE(files, QStringList{bytesAsName("\x83\x65\x83\x58\x83\x67.TXT")});
        QCOMPARE(fs::displayName(files.constFirst()), QStringLiteral("テスト.TXT"));

        const QString file = fs::joinPath(dir, files.constFirst());
        QVERIFY(fs::exists(file));
        QVERIFY(fs::isNotDir(file));

        // The new name holds undecodable bytes as well, so the rename has to encode both names and
        // not just the one that came from a listing.
        const QString renamed = fs::joinPath(dir, bytesAsName("\x83\x65\x83\x58\x83\x67_2.TXT"));
        fs::renameNoReplace(file, renamed);
        struct stat st;
        // Looked up by raw bytes: a name that was stored in some re-encoded form would be missed
        // here, though the layer itself might still find it.
        QVERIFY(::lstat((dirBytes + "/\x83\x65\x83\x58\x83\x67_2.TXT").constData(), &st) == 0);
        QVERIFY(::lstat(fileBytes.constData(), &st) != 0);

        // The rename has freed the old name; with the default behaviour, which keeps existing
        // files, the copy would otherwise be refused with 58.
        fs::copyFile(renamed, file);
        QCOMPARE(readFile(file), QByteArray("sjis"));
        fs::removeFile(renamed);
        QCOMPARE(fs::listFiles(dir, true), QStringList{files.constFirst()});
    }

    void listing_data() { addKinds(); }
    void listing() {
        QFETCH(QString, kind);
        const Workspace workspace(kind, root);
        MOUNT_OR_SKIP(workspace);
        enter(workspace);
        QDir d(base);
        // Two pairs differ in case only, which shows both parts of the order: letters are compared
        // without case first, and a tie goes to the capital.
        for (const char *name : {"b.txt", "a.txt", "A.txt", "B.TXT", ".hidden", "c.txt"})
            QVERIFY(writeFile(at(name), "x"));
        QVERIFY(d.mkpath("Sub"));
        QVERIFY(d.mkpath("apple"));
        QVERIFY(d.mkpath(".hiddendir"));
        QVERIFY(::mkfifo(QFile::encodeName(at("pipe")).constData(), 0644) == 0);
        QVERIFY(makeLink("apple", at("linkdir")));
        QVERIFY(makeLink("c.txt", at("linkfile")));
        QVERIFY(makeLink("nowhere", at("dangling")));

        // A link to a directory counts as a directory, and dot names are left out. Sub comes last,
        // after linkdir, where a plain comparison of the bytes would put the capital first.
        QCOMPARE(fs::listDirs(base), (QStringList{"apple", "linkdir", "Sub"}));
        // What is not a directory is listed as a file, a FIFO and a dangling link included;
        // linkdir is missing because it went to the other list. Nothing here may open the FIFO, as
        // that would block.
        QCOMPARE(fs::listFiles(base), (QStringList{"A.txt", "a.txt", "B.TXT", "b.txt", "c.txt",
                                                   "dangling", "linkfile", "pipe"}));
        QCOMPARE(fs::listFiles(base, true),
                 (QStringList{".hidden", "A.txt", "a.txt", "B.TXT", "b.txt", "c.txt", "dangling",
                              "linkfile", "pipe"}));
        QCOMPARE(fs::listFiles(at("apple"), true), QStringList{});
    }

    // The order must be QString's case-insensitive order, ties broken case-sensitively, also
    // for long shared beginnings, letters beyond ASCII and undecodable bytes.
    void sortOrder() {
        QRandomGenerator gen(99);
        const QStringList parts{"a", "A",          "b", "B",  "z",  "_", "0", "9",
                                "ä", "Ä",          "ｱ", "ａ", "Ａ", "ß", "Σ", "σ",
                                "ς", "\U0001F600", ".", "-",  "~",  "é", "É"};
        QSet<QByteArray> made;
        for (int i = 0; i < 400; ++i) {
            // Shared beginnings up to, at and past eight units.
            QByteArray name = QList<QByteArray>{"", "PICTURE_", "PICTURE_0", "picture_0a"}[i % 4];
            // 1 to 11 parts of at most 4 bytes, after a beginning of up to 10 and before an ending
            // of 2, make at most 56 bytes, well within what a file name may have.
            const int length = gen.bounded(1, 12);
            for (int k = 0; k < length; ++k)
                name += parts.at(gen.bounded(parts.size())).toUtf8();
            if (i % 7 == 0)
                name += "\x83\x65";
            // Hidden names are not in a plain listing, and a repeated one would only write the
            // same file again. Skipping both keeps the set and the directory alike, at the price
            // of somewhat fewer than 400 names.
            if (name.startsWith('.') || made.contains(name))
                continue;
            made.insert(name);
            QVERIFY(writeFile(fs::joinPath(root, fs::decodeName(name)), "x"));
        }
        QStringList expected;
        for (const QByteArray &name : std::as_const(made))
            expected.append(fs::decodeName(name));
        // The rule spelled out in its plain form, as the reference for whatever way the layer
        // sorts. The second comparison makes the order complete, so that names equal but for case
        // have one fixed place.
        std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
            const int c = QString::compare(a, b, Qt::CaseInsensitive);
            return c != 0 ? c < 0 : a < b;
        });
        QCOMPARE(fs::listFiles(root), expected);
    }

    void entryTests_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<bool>("isNotDir");
        QTest::newRow("file") << "file" << true << false << true;
        QTest::newRow(".hidden file") << ".hidden" << true << false << true;
        QTest::newRow("directory") << "dir" << true << true << false;
        QTest::newRow("link to a directory") << "linkdir" << true << true << false;
        QTest::newRow("link to a file") << "linkfile" << true << false << true;
        // The entry itself counts, not what it points to, so a dangling link exists and is not a
        // directory.
        QTest::newRow("dangling link") << "dangling" << true << false << true;
        QTest::newRow("fifo") << "pipe" << true << false << true;
        // isNotDir() is not the opposite of isDir(): for a missing entry both are false, and a
        // caller cannot take one for the negation of the other.
        QTest::newRow("missing") << "missing" << false << false << false;
        QTest::newRow("file/below (not a directory)") << "file/below" << false << false << false;
    }
    void entryTests() {
        QFETCH(QString, name);
        QVERIFY(writeFile(at("file"), "x"));
        QVERIFY(writeFile(at(".hidden"), "x"));
        QVERIFY(QDir(root).mkpath("dir"));
        QVERIFY(makeLink("dir", at("linkdir")));
        QVERIFY(makeLink("file", at("linkfile")));
        QVERIFY(makeLink("nowhere", at("dangling")));
        QVERIFY(::mkfifo(QFile::encodeName(at("pipe")).constData(), 0644) == 0);

        QTEST(fs::exists(at(name)), "exists");
        QTEST(fs::isDir(at(name)), "isDir");
        QTEST(fs::isNotDir(at(name)), "isNotDir");
    }

    void paths_data() {
        // "." stands for the current directory, set to the test's directory.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("clean");
        QTest::addColumn<QString>("parent");
        // The root has no parent, which is answered with an empty string and not with "/" again,
        // so a walk upwards comes to an end.
        QTest::newRow("/") << "/"
                           << "/"
                           << "";
        QTest::newRow("/a") << "/a"
                            << "/a"
                            << "/";
        QTest::newRow("/a/b/") << "/a/b/"
                               << "/a/b"
                               << "/a";
        QTest::newRow("//a//b") << "//a//b"
                                << "/a/b"
                                << "/a";
        QTest::newRow("/a/./b/../c") << "/a/./b/../c"
                                     << "/a/c"
                                     << "/a";
        QTest::newRow("/..") << "/.."
                             << "/"
                             << "";
        // Above the root there is only the root, so leading ".." steps are dropped.
        QTest::newRow("/../../x") << "/../../x"
                                  << "/x"
                                  << "/";
        // A backslash is an ordinary character in a name here, so it neither separates nor gets
        // replaced.
        QTest::newRow("/a\\b (backslash is a name character)") << "/a\\b"
                                                               << "/a\\b"
                                                               << "/";
        QTest::newRow("relative x/y") << "x/y"
                                      << "./x/y"
                                      << "./x";
        QTest::newRow("relative ..") << ".."
                                     << "./.."
                                     << "./../..";
        // An empty path is taken as the current directory, and its parent is therefore the
        // directory above.
        QTest::newRow("empty") << ""
                               << "."
                               << "./..";
    }
    void paths() {
        QFETCH(QString, path);
        QFETCH(QString, clean);
        QFETCH(QString, parent);
        // Relative paths are resolved from the current directory, so it is set to a known place
        // first; cleanup() goes back.
        QVERIFY(::chdir(QFile::encodeName(root).constData()) == 0);
        // Turns the table's short form into a full path: "./x" becomes root + "/x" by dropping the
        // dot, and "./.." is cleaned to the directory above root. An empty string stays empty, as
        // it stands for no parent.
        auto resolve = [this](QString s) {
            if (s == QLatin1String(".") || s.startsWith(QLatin1String("./")))
                s = root + s.mid(1);
            return s.isEmpty() ? s : QDir::cleanPath(s);
        };
        QCOMPARE(fs::cleanPath(path), resolve(clean));
        QCOMPARE(fs::parentDir(path), resolve(parent));
    }

    void joinPath_data() {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("joined");
        QTest::newRow("/ + x") << "/"
                               << "x"
                               << "/x";
        QTest::newRow("/a + x") << "/a"
                                << "x"
                                << "/a/x";
        // A directory that ends in a slash gets no second one.
        QTest::newRow("/a/ + x") << "/a/"
                                 << "x"
                                 << "/a/x";
    }
    void joinPath() {
        QFETCH(QString, dir);
        QFETCH(QString, name);
        QTEST(fs::joinPath(dir, name), "joined");
    }

    void renameMoves_data() { addKinds(); }
    void renameMoves() {
        QFETCH(QString, kind);
        const Workspace workspace(kind, root);
        MOUNT_OR_SKIP(workspace);
        enter(workspace);
        QVERIFY(writeFile(at("a.txt"), "a"));
        QVERIFY(QDir(base).mkpath("dir/inner"));
        QVERIFY(makeLink("nowhere", at("dangling")));

        fs::renameNoReplace(at("a.txt"), at("dir/b.txt"));
        QCOMPARE(readFile(at("dir/b.txt")), QByteArray("a"));
        QVERIFY(!fs::exists(at("a.txt")));

        // The directory moves with all it holds, b.txt included, under its new name in a single
        // call.
        fs::renameNoReplace(at("dir"), at("moved"));
        QVERIFY(fs::isDir(at("moved/inner")));

        // The link itself moves; it is not followed.
        fs::renameNoReplace(at("dangling"), at("moved/dangling"));
        QVERIFY(fs::isNotDir(at("moved/dangling")));
        QVERIFY(!fs::exists(at("dangling")));
    }

    void existingTargetsAreKept_data() { addKinds(); }
    void existingTargetsAreKept() {
        QFETCH(QString, kind);
        const Workspace workspace(kind, root);
        MOUNT_OR_SKIP(workspace);
        enter(workspace);
        QVERIFY(writeFile(at("a.txt"), "a"));
        QVERIFY(writeFile(at("b.txt"), "b"));
        QVERIFY(makeLink("nowhere", at("dangling")));
        // The dangling link is the harder of the two: a check that follows links would find
        // nothing there and take the name for free.
        for (const char *target : {"b.txt", "dangling"}) {
            try {
                fs::renameNoReplace(at("a.txt"), at(target));
                QFAIL("renamed onto an existing entry");
            } catch (const fs::Error &e) {
                QCOMPARE(e.code, 58);
            }
            try {
                fs::copyFile(at("a.txt"), at(target));
                QFAIL("copied onto an existing entry");
            } catch (const fs::Error &e) {
                QCOMPARE(e.code, 58);
            }
        }
        // An empty directory is what a plain rename would replace.
        QVERIFY(QDir(base).mkpath("dir-a/inner"));
        QVERIFY(QDir(base).mkpath("dir-b"));
        QCOMPARE(codeOf([&] { fs::renameNoReplace(at("dir-a"), at("dir-b")); }), 58);
        QVERIFY(fs::isDir(at("dir-a/inner")));
        QCOMPARE(fs::listDirs(at("dir-b")), QStringList{});
        QCOMPARE(readFile(at("a.txt")), QByteArray("a"));
        QCOMPARE(readFile(at("b.txt")), QByteArray("b"));
        QVERIFY(fs::isNotDir(at("dangling")) && !fs::isDir(at("dangling")));
        // No file called "nowhere" has appeared either, which is what a copy written through the
        // dangling link would have made. With hidden names listed too, a leftover temporary would
        // also show.
        QCOMPARE(fs::listFiles(base, true), (QStringList{"a.txt", "b.txt", "dangling"}));
    }

    void copyFile_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("flushEach");
        QTest::addColumn<bool>("viaLink");
        QTest::newRow("new name, flush each") << "copy.bin" << false << true << false;
        QTest::newRow("over a writable file, flush later") << "old.bin" << true << false << false;
        QTest::newRow("from a link to the file") << "copy.bin" << false << true << true;
        // The "disk/" at the front is what makes the test mount a volume there before it copies.
        QTest::newRow("onto another volume") << "disk/copy.bin" << false << true << false;
    }
    void copyFile() {
        QFETCH(QString, target);
        QFETCH(bool, replace);
        QFETCH(bool, flushEach);
        QFETCH(bool, viaLink);
        std::unique_ptr<Mount> disk;
        if (target.startsWith(QLatin1String("disk/"))) {
            disk = std::make_unique<Mount>(at("disk"), "size=16m");
            MOUNT_OR_SKIP(*disk);
        }
        // Larger than one buffer, with a size that is no multiple of it.
        const QByteArray data = randomBytes(3 * (1 << 20) + 12345, 42);
        QVERIFY(writeFile(at("source.bin"), data, 0640));
        // Here both times are set, and the modification time has a part below the second that must
        // reach the copy in full.
        const struct timespec times[2] = {{1000000000, 0}, {981172800, 123456789}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(at("source.bin")).constData(), times, 0) ==
                0);
        QVERIFY(writeFile(at("old.bin"), "old", 0666));
        QVERIFY(makeLink("source.bin", at("link")));

        fs::copyFile(at(viaLink ? "link" : "source.bin"), at(target),
                     replace ? fs::Existing::Replace : fs::Existing::Fail,
                     flushEach ? fs::Flush::Each : fs::Flush::Later);
        // With the flush left for later, the caller syncs the volume once after its copies, so the
        // test completes the same sequence.
        if (!flushEach)
            fs::syncVolume(fs::Directory(fs::parentDir(at(target))));

        QCOMPARE(readFile(at(target)), data);
        struct stat st;
        // lstat() and S_ISREG make sure that the copy is a regular file, also in the row where the
        // source was given as a link.
        QVERIFY(::lstat(QFile::encodeName(at(target)).constData(), &st) == 0);
        QVERIFY(S_ISREG(st.st_mode));
        // The source's mode wins even over an existing target: old.bin had 0666 and must end up
        // with 0640.
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        QCOMPARE(qint64(st.st_mtim.tv_sec), qint64(981172800));
        QCOMPARE(qint64(st.st_mtim.tv_nsec), qint64(123456789));
        const QString dir = fs::parentDir(at(target));
        for (const QString &name : filesSeenByQt(dir))
            QVERIFY2(!name.startsWith(QLatin1String(".~")), qPrintable(name));
        QCOMPARE(readFile(at("source.bin")), data);
    }

    void removeFile_data() {
        QTest::addColumn<QString>("name");
        // Without "dangling", which is taken out of the listing below and checked on its own in
        // the rows that should keep it.
        QTest::addColumn<QStringList>("left");
        QTest::newRow("regular file")
            << "plain.txt" << QStringList{"link-to-readonly", "readonly.txt"};
        QTest::newRow("dangling link")
            << "dangling" << QStringList{"link-to-readonly", "plain.txt", "readonly.txt"};
        QTest::newRow("link to a read-only file (the link goes)")
            << "link-to-readonly" << QStringList{"plain.txt", "readonly.txt"};
    }
    void removeFile() {
        QFETCH(QString, name);
        QVERIFY(writeFile(at("plain.txt"), "x"));
        QVERIFY(writeFile(at("readonly.txt"), "x", 0444));
        QVERIFY(makeLink("nowhere", at("dangling")));
        QVERIFY(makeLink("readonly.txt", at("link-to-readonly")));
        fs::removeFile(at(name));
        QStringList left = fs::listFiles(root);
        left.removeAll(QStringLiteral("dangling"));
        if (name != QLatin1String("dangling"))
            QVERIFY(fs::exists(at("dangling")));
        QTEST(left, "left");
    }

    void volumes() {
        // The root comes first in the list, and the system's own mounts are not offered as drives.
        const QList<fs::Volume> before = fs::volumes();
        QVERIFY(!before.isEmpty());
        QCOMPARE(before.constFirst().root, QStringLiteral("/"));
        for (const fs::Volume &v : before) {
            for (const char *system : {"/proc", "/sys", "/dev", "/run"})
                QVERIFY2(!v.root.startsWith(QLatin1String(system)), qPrintable(v.root));
        }

        Mount disk(at("disk"), "size=1m");
        MOUNT_OR_SKIP(disk);
        const QString mount = at("disk");
        QVERIFY(fs::volumes().contains(fs::Volume{mount, {}}));
        QVERIFY(QDir(root).mkpath("disk/sub"));
        QVERIFY(writeFile(at("disk/a.txt"), "a"));
        QVERIFY(writeFile(at("outside.txt"), "o"));
        QVERIFY(makeLink("disk/sub", at("into-disk")));

        QCOMPARE(fs::volumeOf(at("disk/a.txt")).root, mount);
        // The path need not exist: the nearest directory that does decides, here the mount itself,
        // as "missing" is not there either.
        QCOMPARE(fs::volumeOf(at("disk/missing/deeper.txt")).root, mount);
        // The link is followed, so the volume is the one that would hold the file and not the one
        // the link lies on.
        QCOMPARE(fs::volumeOf(at("into-disk/missing.txt")).root, mount);
        QCOMPARE(fs::volumeOf(at("disk")).root, mount);
        QVERIFY(fs::volumeOf(root).root != mount);
        QVERIFY(QDir(root).mkpath("disk-not"));
        QVERIFY(fs::volumeOf(at("disk-not/x")).root != mount); // a name that merely starts alike

        QVERIFY(fs::sameVolume(at("disk/a.txt"), at("disk/sub/new.txt")));
        QVERIFY(fs::sameVolume(at("outside.txt"), at("new.txt")));
        QVERIFY(!fs::sameVolume(at("disk/a.txt"), at("outside.txt")));
        QVERIFY(!fs::sameVolume(at("into-disk"), root));

        const fs::Volume diskVolume = fs::volumeOf(mount);
        // The process is not on that volume yet, so its root is given. Once the current directory
        // lies on it, that directory is the answer.
        QCOMPARE(fs::currentDirOn(diskVolume), mount);
        QVERIFY(::chdir(QFile::encodeName(at("disk/sub")).constData()) == 0);
        QCOMPARE(fs::currentDirOn(diskVolume), at("disk/sub"));
        QCOMPARE(fs::currentDirOn(fs::volumeOf(root)), fs::volumeOf(root).root);
        // The process leaves the volume again, because a file system that holds someone's current
        // directory is busy and could not be unmounted at the end.
        QVERIFY(::chdir("/") == 0);

        // The layer refuses to rename between volumes and does not copy instead, so both sides
        // must be as before.
        try {
            fs::renameNoReplace(at("outside.txt"), at("disk/outside.txt"));
            QFAIL("renamed across volumes");
        } catch (const fs::Error &e) {
            QCOMPARE(e.code, 74);
        }
        QCOMPARE(readFile(at("outside.txt")), QByteArray("o"));
        QVERIFY(!fs::exists(at("disk/outside.txt")));
    }

    // A path's volume is the mount that really holds it, also one the drive list leaves out,
    // whatever bytes its mount point holds; sameVolume() says what a rename then does.
    void volumeOfMounts_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("under"); // "" for the test's directory
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("tmpfs at disk") << "tmpfs"
                                       << "" << QByteArray("disk");
        QTest::newRow("ext4 at disk") << "ext4"
                                      << "" << QByteArray("disk");
        QTest::newRow("fuse at disk") << "fuse"
                                      << "" << QByteArray("disk");
        QTest::newRow("tmpfs at 'disk one' (space)") << "tmpfs"
                                                     << "" << QByteArray("disk one");
        // The kernel's mount tables write a space, tab, line feed or backslash in a path as an
        // octal escape, a tab as \011. The path found there has to be unescaped before it can
        // match.
        QTest::newRow("tmpfs at a<tab>b") << "tmpfs"
                                          << "" << QByteArray("a\tb");
        QTest::newRow("tmpfs at a<newline>b") << "tmpfs"
                                              << "" << QByteArray("a\nb");
        QTest::newRow("tmpfs at a\\b (backslash)") << "tmpfs"
                                                   << "" << QByteArray("a\\b");
        // Here the backslash and digits are part of the name. The table shows a\134040b, which
        // unescaped once gives the name back; unescaped a second time it would become "a b".
        QTest::newRow("tmpfs at a\\040b (an escape spelled out)") << "tmpfs"
                                                                  << "" << QByteArray("a\\040b");
        QTest::newRow("tmpfs at shift-jis 83 66 83 42 83 58 83 4e")
            << "tmpfs"
            << "" << QByteArray("\x83\x66\x83\x42\x83\x58\x83\x4e");
        // volumes() lists nothing below /dev or /run, so a search through that list alone would
        // miss this mount.
        QTest::newRow("tmpfs under /dev/shm") << "tmpfs"
                                              << "/dev/shm" << QByteArray("disk");
        QTest::newRow("tmpfs under /run") << "tmpfs"
                                          << "/run" << QByteArray("disk");
    }
    void volumeOfMounts() {
        QFETCH(QString, kind);
        QFETCH(QString, under);
        QFETCH(QByteArray, name);
        QString parent = root;
        // Declared before the mount below, so it is destroyed after it, and the directory is
        // deleted only once nothing is mounted inside.
        std::shared_ptr<void> removeParent;
        if (!under.isEmpty()) {
            if (::geteuid() != 0)
                QSKIP("mounting a file system needs root");
            // mkdtemp() replaces the X characters in this array itself, so made holds the real
            // name afterwards; the guard keeps a copy of it.
            QByteArray made = QFile::encodeName(under) + "/tst_fs-XXXXXX";
            if (!::mkdtemp(made.data()))
                QSKIP(qPrintable(under + QStringLiteral(": ") +
                                 QString::fromLocal8Bit(std::strerror(errno))));
            parent = QFile::decodeName(made);
            removeParent = std::shared_ptr<void>(nullptr, [made](void *) {
                std::error_code ignored;
                std::filesystem::remove_all(made.toStdString(), ignored);
            });
        }
        const QString mount = fs::joinPath(parent, fs::decodeName(name));
        Scratch disk(kind, mount, 16);
        MOUNT_OR_SKIP(disk);
        QVERIFY(::mkdir(fs::encodeName(mount + "/sub").constData(), 0755) == 0);
        QVERIFY(writeFile(mount + "/a.txt", "a"));
        QVERIFY(writeFile(parent + "/outside.txt", "o"));

        QCOMPARE(fs::volumeOf(mount).root, mount);
        QCOMPARE(fs::volumeOf(mount + "/a.txt").root, mount);
        QCOMPARE(fs::volumeOf(mount + "/sub/missing/deeper.txt").root, mount);
        QVERIFY(fs::volumeOf(parent).root != mount);
        QVERIFY(fs::sameVolume(mount + "/a.txt", mount + "/sub/new.txt"));
        QVERIFY(!fs::sameVolume(mount + "/a.txt", parent + "/outside.txt"));
        // Refused with 74, which leaves the file where it is for the rename within the volume that
        // follows. sameVolume() has foretold both results.
        QCOMPARE(codeOf([&] { fs::renameNoReplace(mount + "/a.txt", parent + "/a.txt"); }), 74);
        fs::renameNoReplace(mount + "/a.txt", mount + "/sub/a.txt");
        QCOMPARE(readFile(mount + "/sub/a.txt"), QByteArray("a"));
    }

    // The system's own tmpfs mounts are volumes of their own, though not drives.
    void volumeOfSystemMounts_data() {
        QTest::addColumn<QString>("dir");
        QTest::newRow("/dev/shm") << "/dev/shm";
        QTest::newRow("/run") << "/run";
    }
    void volumeOfSystemMounts() {
        QFETCH(QString, dir);
        struct stat st, parent;
        const QByteArray bytes = QFile::encodeName(dir);
        // A directory is taken for a mount point when its device differs from that of its parent.
        // Where /run or /dev/shm is a plain directory the checks would not apply.
        if (::stat(bytes.constData(), &st) != 0 ||
            ::stat((bytes + "/..").constData(), &parent) != 0 || st.st_dev == parent.st_dev)
            QSKIP("not a mount point here");
        // Tried with a file that does not exist, so nothing has to be written into a system
        // directory.
        QCOMPARE(fs::volumeOf(dir + "/missing.txt").root, dir);
        QCOMPARE(fs::volumeOf(dir).root, dir);
        QVERIFY(!fs::sameVolume(dir, "/"));
    }

    // A bind mount is another mount of the same device: no rename crosses it.
    void bindMountIsAnotherVolume() {
        QVERIFY(QDir(root).mkpath("dir"));
        QVERIFY(writeFile(at("dir/a.txt"), "a"));
        BindMount bound(at("dir"), at("bound"));
        MOUNT_OR_SKIP(bound);
        QCOMPARE(fs::volumeOf(at("bound/a.txt")).root, at("bound"));
        QVERIFY(fs::sameVolume(at("bound/a.txt"), at("bound/new.txt")));
        // Both paths lead to one device, so equal device numbers are not enough to call them one
        // volume; the mount has to be compared.
        QVERIFY(!fs::sameVolume(at("dir/a.txt"), at("bound/new.txt")));
        QCOMPARE(codeOf([&] { fs::renameNoReplace(at("dir/a.txt"), at("bound/b.txt")); }), 74);
        // The bind mount shows the directory itself, so the single a.txt tells both that the
        // source is still there and that no b.txt was made.
        QCOMPARE(fs::listFiles(at("bound")), QStringList{"a.txt"});
    }
};

QTEST_GUILESS_MAIN(TestFs)
#include "tst_fs.moc"
