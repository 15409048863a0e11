// What a run leaves in the user's directories when the program is ended in the middle of it, on
// real files: a signal's handler removes the temporary and puts an original back, and a later
// listing removes what a killed run left, never what a live one still holds.

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "common/fs.h"
#include "common/leftovers.h"
#include "common/run.h"
#include "support/mounts.h"

namespace {

bool writeFile(const QString &path, const QByteArray &data) {
    const int fd = ::open(fs::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, data.constData(), size_t(data.size())) == data.size();
    return ::close(fd) == 0 && ok;
}

QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QByteArray randomBytes(qsizetype size, quint32 seed) {
    QRandomGenerator gen(seed);
    std::vector<quint32> words(size_t(size / 4 + 1));
    gen.fillRange(words.data(), qsizetype(words.size()));
    return QByteArray(reinterpret_cast<const char *>(words.data()), size);
}

// Every entry of dir, hidden ones and directories too, in byte order; read past the layer under
// test, whose listing tidies.
QStringList entriesIn(const QString &dir) {
    QStringList names;
    DIR *d = ::opendir(fs::encodeName(dir).constData());
    if (!d)
        return {QStringLiteral("<unreadable>")};
    while (const dirent *e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name != "." && name != "..")
            names.append(fs::decodeName(name));
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

const char *signalName(int sig) {
    return sig == SIGTERM  ? "SIGTERM"
           : sig == SIGINT ? "SIGINT"
           : sig == SIGHUP ? "SIGHUP"
                           : "SIGKILL";
}

// A child process that does something and tells the parent when it is at the point to be
// ended, then waits there for the parent's signal.
class Child {
public:
    template <class Work> explicit Child(Work work) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(fds[0]);
            // As a program starts from a desktop: a signal ignored by whoever ran the tests
            // would not end it.
            for (const int sig : {SIGTERM, SIGINT, SIGHUP})
                ::signal(sig, SIG_DFL);
            const int tell = fds[1];
            work([tell] {
                const char ready = 1;
                if (::write(tell, &ready, 1) == 1) {
                    for (;;)
                        ::pause();
                }
            });
            ::_exit(3); // never reached the point
        }
        ::close(fds[1]);
        ready_ = fds[0];
    }
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (ready_ >= 0)
            ::close(ready_);
    }
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // Whether the child came to its point.
    bool waitReady() {
        pollfd p{ready_, POLLIN, 0};
        char c = 0;
        return ::poll(&p, 1, 60000) == 1 && ::read(ready_, &c, 1) == 1;
    }
    // The child's wait status once sig has ended it; -1 when it has not ended it in 30 s.
    int endBy(int sig) {
        ::kill(pid_, sig);
        for (int waited = 0; waited < 3000; ++waited) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return status;
            }
            ::usleep(10000);
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int ready_ = -1;
};

// A copy or move run in a child with the program's handlers, stopped while the second row, a
// file of several chunks, is half written.
Child runStoppedInSecondRow(const run::Plan &plan) {
    return Child([&plan](auto here) {
        fs::leftovers::installSignalHandlers();
        int current = -1;
        run::Hooks hooks;
        hooks.progress = [&current](int i, bool) { current = i; };
        hooks.yield = [] { return false; };
        hooks.stopRequested = [] { return false; };
        hooks.sameName = [](int) { return run::Answer::Abort; };
        hooks.paint = [&current, here] {
            if (current == 1)
                here();
        };
        run::perform(plan, hooks);
    });
}

} // namespace

class TestLeftovers : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> tmp;
    QString root;

    QString at(const QString &rel) const { return root + QLatin1Char('/') + rel; }

    // Three files to copy, the second one of several chunks.
    run::Plan threeRows(run::Operation operation, const QString &destination) {
        run::Plan plan;
        plan.operation = operation;
        plan.source = at("src");
        plan.destination = destination;
        plan.rows = {{"A.TXT", "N1.TXT"}, {"B.BIN", "N2.BIN"}, {"C.TXT", "N3.TXT"}};
        return plan;
    }
    bool writeSources() {
        return QDir(root).mkpath("src") && writeFile(at("src/A.TXT"), "first") &&
               writeFile(at("src/B.BIN"), randomBytes(48 << 20, 7)) &&
               writeFile(at("src/C.TXT"), "third");
    }

