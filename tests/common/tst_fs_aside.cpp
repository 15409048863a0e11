// Where a move deletes its originals: taken aside, deleted only when unchanged, put back.

#include "support/fsfixture.h"

class TestFsAside : public QObject, FsFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // A file is deleted only while it is still the file that was stamped; the hidden directory
    // it is deleted in goes with it.
    void removeTakenOnlyWhenUnchanged_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("removed");
        QTest::newRow("unchanged") << "file.txt"
                                   << "" << 0 << true;
        QTest::newRow("appended to") << "file.txt"
                                     << "append" << 0 << false;
        QTest::newRow("replaced by another file of the same name") << "file.txt"
                                                                   << "replace" << 0 << false;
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
        QVERIFY(writeFile(at("other.txt"), "othernal"));
        QVERIFY(makeLink("file.txt", at("link")));
        if (change == QLatin1String("read-only"))
            QVERIFY(::chmod(QFile::encodeName(at("file.txt")).constData(), 0444) == 0);
        const fs::Directory dir(root);
        fs::Stamp stamp;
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
        const QByteArray content = readFile(at("file.txt"));

        bool result = false;
        QCOMPARE(codeOf([&] {
                     fs::Aside aside(dir);
                     result = aside.take(name, stamp) && aside.removeTaken().isEmpty();
                 }),
                 code);
        QCOMPARE(result, removed);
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
        QTest::addColumn<QString>("kept");  // the answer of removeTaken()
        for (const char *kind : {"", "fuse"}) {
            const QByteArray on = *kind ? QByteArray(" (fuse)") : QByteArray();
            QTest::newRow("a save lands at the name" + on) << kind << true << false << false << "";
            QTest::newRow("the original changed" + on)
                << kind << false << true << false << "file.txt";
            QTest::newRow("changed, and a save took its name" + on)
                << kind << true << true << false << "file.txt (2)";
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
        QString answer;
        {
            fs::Aside aside(dir);
            QVERIFY(aside.take("file.txt", stamp));
            QVERIFY(!fs::exists(at("file.txt")));
            const QStringList hidden = asideDirs(base);
            QCOMPARE(hidden.size(), 1);
            // Locked while it is in use, so that a tidy leaves it alone.
            const int fd = ::open(fs::encodeName(at(hidden[0])).constData(),
                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            QVERIFY(fd >= 0);
            QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), -1);
            QCOMPARE(errno, EWOULDBLOCK);
            ::close(fd);
            if (changed)
                QVERIFY(appendTo(at(hidden[0] + "/file.txt"), " changed"));
            if (save) {
                QVERIFY(writeFile(at("save.tmp"), "saved"));
                QVERIFY(::rename(fs::encodeName(at("save.tmp")).constData(),
                                 fs::encodeName(at("file.txt")).constData()) == 0);
            }
            answer = aside.removeTaken();
        }
        QCOMPARE(answer, kept);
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
            fs::leftovers::installSignalHandlers();
            try {
                const fs::Directory dir(root);
                fs::Aside aside(dir);
                if (aside.take("file.txt", fs::stampOf(dir, "file.txt")) &&
                    !fs::exists(at("file.txt")))
                    ::raise(SIGTERM);
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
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
        const QString hidden = QString(fs::aside::prefix) + "Ab12Cd";
        QVERIFY(QDir(base).mkdir(hidden));
        QVERIFY(writeFile(at(hidden + "/" + name), "original"));
        if (taken)
            QVERIFY(writeFile(at(name), "taken"));
        const int aside = ::open(fs::encodeName(at(hidden)).constData(), O_RDONLY | O_DIRECTORY);
        const int dir = ::open(fs::encodeName(base).constData(), O_RDONLY | O_DIRECTORY);
        QVERIFY(aside >= 0 && dir >= 0);
        char now[NAME_MAX + 1] = {};
        const int err = fs::aside::putBack(aside, dir, fs::encodeName(name).constData(), now);
        ::close(aside);
        ::close(dir);
        QCOMPARE(err, 0);
        QCOMPARE(fs::decodeName(QByteArray(now)), kept);
        QMap<QString, QByteArray> expected{{"/" + hidden, "<dir>"}, {"/" + kept, "original"}};
        if (taken)
            expected.insert("/" + name, "taken");
        QCOMPARE(snapshot(workspace.real()), expected);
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
        const QString childDir = qEnvironmentVariable("MIRUFON_CASE_RENAME_IN");
        if (!childDir.isEmpty()) {
            fs::leftovers::installSignalHandlers();
            const fs::Directory dir(childDir);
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
        env.insert("MIRUFON_CASE_RENAME_IN", root);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The second step not made: the signal comes in place of it.
        child.start(strace, {"-f", "-qq", "-o", "/dev/null", "-e", "trace=renameat2", "-e",
                             "inject=renameat2:error=EINTR:signal=" + signal + ":when=2",
                             QCoreApplication::applicationFilePath(),
                             "caseOnlyRenameEndedBetweenItsSteps"});
        QVERIFY(child.waitForFinished(60000));
        // strace ends as its child was ended: by the signal, between the steps.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QStringList hidden;
        for (const QString &name :
             QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            hidden << name;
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
};

QTEST_GUILESS_MAIN(TestFsAside)
#include "tst_fs_aside.moc"
