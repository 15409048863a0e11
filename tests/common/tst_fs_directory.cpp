// Open directories: renames that never replace, removal and its refusals, stamps.

#include "support/fsfixture.h"

// Runs the file calls against real files, links, directories and mounts, and compares their
// outcome with plain system calls, with numeric error codes or with a snapshot of the tree. Most
// tests build a small tree, open fs::Directory objects on it, change the tree behind their backs
// and then call through the objects still open. Data-driven tests take their rows from the
// matching _data slot, where a code of 0 stands for success. Where a Workspace is used, its mount
// is checked first, then enter() makes at() and base name places inside it, and only then are
// files made.
class TestFsDirectory : public QObject, FsFixture {
    Q_OBJECT

private slots:
    // Qt Test calls init before and cleanup after every data row, so a row cannot lean on what
    // another one left behind.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // Stamps follow links, as a copy reads through them.
    void stampOf_data() {
        QTest::addColumn<QString>("name");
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
        // Following this link ends at a name that does not exist, so the answer is 53, the same as
        // for an entry that is missing itself.
        QTest::newRow("dangling link") << "dangling"
                                       << "" << 53;
        QTest::newRow("missing") << "missing"
                                 << "" << 53;
        // Here the directory on the way is what fails, and that is told apart from a missing last
        // name: 76 instead of 53. The next row gets the same code because its parent exists but is
        // a regular file.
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
        // The first element is the access time, left alone by UTIME_OMIT; the second is the
        // modification time. Its odd nanoseconds show whether a stamp keeps the full resolution:
        // 981172800 s and 123456789 ns must come back as 981172800123456789.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {981172800, 123456789}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(at("file")).constData(), times, 0) == 0);
        const fs::Directory dir(root);

        // Failing rows end here, because there is no stamp to compare and target is empty for
        // them.
        if (code != 0) {
            QCOMPARE(codeOf([&] { fs::stampOf(dir, name); }), code);
            return;
        }
        const fs::Stamp stamp = fs::stampOf(dir, name);
        struct stat st;
        // A separate stat of the target gives the expected values. For the row "linkfile" it reads
        // "file", so a stamp taken from the link itself would show another inode and fail.
        QVERIFY(::stat(QFile::encodeName(at(target)).constData(), &st) == 0);
        QCOMPARE(stamp.dev, quint64(st.st_dev));
        QCOMPARE(stamp.ino, quint64(st.st_ino));
        QCOMPARE(stamp.size, qint64(st.st_size));
        // The seconds are widened to 64 bits before the multiplication, so the product does not
        // overflow where time_t is narrower.
        QCOMPARE(stamp.ctimeNs, qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec);
        QCOMPARE(stamp.isDir, target == QLatin1String("dir"));
        // Only the file has a size and modification time fixed by the set-up: its text is 12
        // characters long. Those of a directory depend on the file system.
        if (!stamp.isDir) {
            QCOMPARE(stamp.size, qint64(12));
            QCOMPARE(stamp.mtimeNs, qint64(981172800123456789));
        }
        // Nothing touches the entry between the two readings, so the stamps must be equal as whole
        // values. This also covers the comparison operator.
        QCOMPARE(fs::stampOf(dir, name), stamp);
    }

