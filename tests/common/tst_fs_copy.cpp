// Copies: chunks and progress, and nothing left under a real name by a copy that failed.

#include "support/fsfixture.h"

// Runs fs::copyFile() on scratch volumes of several kinds and checks what the target holds
// afterwards. Most tests follow one path: put a source and perhaps an old target in place, take a
// snapshot() of the volume's backing, copy, then compare the backing with that snapshot or with
// the tree expected. The progress callback is the hook into the middle of a copy: tests use it to
// count calls, look at the target, write to the source, throw, kill the process or rename the
// target directory. Sources are made large enough that the callback is reached. Failures are
// compared as the numbers codeOf() gives, 0 being success.
class TestFsCopy : public QObject, FsFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    // Qt Test calls this after each data row, also after one that failed, as it calls init()
    // before each. A test may therefore return early at any check.
    void cleanup() { tearDown(); }

    void fullDiskLeavesNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("flushEach");
        for (const char *kind : {"tmpfs", "ext4", "fuse"}) {
            // The two flags change together and are not crossed: three kinds with two rows each
            // make six rows.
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
        // 6 << 20 is 6291456 bytes, meant to be more than the volume can take. The source lies in
        // root, outside that volume, so only the copy runs out of space.
        const QByteArray data = randomBytes(6 << 20, 7);
        QVERIFY(writeFile(at("big.bin"), data));
        if (replace)
            QVERIFY(writeFile(at("disk/big.bin"), "old"));
        // Taken after the old file is written, so in the replace rows the snapshot includes it
        // with its content "old".
        const auto before = snapshot(disk.backing());

        QCOMPARE(codeOf([&] {
                     fs::copyFile(at("big.bin"), at("disk/big.bin"),
                                  replace ? fs::Existing::Replace : fs::Existing::Fail,
                                  flushEach ? fs::Flush::Each : fs::Flush::Later);
                 }),
                 61);
        // One comparison covers both modes: with Fail no copy and no temporary may have appeared,
        // with Replace the old file must also still be there with its old content.
        QCOMPARE(snapshot(disk.backing()), before);
        QCOMPARE(contentOf(readFile(at("big.bin"))), contentOf(data));
    }

    // A copy is written in chunks with the caller's progress between them, never visible
    // under any name before it is complete where the file system has unnamed files.
    void copyInChunks_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("sourceOnDisk"); // else on the test's own file system
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("replace");
        // 12582912 + 4321 = 12587233 bytes: past the 8 MiB from which the test insists on
        // progress, and no multiple of a power-of-two chunk, so the last piece is a short one.
        const qsizetype large = (12 << 20) + 4321;
        QTest::newRow("own directory, 12 MiB, new name") << "" << false << large << false;
        QTest::newRow("own directory, 12 MiB, over an old file") << "" << false << large << true;
        QTest::newRow("own directory, 100 KiB (one chunk)")
            << "" << false << qsizetype(100 << 10) << false;
        for (const char *kind : {"tmpfs", "ext4", "fuse"}) {
            QTest::addRow("%s, 12 MiB, new name", kind) << kind << false << large << false;
            QTest::addRow("%s, 12 MiB, over an old file", kind) << kind << false << large << true;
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
        // With the source on the volume itself, it is already in the snapshot taken below, so the
        // expected result is in both cases that snapshot plus copy.bin.
        const QString source = sourceOnDisk ? at("disk/source.bin") : at("source.bin");
        const QByteArray data = randomBytes(size, 3);
        QVERIFY(writeFile(source, data, 0604));
        // Only the modification time is set, the access time is left alone. The 5 ns make a copy
        // that keeps whole seconds only fail the check further down. This has to come before
        // stampOf(), or the stamp would describe an earlier state of the file.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {981172800, 5}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(source).constData(), times, 0) == 0);
        if (replace)
            QVERIFY(writeFile(at("disk/copy.bin"), "old"));
        const auto before = snapshot(disk.backing());

        int calls = 0;
        // Runs inside copyFile(), between chunks. A failing QCOMPARE returns from the lambda
        // alone, so the copy goes on and the failure is picked up after it.
        auto progress = [&] {
            ++calls;
            // The real name must show the state before the copy at every call: the old content, or
            // "<missing>", which is what readFile() gives here for a file that is not there.
            QCOMPARE(readFile(at("disk/copy.bin")),
                     replace ? QByteArray("old") : QByteArray("<missing>"));
            const auto now = snapshot(disk.backing());
            QStringList added;
            for (const QString &name : now.keys()) {
                if (!before.contains(name))
                    added.append(name);
            }
            // An unnamed file is in no directory, so the volume must look untouched. Otherwise
            // exactly one entry may have been added, the hidden temporary; the names in a snapshot
            // begin with a slash, hence the "/.~mirufon-" to compare with.
            if (unnamed) {
                QCOMPARE(now, before);
            } else {
                QCOMPARE(added.size(), 1);
                QVERIFY2(added.constFirst().startsWith(QLatin1String("/.~mirufon-")),
                         qPrintable(added.constFirst()));
            }
        };
        const fs::Directory from(fs::parentDir(source));
        const fs::Directory to(at("disk"));
        const fs::Stamp stamp = fs::stampOf(from, "source.bin");
        // copyFile() returns the stamp of the source it copied, which must equal the one taken
        // just before the call.
        QCOMPARE(fs::copyFile(from, "source.bin", to, "copy.bin",
                              replace ? fs::Existing::Replace : fs::Existing::Fail,
                              fs::Flush::Later, progress),
                 stamp);
        // Stops here when a check inside the progress callback failed, as that could not end this
        // function itself.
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
        auto expected = before;
        expected.insert(QStringLiteral("/copy.bin"), contentOf(data));
        // insert() replaces the value of a key that exists, so the same lines serve a new name and
        // an old file written over. The temporary must be gone by now, or the maps differ.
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
        const QByteArray data = randomBytes(1 << 20, 13);
        // Written past the share, so that nothing of it is cached on its side.
        QVERIFY(writeFile((toShare ? at("disk") : share.backing()) + "/source.bin", data));
        const fs::Directory from(toShare ? at("disk") : at("share"));
        const fs::Directory to(toShare ? at("share") : at("disk"));
        int calls = 0;
        // Only whether progress came is checked below, not how often, since that depends on the
        // chunks and the time they take.
        fs::copyFile(from, "source.bin", to, "copy.bin", fs::Existing::Fail, fs::Flush::Later,
                     [&] { ++calls; });
        QVERIFY2(calls > 0, "no progress during a copy of half a second");
        // A copy to the share is read from its backing, which shows what has really arrived there
        // and not what the mount may have cached.
        QCOMPARE(contentOf(readFile((toShare ? share.backing() : at("disk")) + "/copy.bin")),
                 contentOf(data));
    }

    // A source written to during its copy leaves no copy under any name: the copy is
    // neither what was stamped nor what the file is now. The source stays as it was written.
    void sourceChangedDuringCopyLeavesNoCopy() {
        QVERIFY(QDir(root).mkpath("disk"));
        const QByteArray data = randomBytes(20 << 20, 11);
        QVERIFY(writeFile(at("disk/source.bin"), data));
        const fs::Directory dir(at("disk"));
        const fs::Stamp before = fs::stampOf(dir, "source.bin");
        bool appended = false;
        bool thrown = false;
        try {
            // The || stops after the first append that succeeds, however often progress is called,
            // so the source ends as exactly data + "more", which the last check relies on.
            fs::copyFile(dir, "source.bin", dir, "copy.bin", fs::Existing::Fail, fs::Flush::Later,
                         [&] { appended = appended || appendTo(at("disk/source.bin"), "more"); });
        } catch (const fs::SourceChanged &) {
            thrown = true;
        }
        // Without an append the copy would have had nothing to notice, so this is checked before
        // the exception is.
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
            // The empty kind stands for a directory of the test's own and gets a readable word for
            // the row's name.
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
        // A type local to the test, unknown to the copying code: catching it shows that what
        // progress throws comes out of copyFile() unchanged. If the copy returns instead, QFAIL
        // ends the test.
        struct Cancelled {};
        try {
            fs::copyFile(fs::Directory(root), "source.bin", fs::Directory(at("disk")), "copy.bin",
                         replace ? fs::Existing::Replace : fs::Existing::Fail, fs::Flush::Each,
                         [] { throw Cancelled(); });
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
        if (!offersUnnamedFiles(at("disk")))
            QSKIP("no unnamed files on this file system: a killed copy leaves its temporary");
        QVERIFY(writeFile(at("source.bin"), randomBytes(12 << 20, 9)));
        if (replace)
            QVERIFY(writeFile(at("disk/copy.bin"), "old"));
        const auto before = snapshot(disk.backing());

        // The copy runs in a child because SIGKILL cannot be caught: no destructor and no handler
        // gets to clean up, so whatever disappears is the kernel's doing. The catch and the
        // _exit() keep a child that survives from running on into the rest of the test program.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            try {
                fs::copyFile(fs::Directory(root), "source.bin", fs::Directory(at("disk")),
                             "copy.bin", replace ? fs::Existing::Replace : fs::Existing::Fail,
                             fs::Flush::Later, [] { ::raise(SIGKILL); });
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // Being ended by SIGKILL proves that progress was reached and the copy cut off; a copy
        // that ran to its end would leave the child with exit status 0.
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        QCOMPARE(snapshot(disk.backing()), before);
    }

    // Without /proc an unnamed file is named through AT_EMPTY_PATH, which kernels before 6.10
    // refuse to all but privileged callers; the copy is then written under a hidden name.
    void copyWithoutProc() {
        Scratch disk("tmpfs", at("disk"), 16);
        MOUNT_OR_SKIP(disk);
        const QByteArray data = randomBytes(100000, 17);
        QVERIFY(writeFile(at("disk/source.bin"), data, 0644));
        // The child gives up root's access to files, so it needs write permission in the target
        // directory and search permission in root. Both are granted before the fork, while the
        // test still has its own rights.
        QVERIFY(::chmod(QFile::encodeName(at("disk")).constData(), 0777) == 0);
        QVERIFY(::chmod(QFile::encodeName(root).constData(), 0755) == 0);

        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // The order matters: the mounts are made private before /proc is unmounted, so that this
        // does not spread to the rest of the system, and the file system user is changed last, as
        // the mount calls need privileges.
        if (child == 0) {
            // A mount namespace of its own, so that /proc goes for this process alone.
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::umount2("/proc", MNT_DETACH) != 0)
                ::_exit(2);
            ::setfsuid(65534);
            // With a file system user other than root the kernel has also dropped the capabilities
            // that go with file access, so the copy is made as an unprivileged caller would make
            // it.
            try {
                const fs::Directory dir(at("disk"));
                fs::copyFile(dir, "source.bin", dir, "copy.bin", fs::Existing::Fail,
                             fs::Flush::Later);
            } catch (const fs::Error &e) {
                ::_exit(e.code == 0 ? 1 : e.code);
            }
            ::_exit(0);
        }
        // The exit status is the child's only report: 2 when its namespace could not be set up,
        // which skips the test, and 0 when the copy succeeded.
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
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
        // Progress may call this more than once. That does no harm: remove_all() on a missing path
        // is no error, and a second rename() just fails, its result being ignored.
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
        // A renamed directory still gets its copy, and under its new name, even where the target
        // was given as "target/copy.bin" and that path no longer leads anywhere. The directory
        // thus has to be held open from before the change, not looked up again at the end. A
        // removed one makes the copy fail with 76, and the empty map demands that it is not
        // created anew.
        QCOMPARE(code, removed ? 76 : 0);
        QMap<QString, QByteArray> expected;
        if (!removed) {
            expected.insert(QStringLiteral("/renamed"), "<dir>");
            expected.insert(QStringLiteral("/renamed/copy.bin"), contentOf(data));
        }
        QCOMPARE(snapshot(disk.backing()), expected);
        QCOMPARE(contentOf(readFile(at("source.bin"))), contentOf(data));
    }

    void copyFile_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("replace");
        QTest::addColumn<bool>("flushEach");
        QTest::addColumn<bool>("viaLink");
        QTest::newRow("new name, flush each") << "copy.bin" << false << true << false;
        QTest::newRow("over a writable file, flush later") << "old.bin" << true << false << false;
        QTest::newRow("from a link to the file") << "copy.bin" << false << true << true;
        QTest::newRow("onto another volume") << "disk/copy.bin" << false << true << false;
    }
    void copyFile() {
        QFETCH(QString, target);
        QFETCH(bool, replace);
        QFETCH(bool, flushEach);
        QFETCH(bool, viaLink);
        // Declared outside the block so that the volume stays mounted until the function ends,
        // through all the checks.
        std::unique_ptr<Mount> disk;
        if (target.startsWith(QLatin1String("disk/"))) {
            disk = std::make_unique<Mount>(at("disk"), "size=16m");
            MOUNT_OR_SKIP(*disk);
        }
        // Larger than one buffer, with a size that is no multiple of it.
        const QByteArray data = randomBytes(3 * (1 << 20) + 12345, 42);
        QVERIFY(writeFile(at("source.bin"), data, 0640));
        const struct timespec times[2] = {{1000000000, 0}, {981172800, 123456789}};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(at("source.bin")).constData(), times, 0) ==
                0);
        // Its bits differ from the source's on purpose: 0666 here against the 0640 expected below
        // shows that a copy over a file takes the source's mode, not that of the file it replaces.
        QVERIFY(writeFile(at("old.bin"), "old", 0666));
        QVERIFY(makeLink("source.bin", at("link")));

        fs::copyFile(at(viaLink ? "link" : "source.bin"), at(target),
                     replace ? fs::Existing::Replace : fs::Existing::Fail,
                     flushEach ? fs::Flush::Each : fs::Flush::Later);
        // With Flush::Later the row goes through both steps, the copy and then the sync of the
        // target's volume, before it reads anything back.
        if (!flushEach)
            fs::syncVolume(fs::Directory(fs::parentDir(at(target))));

        QCOMPARE(readFile(at(target)), data);
        struct stat st;
        // lstat() does not follow links, so in the row that copies from a link this fails if the
        // link itself was copied instead of its file.
        QVERIFY(::lstat(QFile::encodeName(at(target)).constData(), &st) == 0);
        QVERIFY(S_ISREG(st.st_mode));
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        QCOMPARE(qint64(st.st_mtim.tv_sec), qint64(981172800));
        QCOMPARE(qint64(st.st_mtim.tv_nsec), qint64(123456789));
        const QString dir = fs::parentDir(at(target));
        for (const QString &name : filesSeenByQt(dir))
            QVERIFY2(!name.startsWith(QLatin1String(".~")), qPrintable(name));
        QCOMPARE(readFile(at("source.bin")), data);
    }
};

// Gives the program a main() with a QCoreApplication, so no display is needed. The moc file has to
// be included after it or at least after the class, because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TestFsCopy)
#include "tst_fs_copy.moc"