private slots:
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(tmp->isValid());
        root = QDir(tmp->path()).canonicalPath();
    }
    void cleanup() {
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(root).toStdString(), ignored);
        tmp.reset();
    }

    // On a file system without unnamed files the copy in hand has a hidden name; a signal that
    // ends the program removes it and keeps the rows done before it.
    void signalMidCopyLeavesNoTemporary_data() {
        QTest::addColumn<int>("sig");
        QTest::addColumn<int>("operation");
        for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
            QTest::addRow("%s, copy", signalName(sig)) << sig << int(run::Operation::Copy);
            QTest::addRow("%s, move", signalName(sig)) << sig << int(run::Operation::Move);
        }
    }
    void signalMidCopyLeavesNoTemporary() {
        QFETCH(int, sig);
        QFETCH(int, operation);
        Scratch disk("fuse", at("disk"), 128);
        MOUNT_OR_SKIP(disk);
        QVERIFY(writeSources());
        const QStringList sources = entriesIn(at("src"));

        Child child = runStoppedInSecondRow(threeRows(run::Operation(operation), at("disk")));
        QVERIFY(child.waitReady());
        QVERIFY2(entriesIn(disk.backing()).size() == 2, "no temporary in the middle of the copy");
        const int status = child.endBy(sig);
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == sig,
                 qPrintable(QString::number(status, 16)));

        QCOMPARE(entriesIn(disk.backing()), QStringList{"N1.TXT"});
        QCOMPARE(readFile(at("disk/N1.TXT")), QByteArray("first"));
        // A move deletes its originals only once their copies are known to be on disk.
        QCOMPARE(entriesIn(at("src")), sources);
    }

    // A killed run leaves its temporary; the next listing of that directory removes it.
    void killedCopyIsTidiedByTheNextListing() {
        Scratch disk("fuse", at("disk"), 128);
        MOUNT_OR_SKIP(disk);
        QVERIFY(writeSources());
        {
            Child child = runStoppedInSecondRow(threeRows(run::Operation::Copy, at("disk")));
            QVERIFY(child.waitReady());
            const int status = child.endBy(SIGKILL);
            QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        }
        const QStringList left = entriesIn(disk.backing());
        QCOMPARE(left.size(), 2);
        QVERIFY2(fs::leftovers::isTempName(fs::encodeName(left.first()).constData()),
                 qPrintable(left.join(' ')));

        QCOMPARE(fs::listFiles(at("disk"), true), QStringList{"N1.TXT"});
        QCOMPARE(entriesIn(disk.backing()), QStringList{"N1.TXT"});
        QCOMPARE(readFile(at("disk/N1.TXT")), QByteArray("first"));
    }

    // Only a regular file of exactly the temporaries' naming whose lock nobody holds goes.
    void listingRemovesOnlyStaleTemporaries_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<char>("type"); // f file, d directory, l link to a file, p FIFO
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("removed");
        for (const char *kind : {"", "fuse"}) {
            auto row = [kind](const char *what) -> QTestData & {
                return QTest::addRow("%s%s", *kind ? "fuse: " : "", what)
                       << QString::fromLatin1(kind);
            };
            row("stale temporary") << ".~mirufon-Ab3xY9" << 'f' << false << true;
            row("temporary of a live writer") << ".~mirufon-Ab3xY9" << 'f' << true << false;
            row("five letters") << ".~mirufon-Ab3xY" << 'f' << false << false;
            row("seven letters") << ".~mirufon-Ab3xY9z" << 'f' << false << false;
            row("not a letter") << ".~mirufon-Ab_xY9" << 'f' << false << false;
            row("no dot") << "~mirufon-Ab3xY9" << 'f' << false << false;
            row("other case") << ".~Mirufon-Ab3xY9" << 'f' << false << false;
            row("a file named as originals set aside")
                << ".~mirufon-old-Ab3xY9" << 'f' << false << false;
            row("a directory") << ".~mirufon-Ab3xY9" << 'd' << false << false;
            row("a link to a file") << ".~mirufon-Ab3xY9" << 'l' << false << false;
            row("a FIFO") << ".~mirufon-Ab3xY9" << 'p' << false << false;
        }
    }
    void listingRemovesOnlyStaleTemporaries() {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(char, type);
        QFETCH(bool, locked);
        QFETCH(bool, removed);
        Scratch disk(kind, at("disk"), 16);
        MOUNT_OR_SKIP(disk);
        const QString path = at("disk/") + name;
        const QByteArray bytes = fs::encodeName(path);
        QVERIFY(writeFile(at("disk/kept.txt"), "kept"));
        QVERIFY(writeFile(at("disk/target.txt"), "target"));
        switch (type) {
        case 'f':
            QVERIFY(writeFile(path, "partial"));
            break;
        case 'd':
            QVERIFY(::mkdir(bytes.constData(), 0755) == 0);
            break;
        case 'l':
            QVERIFY(::symlink("target.txt", bytes.constData()) == 0);
            break;
        case 'p':
            QVERIFY(::mkfifo(bytes.constData(), 0644) == 0);
            break;
        }
        const QStringList before = entriesIn(disk.backing());
        std::unique_ptr<Child> writer;
        if (locked) {
            // Another program's copy, alive and writing.
            writer = std::make_unique<Child>([&bytes](auto here) {
                const int fd = ::open(bytes.constData(), O_WRONLY | O_CLOEXEC);
                if (fd >= 0 && ::flock(fd, LOCK_EX) == 0)
                    here();
            });
            QVERIFY(writer->waitReady());
        }

        const QStringList listed = fs::listFiles(at("disk"), true);
        QStringList expected = before;
        if (removed)
            expected.removeOne(name);
        QCOMPARE(entriesIn(disk.backing()), expected);
        QCOMPARE(listed.contains(name), !removed && type != 'd');
        QCOMPARE(readFile(at("disk/target.txt")), QByteArray("target"));
        if (type == 'f' && !removed)
            QCOMPARE(readFile(path), QByteArray("partial"));
    }

    // A move ended by a signal while it deletes its originals leaves neither the original in
    // hand nor its hidden directory out of place.
    void signalMidDeletionLeavesNoAsideDirectory_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("sig");
        QTest::addColumn<bool>("inHand"); // an original is in the hidden directory
        for (const char *kind : {"", "fuse"}) {
            for (const int sig : {SIGTERM, SIGHUP}) {
                for (const bool inHand : {true, false})
                    QTest::addRow("%s%s, %s", *kind ? "fuse: " : "", signalName(sig),
                                  inHand ? "an original in hand" : "between originals")
                        << QString::fromLatin1(kind) << sig << inHand;
            }
        }
    }
    void signalMidDeletionLeavesNoAsideDirectory() {
        QFETCH(QString, kind);
        QFETCH(int, sig);
        QFETCH(bool, inHand);
        Scratch disk(kind, at("disk"), 16);
        MOUNT_OR_SKIP(disk);
        QVERIFY(writeFile(at("disk/A.TXT"), "original"));
        const QString dir = at("disk");

        Child child([&](auto here) {
            fs::leftovers::installSignalHandlers();
            try {
                const fs::Directory source(dir);
                fs::Aside aside(source);
                if (inHand && !aside.take("A.TXT", fs::stampOf(source, "A.TXT")))
                    return;
                here();
            } catch (const fs::Error &) {
            }
        });
        QVERIFY(child.waitReady());
        const QStringList during = entriesIn(disk.backing());
        QCOMPARE(during.size(), inHand ? 1 : 2);
        QVERIFY(fs::leftovers::isAsideName(fs::encodeName(during.first()).constData()));
        const int status = child.endBy(sig);
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == sig);
        QCOMPARE(entriesIn(disk.backing()), QStringList{"A.TXT"});
        QCOMPARE(readFile(at("disk/A.TXT")), QByteArray("original"));
    }

    // A move killed while it deleted originals leaves them in its hidden directory; the next
    // listing puts each back under its name, or beside a file that took the name meanwhile, and
    // removes the directory. One a live move holds is left alone.
    void listingPutsBackWhatAKilledMoveSetAside_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("locked");
        for (const char *kind : {"", "fuse"}) {
            const char *shown = *kind ? "fuse: " : "";
            QTest::addRow("%sleft by a killed move", shown) << QString::fromLatin1(kind) << false;
            QTest::addRow("%sheld by a live move", shown) << QString::fromLatin1(kind) << true;
        }
    }
    void listingPutsBackWhatAKilledMoveSetAside() {
        QFETCH(QString, kind);
        QFETCH(bool, locked);
        Scratch disk(kind, at("disk"), 16);
        MOUNT_OR_SKIP(disk);
        const QString aside = at("disk/.~mirufon-old-Dead01");
        QVERIFY(QDir().mkpath(aside));
        QVERIFY(writeFile(aside + "/A.TXT", "a original"));
        QVERIFY(writeFile(aside + "/B.TXT", "b original"));
        QVERIFY(writeFile(at("disk/B.TXT"), "b saved meanwhile"));
        const QStringList before = entriesIn(disk.backing());
        std::unique_ptr<Child> mover;
        if (locked) {
            const QByteArray bytes = fs::encodeName(aside);
            mover = std::make_unique<Child>([&bytes](auto here) {
                const int fd = ::open(bytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (fd >= 0 && ::flock(fd, LOCK_EX) == 0)
                    here();
            });
            QVERIFY(mover->waitReady());
        }

        const QStringList listed = fs::listFiles(at("disk"), true);
        if (locked) {
            QCOMPARE(listed, QStringList{"B.TXT"});
            QCOMPARE(entriesIn(disk.backing()), before);
            QCOMPARE(entriesIn(aside), (QStringList{"A.TXT", "B.TXT"}));
            return;
        }
        QCOMPARE(listed, (QStringList{"A.TXT", "B.TXT", "B.TXT (2)"}));
        QCOMPARE(entriesIn(disk.backing()), (QStringList{"A.TXT", "B.TXT", "B.TXT (2)"}));
        QCOMPARE(readFile(at("disk/A.TXT")), QByteArray("a original"));
        QCOMPARE(readFile(at("disk/B.TXT")), QByteArray("b saved meanwhile"));
        QCOMPARE(readFile(at("disk/B.TXT (2)")), QByteArray("b original"));
    }

    // The writer's lock counts only while its name still leads to its own file.
    void lockOwnChecksTheName() {
        const QByteArray dirBytes = fs::encodeName(root);
        const int dir = ::open(dirBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(dir >= 0);
        auto make = [dir](const char *name) {
            return ::openat(dir, name, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        };
        const int kept = make(".~mirufon-Kept01");
        QVERIFY(kept >= 0);
        QVERIFY(fs::leftovers::lockOwn(dir, ".~mirufon-Kept01", kept));
        // Locked: a listing leaves it.
        QVERIFY(fs::listFiles(root, true).contains(".~mirufon-Kept01"));

        const int gone = make(".~mirufon-Gone01");
        QVERIFY(gone >= 0);
        QVERIFY(::unlinkat(dir, ".~mirufon-Gone01", 0) == 0);
        QVERIFY(!fs::leftovers::lockOwn(dir, ".~mirufon-Gone01", gone));

        const int replaced = make(".~mirufon-Repl01");
        QVERIFY(replaced >= 0);
        QVERIFY(writeFile(at("other"), "other"));
        QVERIFY(::renameat(dir, "other", dir, ".~mirufon-Repl01") == 0);
        QVERIFY(!fs::leftovers::lockOwn(dir, ".~mirufon-Repl01", replaced));
        QCOMPARE(readFile(at(".~mirufon-Repl01")), QByteArray("other"));
        for (const int fd : {kept, gone, replaced, dir})
            ::close(fd);
    }

    // An original set aside while a move deletes it goes back under its name when a signal ends
    // the program; a name taken meanwhile is not replaced, and a guard let go puts nothing back.
    void signalPutsAnOriginalBack_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("sig");
        QTest::addColumn<QString>("state"); // held, name taken, released
        for (const char *kind : {"", "fuse"}) {
            for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
                for (const char *state : {"held", "name taken", "released"})
                    QTest::addRow("%s%s, %s", *kind ? "fuse: " : "", signalName(sig), state)
                        << QString::fromLatin1(kind) << sig << QString::fromLatin1(state);
            }
        }
    }
    void signalPutsAnOriginalBack() {
        QFETCH(QString, kind);
        QFETCH(int, sig);
        QFETCH(QString, state);
        Scratch disk(kind, at("disk"), 16);
        MOUNT_OR_SKIP(disk);
        QVERIFY(writeFile(at("disk/A.TXT"), "original"));
        const QByteArray dirBytes = fs::encodeName(at("disk"));
        const bool held = state != QLatin1String("released");

        Child child([&](auto here) {
            fs::leftovers::installSignalHandlers();
            const int source = ::open(dirBytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (source < 0 || ::mkdirat(source, ".~mirufon-old-Test01", 0700) != 0)
                return;
            const int aside =
                ::openat(source, ".~mirufon-old-Test01", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (aside < 0 || ::renameat(source, "A.TXT", aside, "A.TXT") != 0)
                return;
            {
                const fs::leftovers::AsideGuard guard(aside, "A.TXT", source, "A.TXT");
                if (held)
                    here();
            }
            here();
        });
        QVERIFY(child.waitReady());
        if (state == QLatin1String("name taken"))
            QVERIFY(writeFile(at("disk/A.TXT"), "saved meanwhile"));
        const int status = child.endBy(sig);
        QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == sig);

        const bool back = state == QLatin1String("held");
        QCOMPARE(readFile(at("disk/A.TXT")), back   ? QByteArray("original")
                                             : held ? QByteArray("saved meanwhile")
                                                    : QByteArray("<missing>"));
        QCOMPARE(readFile(at("disk/.~mirufon-old-Test01/A.TXT")),
                 back ? QByteArray("<missing>") : QByteArray("original"));
    }
};

QTEST_GUILESS_MAIN(TestLeftovers)
#include "tst_leftovers.moc"