    // A move judges an original before its copy is made as the deletion then treats it: the
    // entry as itself, then its directory, also where the directory or the whole volume refuses
    // changes.
    void removal_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::newRow("plain.txt") << ""
                                   << "plain.txt" << 0;
        // Unlinking needs write permission on the directory, not on the file, so the system alone
        // would let this file go. The refusal has to come from the fs calls looking at the file's
        // mode.
        QTest::newRow("readonly.txt (0444)") << ""
                                             << "readonly.txt" << 75;
        QTest::newRow("sub (a directory)") << ""
                                           << "sub" << 75;
        QTest::newRow("missing.txt") << ""
                                     << "missing.txt" << 53;
        QTest::newRow("nodir/plain.txt") << ""
                                         << "nodir/plain.txt" << 76;
        QTest::newRow("dangling link") << ""
                                       << "dangling" << 0;
        // The entry itself is judged, not what it points to. Following the link would find mode
        // 0444 and refuse with 75.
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
    void removal() {
        QFETCH(QString, where);
        QFETCH(QString, name);
        QFETCH(int, code);
        // The special places lie below root too, so the snapshots of root further down cover them
        // as well.
        const QString place = where.isEmpty() ? root : at("place");
        // Makes the same entries in whichever directory a branch prepares. It has to run while
        // that directory still accepts changes: before the remount, the flag or the chmod.
        auto fill = [](const QString &dir) {
            return writeFile(fs::joinPath(dir, "plain.txt"), "x") &&
                   writeFile(fs::joinPath(dir, "readonly.txt"), "x", 0444) &&
                   QDir(dir).mkpath("sub") && makeLink("nowhere", fs::joinPath(dir, "dangling")) &&
                   makeLink("readonly.txt", fs::joinPath(dir, "link-to-readonly"));
        };

        // The order of these four matters, since locals are destroyed in reverse. The change of
        // user goes first, then restore runs its deleter, and the mounts go last. The Directory
        // opened further down is destroyed before all of them, so its descriptor does not keep a
        // mount busy.
        std::unique_ptr<Mount> tmpfs;
        std::unique_ptr<BindMount> bind;
        std::shared_ptr<void> restore; // the tree must be removable again afterwards
        std::unique_ptr<ActingAs> nobody;
        if (where == QLatin1String("read-only tmpfs")) {
            tmpfs = std::make_unique<Mount>(place, "size=1m");
            MOUNT_OR_SKIP(*tmpfs);
            QVERIFY(fill(place));
            QVERIFY(tmpfs->remountReadOnly());
        } else if (where == QLatin1String("read-only bind mount")) {
            // The entries are made in the directory behind the mount, because the view at place is
            // read-only from the start.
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
            // The flags are read first and written back with one bit added, so the others survive.
            // The comma expression lets the second ioctl decide the result, and it is not reached
            // when the first one fails.
            const bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                             (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
            // Saved at once, as the close in the failing branch may overwrite errno before the
            // skip message uses it.
            const int err = errno;
            if (set) {
                // A shared_ptr built from nullptr with a deleter still runs that deleter, so this
                // serves as a scope guard, also when a QVERIFY returns early. It takes over the
                // descriptor, which has to stay open until the flag is cleared; with the flag set,
                // nothing in the directory could be deleted.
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
            // Mode 0555 keeps the directory readable and searchable, so names in it still resolve
            // and only changing it is refused.
            QVERIFY(::chmod(placeBytes.constData(), 0555) == 0);
            restore = std::shared_ptr<void>(
                nullptr, [placeBytes](void *) { ::chmod(placeBytes.constData(), 0755); });
            // Searchable by the other user, who is who root acts as here.
            QVERIFY(::chmod(QFile::encodeName(root).constData(), 0755) == 0);
            // Root is not bound by permission bits, so the mode takes effect only under another
            // user. The switch comes last, since making the files and changing the modes needs the
            // rights held before.
            nobody = std::make_unique<ActingAs>(65534);
        } else {
            QVERIFY(fill(place));
        }
        // Taken once the set-up is complete, so that any difference found later comes from the
        // judging or the deletion.
        const auto before = snapshot(root);

        const fs::Directory dir(place);
        fs::Stamp own;
        // Each step runs only if the one before gave 0, so the first refusal stands. For
        // readonly.txt the stamp is read and removableAs gives 75; for plain.txt on a read-only
        // volume the file passes and removableIn gives the 75.
        int judged = codeOf([&] { fs::linkStampOf(dir, name, own); });
        if (judged == 0)
            judged = fs::removableAs(own);
        if (judged == 0)
            judged = fs::removableIn(dir);
        // The judgement must match the expected code without having touched the tree. The deletion
        // then has to give that same code, which is what makes the judgement usable in advance.
        QCOMPARE(judged, code);
        QCOMPARE(snapshot(root), before);
        QCOMPARE(codeOf([&] { fs::removeFile(dir, name); }), code);
        if (code != 0) {
            // The path form is tried only for refused rows; in the others the entry is already
            // gone by now.
            QCOMPARE(codeOf([&] { fs::removeFile(fs::joinPath(place, name)); }), code);
            QCOMPARE(snapshot(root), before);
        } else {
            QVERIFY(!fs::exists(fs::joinPath(place, name)));
        }
    }

    // One directory whatever its spelling; another is another.
    void directoryIsSameAs() {
        QVERIFY(QDir(root).mkpath("a/inner"));
        QVERIFY(QDir(root).mkpath("b"));
        QVERIFY(makeLink("a", at("link-to-a")));
        const fs::Directory a(at("a"));
        QVERIFY(a.isSameAs(fs::Directory(at("a"))));
        QVERIFY(a.isSameAs(fs::Directory(at("link-to-a"))));
        // The spelling passes through a child and back, so comparing path strings would call these
        // two different.
        QVERIFY(a.isSameAs(fs::Directory(at("a/inner/.."))));
        QVERIFY(!a.isSameAs(fs::Directory(at("b"))));
        QVERIFY(!a.isSameAs(fs::Directory(at("a/inner"))));
        QVERIFY(!a.isSameAs(fs::Directory(root)));

        // Renamed since it was opened, it is still the same.
        QVERIFY(::rename(QFile::encodeName(at("a")).constData(),
                         QFile::encodeName(at("a2")).constData()) == 0);
        // The object holds the directory open, and a rename keeps its inode, so the old object
        // matches one opened under the new name.
        QVERIFY(a.isSameAs(fs::Directory(at("a2"))));

        // A bind mount shows the same device and inode numbers under a second path, so the
        // directory counts as the same there too, while its child stays a different one.
        BindMount bound(at("a2"), at("bound"));
        MOUNT_OR_SKIP(bound);
        QVERIFY(a.isSameAs(fs::Directory(at("bound"))));
        QVERIFY(!fs::Directory(at("bound/inner")).isSameAs(a));
    }

    // An open directory tells that it holds no directory where its volume counts them in its
    // link count: one made in it or moved into it shows at once, and none again once it is
    // gone. Elsewhere it never says so.
    void holdsNoDirectory_data() {
        QTest::addColumn<QString>("kind");
        // Whether the volume keeps a directory's link count at 2 plus one for each subdirectory.
        // Where it is false the answer must stay false throughout, even while no directory is
        // there.
        QTest::addColumn<bool>("tells");
        QTest::newRow("tmpfs") << QStringLiteral("tmpfs") << true;
        QTest::newRow("ext4") << QStringLiteral("ext4") << true;
        QTest::newRow("fuse") << QStringLiteral("fuse") << false;
        QTest::newRow("vfat") << QStringLiteral("vfat") << false;
    }
    void holdsNoDirectory() {
        QFETCH(QString, kind);
        QFETCH(bool, tells);
        const Workspace workspace(kind, root);
        MOUNT_OR_SKIP(workspace);
        enter(workspace);
        QVERIFY(QDir().mkpath(at("dir")));
        QVERIFY(QDir().mkpath(at("elsewhere/moved")));
        QVERIFY(writeFile(at("dir/a.txt"), "a"));
        const fs::Directory dir(at("dir"));
        // With just a file inside, the link count is 2. Making a directory raises it to 3, and
        // removing that brings it back to 2. The object is opened once, so each call has to read
        // the current count.
        QCOMPARE(dir.holdsNoDirectory(), tells);
        QVERIFY(QDir().mkdir(at("dir/made")));
        QVERIFY(!dir.holdsNoDirectory());
        QVERIFY(QDir().rmdir(at("dir/made")));
        QCOMPARE(dir.holdsNoDirectory(), tells);
        // In place of the file, as another program would swap it.
        QVERIFY(QFile::remove(at("dir/a.txt")));
        // The directory takes over the file's name, so the number of entries and their names are
        // as before. Only the link count, now 3, gives the change away.
        QVERIFY(QDir().rename(at("elsewhere/moved"), at("dir/a.txt")));
        QVERIFY(!dir.holdsNoDirectory());
    }

    // An open directory tells that it holds nothing at all where its volume counts directories:
    // not once a file, a link or a directory is in it, and again once they are gone; the reading
    // leaves its own position as it was. Elsewhere it never says so.
    void holdsNothing_data() { holdsNoDirectory_data(); }
    void holdsNothing() {
        QFETCH(QString, kind);
        QFETCH(bool, tells);
        const Workspace workspace(kind, root);
        MOUNT_OR_SKIP(workspace);
        enter(workspace);
        QVERIFY(QDir().mkpath(at("dir")));
        const fs::Directory dir(at("dir"));
        QCOMPARE(dir.holdsNothing(), tells);
        QVERIFY(writeFile(at("dir/a.txt"), "a"));
        QVERIFY(!dir.holdsNothing());
        // The descriptor is shared with whoever else reads through it. Had the check listed the
        // entries on it directly, the offset would have moved away from 0.
        QCOMPARE(::lseek(dir.fd(), 0, SEEK_CUR), off_t(0));
        QVERIFY(QFile::remove(at("dir/a.txt")));
        QCOMPARE(dir.holdsNothing(), tells);
        // vfat has no symbolic links, so this step is left out there.
        if (kind != QLatin1String("vfat")) {
            // The file a.txt was removed just above, so the link dangles; it must count as an
            // entry all the same.
            QVERIFY(QFile::link("a.txt", at("dir/link")));
            QVERIFY(!dir.holdsNothing());
            QVERIFY(QFile::remove(at("dir/link")));
        }
        QVERIFY(QDir().mkdir(at("dir/made")));
        QVERIFY(!dir.holdsNothing());
        QVERIFY(QDir().rmdir(at("dir/made")));
        QCOMPARE(dir.holdsNothing(), tells);
    }

    // Names relative to open directories reach the directories opened, wherever they have
    // been moved since; a directory removed since reaches nothing.
    void renameInOpenDirectories() {
        QVERIFY(QDir(root).mkpath("from"));
        QVERIFY(QDir(root).mkpath("to"));
        QVERIFY(QDir(root).mkpath("gone"));
        QVERIFY(writeFile(at("from/a.txt"), "a"));
        QVERIFY(writeFile(at("to/taken.txt"), "taken"));
        const fs::Directory from(at("from"));
        const fs::Directory to(at("to"));
        const fs::Directory gone(at("gone"));

        fs::renameNoReplace(from, "a.txt", to, "b.txt");
        QCOMPARE(readFile(at("to/b.txt")), QByteArray("a"));
        QVERIFY(!fs::exists(at("from/a.txt")));
        // A refused rename must leave its source in place too: b.txt is used again further down.
        QCOMPARE(codeOf([&] { fs::renameNoReplace(to, "b.txt", to, "taken.txt"); }), 58);
        QCOMPARE(readFile(at("to/taken.txt")), QByteArray("taken"));

        // A plain system rename moves the directory while the object stays open. The next call
        // must find b.txt through the object, although the path it was opened with no longer
        // exists.
        QVERIFY(::rename(QFile::encodeName(at("to")).constData(),
                         QFile::encodeName(at("moved")).constData()) == 0);
        fs::renameNoReplace(to, "b.txt", from, "back.txt");
        QCOMPARE(readFile(at("from/back.txt")), QByteArray("a"));

        // The object keeps the removed directory open, but nothing can be found or made in it any
        // more. The calls below must blame the directory with 76, also where the missing name is
        // the source, which in a living directory would give 53.
        QVERIFY(::rmdir(QFile::encodeName(at("gone")).constData()) == 0);
        QCOMPARE(codeOf([&] { fs::renameNoReplace(from, "back.txt", gone, "x.txt"); }), 76);
        QCOMPARE(codeOf([&] { fs::renameNoReplace(gone, "x.txt", from, "y.txt"); }), 76);
        QCOMPARE(codeOf([&] {
                     fs::copyFile(from, "back.txt", gone, "x.txt", fs::Existing::Fail,
                                  fs::Flush::Later);
                 }),
                 76);
        fs::Stamp stamp;
        QCOMPARE(codeOf([&] { fs::linkStampOf(gone, "x.txt", stamp); }), 76);
        QCOMPARE(codeOf([&] { fs::removeFile(gone, "x.txt"); }), 76);
        // The failed rename and copy left back.txt where it was, and no y.txt appeared.
        QCOMPARE(fs::listFiles(at("from")), QStringList{"back.txt"});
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

        // A directory moves together with its contents, which the check for inner shows.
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
        // A dangling link is an existing entry although its target is not there. A test for
        // existence that follows links would take the name for free and overwrite the link.
        QVERIFY(makeLink("nowhere", at("dangling")));
        for (const char *target : {"b.txt", "dangling"}) {
            try {
                fs::renameNoReplace(at("a.txt"), at(target));
                // QFAIL returns from the test function, so a call that wrongly succeeds ends the
                // test here.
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
        // On top of the code, dir-a must keep its child and dir-b must stay empty, so nothing was
        // replaced and nothing was moved inside.
        QCOMPARE(codeOf([&] { fs::renameNoReplace(at("dir-a"), at("dir-b")); }), 58);
        QVERIFY(fs::isDir(at("dir-a/inner")));
        QCOMPARE(fs::listDirs(at("dir-b")), QStringList{});
        QCOMPARE(readFile(at("a.txt")), QByteArray("a"));
        QCOMPARE(readFile(at("b.txt")), QByteArray("b"));
        QVERIFY(fs::isNotDir(at("dangling")) && !fs::isDir(at("dangling")));
        QCOMPARE(fs::listFiles(base, true), (QStringList{"a.txt", "b.txt", "dangling"}));
    }

    void removeFile_data() {
        QTest::addColumn<QString>("name");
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
        // The expected lists leave out the dangling link, so it is taken out before comparing.
        // Rows that must keep it ask fs::exists, which answers for the link itself.
        left.removeAll(QStringLiteral("dangling"));
        if (name != QLatin1String("dangling"))
            QVERIFY(fs::exists(at("dangling")));
        QTEST(left, "left");
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFsDirectory)
#include "tst_fs_directory.moc"
