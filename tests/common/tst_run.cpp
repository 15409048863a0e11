// The run engine on real files, without windows: rename, move and copy, their ends, and what
// a move promises about originals.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "common/fs.h"
#include "common/run.h"
#include "support/files.h"
#include "support/mounts.h"

namespace {
// What a window would see: the rows in hand, the questions asked, and a hook per yield.
struct Recorder {
    QList<int> progressed;
    QList<int> asked;
    QList<run::Answer> answers;
    std::function<void(int row)> onYield; // the row in hand when the run yields
    std::function<bool(int row)> stopBefore = [](int) { return false; };
    int current = -1;

    run::Hooks hooks() {
        run::Hooks h;
        h.progress = [this](int i, bool) {
            current = i;
            progressed.append(i);
        };
        h.yield = [this] {
            if (onYield)
                onYield(current);
            return true;
        };
        h.stopRequested = [this] { return stopBefore(current); };
        h.sameName = [this](int i) {
            asked.append(i);
            return answers.isEmpty() ? run::Answer::Abort : answers.takeFirst();
        };
        h.paint = [] {};
        return h;
    }
};

run::Plan plan(run::Operation op, const QString &from, const QString &to, const QStringList &names,
               const QString &prefix = "N") {
    run::Plan p;
    p.operation = op;
    p.source = from;
    p.destination = to;
    for (int i = 0; i < names.size(); ++i)
        p.rows.push_back({names[i], QString("%1%2.TXT").arg(prefix).arg(i + 1)});
    return p;
}
} // namespace

class TestRun : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> tmp;
    QString src, dst;

    void files(const QStringList &names) {
        for (const QString &name : names)
            write(QDir(src).filePath(name), name.toUtf8());
    }

private slots:
    void init() {
        tmp = std::make_unique<QTemporaryDir>();
        src = tmp->filePath("src");
        dst = tmp->filePath("dst");
        QDir().mkpath(src);
        QDir().mkpath(dst);
    }

    void renameInOrderSkippingUnchangedNames() {
        files({"N2.TXT", "B.TXT", "C.TXT"});
        run::Plan p = plan(run::Operation::Rename, src, src, {"B.TXT", "N2.TXT", "C.TXT"});
        p.rows[1].to = "N2.TXT";
        Recorder r;
        run::Outcome o = run::perform(p, r.hooks());
        QCOMPARE(o.status, run::Outcome::Done);
        QCOMPARE(filesIn(src), (QStringList{"N1.TXT", "N2.TXT", "N3.TXT"}));
        QCOMPARE(read(src + "/N1.TXT"), QByteArray("B.TXT"));
        QCOMPARE(read(src + "/N2.TXT"), QByteArray("N2.TXT"));
        QCOMPARE(r.progressed, (QList<int>{0, 1, 2}));
    }

    void renameThroughAnotherSpellingOfTheDirectorySkipsToo() {
        files({"A.TXT"});
        QVERIFY(QFile::link(src, tmp->filePath("link")));
        run::Plan p = plan(run::Operation::Rename, src, tmp->filePath("link") + "/", {"A.TXT"});
        p.rows[0].to = "A.TXT";
        Recorder r;
        QCOMPARE(run::perform(p, r.hooks()).status, run::Outcome::Done);
        QCOMPARE(filesIn(src), QStringList{"A.TXT"});
    }

    void renameNeverReplacesAndStopsAtThatRow() {
        files({"A.TXT", "B.TXT", "N2.TXT", "D.TXT"});
        run::Plan p = plan(run::Operation::Rename, src, src, {"A.TXT", "B.TXT", "N2.TXT", "D.TXT"});
        Recorder r;
        run::Outcome o = run::perform(p, r.hooks());
        QCOMPARE(o.status, run::Outcome::Failed);
        QCOMPARE(o.code, int(fs::FileAlreadyExists));
        QCOMPARE(filesIn(src), (QStringList{"B.TXT", "D.TXT", "N1.TXT", "N2.TXT"}));
        QCOMPARE(read(src + "/N2.TXT"), QByteArray("N2.TXT"));
    }

    // A listed file that has been replaced by a directory is not taken along.
    void aDirectoryInPlaceOfAFileFailsItsRow_data() {
        QTest::addColumn<run::Operation>("op");
        QTest::newRow("rename") << run::Operation::Rename;
        QTest::newRow("move") << run::Operation::Move;
        QTest::newRow("copy") << run::Operation::Copy;
    }
    void aDirectoryInPlaceOfAFileFailsItsRow() {
        QFETCH(run::Operation, op);
        files({"A.TXT"});
        QDir(src).mkpath("B.TXT");
        write(src + "/B.TXT/inside", "x");
        Recorder r;
        run::Outcome o = run::perform(plan(op, src, dst, {"A.TXT", "B.TXT"}), r.hooks());
        QCOMPARE(o.status, run::Outcome::Failed);
        QCOMPARE(o.code, int(fs::FileNotFound));
        QCOMPARE(read(src + "/B.TXT/inside"), QByteArray("x"));
        QCOMPARE(filesIn(dst), QStringList{"N1.TXT"});
    }

    // What a row finds is what the run does: a directory that takes a listed name during the
    // run stays, and a destination renamed during the run ends it as a missing path.
    void changesDuringTheRun_data() {
        QTest::addColumn<run::Operation>("op");
        QTest::addColumn<bool>("renameDestination");
        QTest::addColumn<int>("code");
        QTest::newRow("rename, a directory in place of the second file")
            << run::Operation::Rename << false << int(fs::FileNotFound);
        // Found when the original is checked for its deletion, before the copy.
        QTest::newRow("move, a directory in place of the second file")
            << run::Operation::Move << false << int(fs::PathFileAccess);
        QTest::newRow("copy, a directory in place of the second file")
            << run::Operation::Copy << false << int(fs::PathFileAccess);
        QTest::newRow("rename, destination renamed")
            << run::Operation::Rename << true << int(fs::PathNotFound);
        QTest::newRow("move, destination renamed")
            << run::Operation::Move << true << int(fs::PathNotFound);
        QTest::newRow("copy, destination renamed")
            << run::Operation::Copy << true << int(fs::PathNotFound);
    }
    void changesDuringTheRun() {
        QFETCH(run::Operation, op);
        QFETCH(bool, renameDestination);
        QFETCH(int, code);
        files({"A.TXT", "B.TXT", "C.TXT"});
        Recorder r;
        bool done = false;
        r.onYield = [&](int row) {
            if (row != 1 || done)
                return;
            done = true;
            if (renameDestination) {
                QVERIFY(QDir().rename(dst, dst + "2"));
            } else {
                QVERIFY(QDir().rename(src + "/B.TXT", tmp->filePath("B.TXT")));
                QVERIFY(QDir(src).mkpath("B.TXT"));
            }
        };
        run::Outcome o = run::perform(plan(op, src, dst, {"A.TXT", "B.TXT", "C.TXT"}), r.hooks());
        QCOMPARE(o.status, run::Outcome::Failed);
        QCOMPARE(o.code, code);
        if (!renameDestination) {
            QCOMPARE(filesIn(dst), QStringList{"N1.TXT"});
            QVERIFY(QFileInfo(src + "/B.TXT").isDir());
            return;
        }
        // The destination is looked at once a frame: the rows of that frame went into it under
        // its new name, and every file is in one place or the other; both for a copy, and for
        // a move, whose originals are never deleted once the destination is not at its path.
        const QStringList all{"N1.TXT", "N2.TXT", "N3.TXT"}, originals{"A.TXT", "B.TXT", "C.TXT"};
        const qsizetype moved = filesIn(dst + "2").size();
        QVERIFY(moved >= 1);
        QCOMPARE(filesIn(dst + "2"), all.mid(0, moved));
        QCOMPARE(filesIn(src), op == run::Operation::Rename ? originals.mid(moved) : originals);
    }

    // A rename takes the listed names for files without a look at each where the source holds
    // no directory at all: one that takes a listed name while the windows have their turn is
    // still seen, in place or on the way to another directory, on volumes that count the
    // directories in a directory and on one that does not.
    void aDirectoryTakingANameDuringARenameStays_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("inPlace");
        for (const char *kind : {"tmpfs", "ext4", "fuse"}) {
            QTest::addRow("%s, in place", kind) << QString(kind) << true;
            QTest::addRow("%s, into another directory", kind) << QString(kind) << false;
        }
    }
    void aDirectoryTakingANameDuringARenameStays() {
        QFETCH(QString, kind);
        QFETCH(bool, inPlace);
        Scratch volume(kind, tmp->filePath("volume"), 64);
        MOUNT_OR_SKIP(volume);
        const QString from = tmp->filePath("volume/from"), to = tmp->filePath("volume/to");
        QVERIFY(QDir().mkpath(from));
        QVERIFY(QDir().mkpath(to));
        const QStringList names{"A.TXT", "B.TXT", "C.TXT"};
        for (const QString &name : names)
            write(from + "/" + name, name.toUtf8());
        Recorder r;
        r.onYield = [&](int row) {
            if (row == 1 && !QFileInfo(from + "/B.TXT").isDir()) {
                QVERIFY(QFile::remove(from + "/B.TXT"));
                QVERIFY(QDir().mkdir(from + "/B.TXT"));
            }
        };
        const QString destination = inPlace ? from : to;
        run::Outcome o =
            run::perform(plan(run::Operation::Rename, from, destination, names), r.hooks());
        QCOMPARE(o.status, run::Outcome::Failed);
        QCOMPARE(o.code, int(fs::FileNotFound));
        QVERIFY(QFileInfo(from + "/B.TXT").isDir());
        if (inPlace) {
            QCOMPARE(filesIn(from), (QStringList{"C.TXT", "N1.TXT"}));
        } else {
            QCOMPARE(filesIn(from), QStringList{"C.TXT"});
            QCOMPARE(filesIn(to), QStringList{"N1.TXT"});
        }
    }

    void missingDestinationFailsBeforeAnyRow() {
        files({"A.TXT"});
        Recorder r;
        run::Outcome o =
            run::perform(plan(run::Operation::Move, src, dst + "/gone", {"A.TXT"}), r.hooks());
        QCOMPARE(o.status, run::Outcome::Failed);
        QCOMPARE(o.code, int(fs::PathNotFound));
        QVERIFY(r.progressed.isEmpty());
        QCOMPARE(filesIn(src), QStringList{"A.TXT"});
    }

    // The directories as the lists read them. One put aside and replaced by a link to another
    // (someone else's doing in a shared folder) ends the run before any row, whatever a clash
    // would have been answered; one the user listed through a link of their own is the same
    // directory and is worked in.
    void aDirectoryNoLongerTheListedOneIsNotTouched_data() {
        QTest::addColumn<run::Operation>("op");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("swapped"); // the directory put aside: "src", "dst" or none
        QTest::addColumn<bool>("throughLinks");
        using O = run::Operation;
        QTest::newRow("rename, source swapped") << O::Rename << "C.TXT"
                                                << "src" << false;
        QTest::newRow("move, source swapped") << O::Move << "B.TXT"
                                              << "src" << false;
        QTest::newRow("move, destination swapped") << O::Move << "B.TXT"
                                                   << "dst" << false;
        QTest::newRow("copy, source swapped") << O::Copy << "B.TXT"
                                              << "src" << false;
        QTest::newRow("copy, destination swapped") << O::Copy << "B.TXT"
                                                   << "dst" << false;
        QTest::newRow("copy through links, destination swapped") << O::Copy << "B.TXT"
                                                                 << "dst" << true;
        QTest::newRow("rename through a link") << O::Rename << "C.TXT"
                                               << "" << true;
        QTest::newRow("move through links") << O::Move << "B.TXT"
                                            << "" << true;
        QTest::newRow("copy through links") << O::Copy << "B.TXT"
                                            << "" << true;
    }
    void aDirectoryNoLongerTheListedOneIsNotTouched() {
        QFETCH(run::Operation, op);
        QFETCH(QString, to);
        QFETCH(QString, swapped);
        QFETCH(bool, throughLinks);
        const QString home = tmp->filePath("home");
        QDir().mkpath(home);
        write(home + "/A.TXT", "home A");
        write(home + "/B.TXT", "home B");
        files({"A.TXT"});
        write(dst + "/B.TXT", "old B");
        QString source = src, destination = op == run::Operation::Rename ? src : dst;
        if (throughLinks) {
            QVERIFY(QFile::link(src, tmp->filePath("src link")));
            QVERIFY(QFile::link(dst, tmp->filePath("dst link")));
            source = tmp->filePath("src link");
            destination = op == run::Operation::Rename ? source : tmp->filePath("dst link");
        }
        fs::Identity sourceListed, destinationListed;
        QCOMPARE(fs::listFiles(source, false, &sourceListed), QStringList{"A.TXT"});
        destinationListed = fs::listDirectory(destination).identity;

        QString aside;
        if (!swapped.isEmpty()) {
            const QString listed = swapped == "src" ? src : dst;
            aside = listed + ".aside";
            QVERIFY(QDir().rename(listed, aside));
            QVERIFY(QFile::link(home, listed));
        }
        run::Plan p;
        p.operation = op;
        p.source = source;
        p.destination = destination;
        p.sourceListed = sourceListed;
        p.destinationListed = destinationListed;
        p.askOnClash = op != run::Operation::Rename;
        p.rows.push_back({"A.TXT", to});
        Recorder r;
        r.answers = {run::Answer::OverwriteAll};
        const run::Outcome o = run::perform(p, r.hooks());

        QCOMPARE(filesIn(home), (QStringList{"A.TXT", "B.TXT"}));
        QCOMPARE(read(home + "/A.TXT"), QByteArray("home A"));
        QCOMPARE(read(home + "/B.TXT"), QByteArray("home B"));
        if (!swapped.isEmpty()) {
            QCOMPARE(o.status, run::Outcome::Failed);
            QCOMPARE(o.code, int(fs::PathNotFound));
            QVERIFY(r.progressed.isEmpty());
            QVERIFY(r.asked.isEmpty());
            const QString srcNow = swapped == "src" ? aside : src;
            const QString dstNow = swapped == "dst" ? aside : dst;
            QCOMPARE(filesIn(srcNow), QStringList{"A.TXT"});
            QCOMPARE(filesIn(dstNow), QStringList{"B.TXT"});
            QCOMPARE(read(dstNow + "/B.TXT"), QByteArray("old B"));
            return;
        }
        QCOMPARE(o.status, run::Outcome::Done);
        if (op == run::Operation::Rename) {
            QCOMPARE(filesIn(src), QStringList{"C.TXT"});
            return;
        }
        QCOMPARE(r.asked, QList<int>{0});
        QCOMPARE(read(dst + "/B.TXT"), QByteArray("A.TXT"));
        QCOMPARE(filesIn(src), op == run::Operation::Move ? QStringList{} : QStringList{"A.TXT"});
    }

    // The same-name question is about the directory the run opened: the path led elsewhere
    // meanwhile, and what is there is neither asked about nor replaced.
    void theSameNameIsLookedForInTheOpenDestination() {
        const QString home = tmp->filePath("home");
        QDir().mkpath(home);
        write(home + "/B", "home B");
        files({"A", "B", "C"});
        run::Plan p = plan(run::Operation::Copy, src, dst, {});
        p.askOnClash = true;
        p.rows = {{"A", "A"}, {"C", "C"}, {"B", "B"}};
        Recorder r;
        r.answers = {run::Answer::OverwriteAll};
        // Once A is copied (it may wait for its name), before B is looked for.
        r.onYield = [&](int row) {
            if (row == 1 && !QFile::exists(dst + ".aside")) {
                QVERIFY(QDir().rename(dst, dst + ".aside"));
                QVERIFY(QFile::link(home, dst));
            }
        };
        const run::Outcome o = run::perform(p, r.hooks());
        QCOMPARE(o.status, run::Outcome::Failed);
        QCOMPARE(o.code, int(fs::PathNotFound));
        QVERIFY(r.asked.isEmpty());
        QCOMPARE(filesIn(home), QStringList{"B"});
        QCOMPARE(read(home + "/B"), QByteArray("home B"));
        QCOMPARE(read(dst + ".aside/A"), QByteArray("A"));
    }

    void stopIsSeenBeforeTheNextRowAndSettlesTheMovedOnes() {
        files({"A.TXT", "B.TXT", "C.TXT"});
        Recorder r;
        r.stopBefore = [](int row) { return row == 1; };
        run::Outcome o = run::perform(
            plan(run::Operation::Move, src, dst, {"A.TXT", "B.TXT", "C.TXT"}), r.hooks());
        QCOMPARE(o.status, run::Outcome::Stopped);
        QCOMPARE(filesIn(src), (QStringList{"B.TXT", "C.TXT"}));
        QCOMPARE(filesIn(dst), QStringList{"N1.TXT"});
    }

    void moveDeletesOriginalsOnlyOnceCopied() {
        QStringList names;
        for (int i = 0; i < 600; ++i) // more than one group of originals
            names << QString("F%1").arg(i, 3, 10, QChar('0'));
        files(names);
        Recorder r;
        run::Outcome o = run::perform(plan(run::Operation::Move, src, dst, names), r.hooks());
        QCOMPARE(o.status, run::Outcome::Done);
        QCOMPARE(filesIn(src), QStringList());
        QCOMPARE(filesIn(dst).size(), 600);
        QCOMPARE(read(dst + "/N600.TXT"), QByteArray("F599"));
    }

    // A program writes to an original after its copy was made, or saves it anew (writes a
    // temporary and renames it over the name, as editors do): the original is kept with the
    // change, and the run names it. Found once the last row is done, it leaves no row undone;
    // found by a group settled before the last row, or after a stop, it ends the run there.
    void moveKeepsAnOriginalThatChangedAfterItsCopy_data() {
        QTest::addColumn<bool>("savedAnew");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("stopBefore"); // -1: no stop
        QTest::addColumn<int>("undone");     // rows left as they were
        QTest::newRow("written to") << false << 3 << -1 << 0;
        QTest::newRow("saved anew") << true << 3 << -1 << 0;
        QTest::newRow("written to, the stop before the last row") << false << 3 << 2 << 1;
        QTest::newRow("written to, a group settled before the last row")
            << false << 300 << -1 << 300 - 256;
    }
    void moveKeepsAnOriginalThatChangedAfterItsCopy() {
        QFETCH(bool, savedAnew);
        QFETCH(int, count);
        QFETCH(int, stopBefore);
        QFETCH(int, undone);
        QStringList names{"A.TXT"};
        for (int i = 1; i < count; ++i)
            names << QString("F%1.TXT").arg(i, 3, 10, QChar('0'));
        files(names);
        Recorder r;
        r.stopBefore = [&](int row) { return row == stopBefore; };
        // Once A.TXT is copied (its copy may wait for its name), before it is deleted.
        r.onYield = [&](int row) {
            if (row != 1 || read(src + "/A.TXT") != "A.TXT")
                return;
            if (savedAnew) {
                write(src + "/.A.TXT.swp", "A.TXT and more");
                QVERIFY(::rename(QFile::encodeName(src + "/.A.TXT.swp").constData(),
                                 QFile::encodeName(src + "/A.TXT").constData()) == 0);
                return;
            }
            QFile f(src + "/A.TXT");
            QVERIFY(f.open(QIODevice::Append));
            f.write(" and more");
        };
        run::Outcome o = run::perform(plan(run::Operation::Move, src, dst, names), r.hooks());
        QCOMPARE(o.status, run::Outcome::Changed);
        QCOMPARE(o.file, QString("A.TXT"));
        QCOMPARE(o.rowsLeft, undone > 0);
        QCOMPARE(read(src + "/A.TXT"), QByteArray("A.TXT and more"));
        QCOMPARE(read(dst + "/N1.TXT"), QByteArray("A.TXT"));
        QCOMPARE(filesIn(src), QStringList{"A.TXT"} + names.mid(count - undone));
        QCOMPARE(filesIn(dst).size(), count - undone);
    }

    // On a card a file is known by its size and its time, in the card's steps, or, where the
    // driver keeps no times (it stamps a file it renames, as a move sets its originals aside,
    // and not one written to), by the data of its copy: an original written to or saved anew
    // after its copy, at the same size, is kept, and the unchanged one goes.
    void aCardKeepsAnOriginalChangedAtTheSameSize_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("size"); // of the changed original
        for (const char *kind : {"vfat", "exfat", "ntfs"}) {
            QTest::addRow("%s, written to", kind) << QString(kind) << "write" << 5;
            QTest::addRow("%s, written to at the end of 3 MiB", kind)
                << QString(kind) << "write" << (3 << 20) + 5;
            QTest::addRow("%s, saved anew", kind) << QString(kind) << "save" << 5;
        }
    }
    void aCardKeepsAnOriginalChangedAtTheSameSize() {
        QFETCH(QString, kind);
        QFETCH(QString, change);
        QFETCH(int, size);
        Scratch card(kind, tmp->filePath("card"), 64);
        MOUNT_OR_SKIP(card);
        const QString from = tmp->filePath("card/DCIM");
        QVERIFY(QDir().mkpath(from));
        const QByteArray original = QByteArray("A.JPG").leftJustified(size, 'A');
        QByteArray changed = original;
        changed[size - 1] = 'a';
        write(from + "/A.JPG", original);
        write(from + "/B.JPG", "B.JPG");
        // Taken long before: a change now is in another of the card's steps. Both times given,
        // as some of their drivers take "leave this one" for "now".
        const struct timespec taken[2] = {{1714555800, 0}, {1714555800, 0}};
        for (const char *name : {"/A.JPG", "/B.JPG"})
            QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(from + name).constData(), taken, 0) ==
                    0);
        Recorder r;
        r.onYield = [&](int row) {
            if (row != 1 || read(from + "/A.JPG") != original)
                return;
            if (change == "save") {
                write(from + "/A.TMP", changed);
                QVERIFY(::rename(QFile::encodeName(from + "/A.TMP").constData(),
                                 QFile::encodeName(from + "/A.JPG").constData()) == 0);
                return;
            }
            QFile f(from + "/A.JPG");
            QVERIFY(f.open(QIODevice::ReadWrite) && f.seek(size - 1));
            QCOMPARE(f.write("a"), qint64(1));
        };
        run::Outcome o =
            run::perform(plan(run::Operation::Move, from, dst, {"A.JPG", "B.JPG"}), r.hooks());
        QCOMPARE(o.status, run::Outcome::Changed);
        QCOMPARE(o.file, QString("A.JPG"));
        QCOMPARE(filesIn(from), QStringList{"A.JPG"});
        QVERIFY(read(from + "/A.JPG") == changed);
        QVERIFY(read(dst + "/N1.TXT") == original);
        QCOMPARE(read(dst + "/N2.TXT"), QByteArray("B.JPG"));
    }

    // Before originals are deleted their copies must be on the destination's device, and the
    // device still where the user chose it: one whose writes fail (a stick pulled), one detached
    // lazily (as desktops detach a pulled stick, folder and all) or another directory put at its
    // path keeps every original of the group, and the run ends with what the system said.
    void aDestinationNoLongerThereKeepsEveryOriginal_data() {
        QTest::addColumn<QString>("device"); // "", "tmpfs", or "failing": an ext4 image failing
        QTest::addColumn<QString>("change"); // made after the last copy
        QTest::addColumn<QList<int>>("codes");
        const QList<int> missing{fs::PathNotFound};
        // The loop device passes on the error of the full tmpfs under it, or its own; once ext4
        // has seen its writes fail it may turn itself read-only, and refuses the next one so.
        const QList<int> failing{fs::DeviceIO, fs::DiskFull, fs::PathFileAccess};
        QTest::newRow("renamed, another directory in its place")
            << QString() << QString("replace") << missing;
        QTest::newRow("detached lazily, its folder removed")
            << QString("tmpfs") << QString("detach and remove") << missing;
        QTest::newRow("detached lazily, its folder left")
            << QString("tmpfs") << QString("detach") << missing;
        QTest::newRow("its writes failing") << QString("failing") << QString() << failing;
        QTest::newRow("its writes failing, detached lazily (a stick pulled)")
            << QString("failing") << QString("detach") << failing;
    }
    void aDestinationNoLongerThereKeepsEveryOriginal() {
        QFETCH(QString, device);
        QFETCH(QString, change);
        QFETCH(QList<int>, codes);
        QString to = dst;
        std::unique_ptr<Mount> mount;
        std::unique_ptr<DiskImage> disk;
        if (device == "tmpfs") {
            mount = std::make_unique<Mount>(dst, "size=64m");
            MOUNT_OR_SKIP(*mount);
        } else if (device == "failing") {
            // An image larger than the tmpfs that holds it: its writing back fails.
            mount = std::make_unique<Mount>(tmp->filePath("small"), "size=3m");
            MOUNT_OR_SKIP(*mount);
            to = tmp->filePath("small/disk");
            disk = std::make_unique<DiskImage>(to, 64);
            MOUNT_OR_SKIP(*disk);
        }
        QStringList names;
        for (int i = 1; i <= 8; ++i) {
            names << QString("F%1").arg(i);
            write(src + "/" + names.last(), QByteArray(1 << 20, char('a' + i)));
        }
        Recorder r;
        bool changed = false;
        // Once the last is copied (in the second yield of its row: the copies may wait for their
        // names), before any original is deleted.
        int lastRowYields = 0;
        r.onYield = [&](int row) {
            if (row != 7 || changed || ++lastRowYields < 2)
                return;
            changed = true;
            const QByteArray path = QFile::encodeName(to);
            if (change == "replace") {
                QVERIFY(QDir().rename(to, to + "2"));
                QVERIFY(QDir().mkdir(to));
            }
            if (change.startsWith("detach"))
                QVERIFY(::umount2(path.constData(), MNT_DETACH) == 0);
            if (change == "detach and remove")
                QVERIFY(::rmdir(path.constData()) == 0);
        };
        run::Outcome o = run::perform(plan(run::Operation::Move, src, to, names), r.hooks());
        QVERIFY(changed || change.isEmpty());
        QCOMPARE(o.status, run::Outcome::Failed);
        QVERIFY2(codes.contains(o.code), qPrintable(QString::number(o.code)));
        QCOMPARE(filesIn(src), names);
        for (int i = 1; i <= 8; ++i)
            QCOMPARE(read(src + "/F" + QString::number(i)), QByteArray(1 << 20, char('a' + i)));
    }

    // To a FUSE file system, where a volume sync reaches no disk, each copy is flushed under its
    // hidden name before it is given its real one, and the directory that holds the names once
    // they are given, before the run ends and before any original of a move is deleted; as the
    // daemon sees the calls. A name given to data not yet flushed is left empty by a power cut.
    void copiesToFuseAreFlushedBeforeTheirNames_data() {
        QTest::addColumn<run::Operation>("op");
        QTest::addColumn<bool>("replaces"); // N3.TXT is there already, and replaced
        QTest::newRow("move") << run::Operation::Move << false;
        QTest::newRow("copy") << run::Operation::Copy << false;
        QTest::newRow("copy replacing a file") << run::Operation::Copy << true;
    }
    void copiesToFuseAreFlushedBeforeTheirNames() {
        QFETCH(run::Operation, op);
        QFETCH(bool, replaces);
        const QString backing = tmp->filePath("backing");
        QVERIFY(QDir().mkpath(backing + "/src"));
        QVERIFY(QDir().mkpath(backing + "/dst"));
        if (replaces)
            write(backing + "/dst/N3.TXT", "old");
        const QString log = tmp->filePath("fuse.log");
        FuseMount fuse(backing, tmp->filePath("fuse"), false, 0, log);
        MOUNT_OR_SKIP(fuse);
        const QString from = tmp->filePath("fuse/src"), to = tmp->filePath("fuse/dst");
        const QStringList names{"F1", "F2", "F3", "F4", "F5"};
        for (const QString &name : names)
            write(backing + "/src/" + name, name.toUtf8());
        run::Plan p = plan(op, from, to, names);
        p.askOnClash = replaces;
        Recorder r;
        r.answers = {run::Answer::OverwriteAll};
        QCOMPARE(run::perform(p, r.hooks()).status, run::Outcome::Done);
        QCOMPARE(filesIn(from), op == run::Operation::Move ? QStringList() : names);
        QCOMPARE(filesIn(to), (QStringList{"N1.TXT", "N2.TXT", "N3.TXT", "N4.TXT", "N5.TXT"}));
        QCOMPARE(read(to + "/N3.TXT"), QByteArray("F3"));

        const QList<QByteArray> calls = read(log).split('\n');
        auto find = [&](qsizetype after, auto match) {
            for (qsizetype i = after + 1; i < calls.size(); ++i) {
                if (match(calls[i]))
                    return i;
            }
            return qsizetype(-1);
        };
        for (int i = 0; i < names.size(); ++i) {
            const QByteArray copy = "/dst/N" + QByteArray::number(i + 1) + ".TXT";
            const QByteArray original = "/src/" + names[i].toUtf8();
            // Written under a hidden name, flushed, then given its name.
            const qsizetype named = find(-1, [&](const QByteArray &call) {
                return call.startsWith("rename ") && call.endsWith(" " + copy);
            });
            QVERIFY2(named >= 0, copy);
            const QByteArray written = calls[named].split(' ')[1];
            const qsizetype flushed =
                find(-1, [&](const QByteArray &c) { return c == "fsync " + written; });
            QVERIFY2(flushed >= 0 && flushed < named, written);
            const qsizetype dirFlushed =
                find(named, [](const QByteArray &c) { return c == "fsyncdir /dst"; });
            QVERIFY2(dirFlushed > named, copy);
            if (op != run::Operation::Move)
                continue;
            const qsizetype taken = find(
                -1, [&](const QByteArray &c) { return c.startsWith("rename " + original + " "); });
            QVERIFY2(taken >= 0, original);
            QVERIFY2(dirFlushed < taken, copy);
        }
    }

    // A volume that reports a write error only when the file is closed (FUSE, network shares):
    // the run ends there with the error, never as done. The refused copy is left under no name,
    // neither its own nor a temporary one, and the file it was to replace stays; the copies made
    // before it stay whole, and a move keeps the original of every file not copied.
    void aWriteErrorAtTheCloseEndsTheRun_data() {
        QTest::addColumn<run::Operation>("op");
        QTest::addColumn<int>("refused");   // the row whose copy the volume refuses
        QTest::addColumn<bool>("replaces"); // that row's new name is taken, and to be replaced
        using O = run::Operation;
        QTest::newRow("copy, the first file") << O::Copy << 0 << false;
        QTest::newRow("copy, a file in the middle") << O::Copy << 2 << false;
        QTest::newRow("copy, the last file") << O::Copy << 4 << false;
        QTest::newRow("copy replacing a file") << O::Copy << 2 << true;
        QTest::newRow("move, the first file") << O::Move << 0 << false;
        QTest::newRow("move, a file in the middle") << O::Move << 2 << false;
        QTest::newRow("move, the last file") << O::Move << 4 << false;
        QTest::newRow("move replacing a file") << O::Move << 2 << true;
    }
    void aWriteErrorAtTheCloseEndsTheRun() {
        QFETCH(run::Operation, op);
        QFETCH(int, refused);
        QFETCH(bool, replaces);
        Scratch volume("fuse-failing-close", tmp->filePath("fuse"), 64);
        MOUNT_OR_SKIP(volume);
        const QString to = tmp->filePath("fuse/dst");
        QVERIFY(QDir().mkpath(to));
        const QStringList names{"F1", "F2", "F3", "F4", "F5"};
        QList<QByteArray> data;
        for (int i = 0; i < names.size(); ++i) {
            data << (i == refused ? Scratch::RefusedAtClose : "") + names[i].toUtf8().repeated(999);
            write(src + "/" + names[i], data.last());
        }
        const QString taken = QString("N%1.TXT").arg(refused + 1);
        if (replaces)
            write(to + "/" + taken, "old");
        run::Plan p = plan(op, src, to, names);
        p.askOnClash = replaces;
        Recorder r;
        r.answers = {run::Answer::OverwriteAll};
        const run::Outcome o = run::perform(p, r.hooks());
        QCOMPARE(o.status, run::Outcome::Failed);
        QCOMPARE(o.code, int(fs::DeviceIO));

        QStringList copies;
        for (int i = 0; i < refused; ++i)
            copies << QString("N%1.TXT").arg(i + 1);
        if (replaces)
            copies << taken;
        QCOMPARE(filesIn(to), copies);
        for (int i = 0; i < refused; ++i)
            QCOMPARE(read(to + "/" + copies[i]), data[i]);
        if (replaces)
            QCOMPARE(read(to + "/" + taken), QByteArray("old"));
        const qsizetype moved = op == run::Operation::Move ? refused : 0;
        QCOMPARE(filesIn(src), names.mid(moved));
        for (qsizetype i = moved; i < names.size(); ++i)
            QCOMPARE(read(src + "/" + names[i]), data[i]);
    }

    // A power cut during a copy to ext4 leaves under each real name the whole copy, nothing, or
    // for the replaced file its old version, never an empty or a partial file; once the run is
    // done, every copy is on the disk. Cut before the replaced file, just after it (replacing
    // flushes it, which on ext4 writes every name made before it too), later, and at the end;
    // with large files also while a group's sync runs beside the copies of the next.
    void aPowerCutLeavesNoCopyEmptyOrPartUnderItsName_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("size");     // of the smallest file
        QTest::addColumn<int>("replaced"); // the row of the file there before
        QTest::addColumn<QList<int>>("cutBefore");
        QTest::addColumn<int>("diskMiB");
        QTest::newRow("small files, one group")
            << 600 << 4096 << 300 << QList<int>{100, 301, 550} << 64;
        QTest::newRow("files of 1 MiB, groups of 32 MiB")
            << 100 << (1 << 20) << 50 << QList<int>{20, 34, 40, 51, 66, 80} << 192;
    }
    void aPowerCutLeavesNoCopyEmptyOrPartUnderItsName() {
        QFETCH(int, count);
        QFETCH(int, size);
        QFETCH(int, replaced);
        QFETCH(QList<int>, cutBefore);
        QFETCH(int, diskMiB);
        PowerCutExt4 disk(tmp->filePath("disk"), diskMiB);
        MOUNT_OR_SKIP(disk);
        const QString to = tmp->filePath("disk/dst");
        QVERIFY(QDir().mkpath(to));
        const QString replacedName = QString("N%1.TXT").arg(replaced + 1);
        QStringList names;
        QList<QByteArray> data;
        for (int i = 0; i < count; ++i) {
            names << QString("F%1").arg(i, 3, 10, QChar('0'));
            data << QByteArray(size + i * 37 % 8192, char('a' + i % 26));
            write(src + "/" + names.last(), data.last());
        }
        write(to + "/" + replacedName, "old");
        ::sync(); // the old file is on the disk before the run
        run::Plan p = plan(run::Operation::Copy, src, to, names);
        p.askOnClash = true;
        Recorder r;
        r.answers = {run::Answer::OverwriteAll};
        QStringList cuts;
        r.onYield = [&](int row) {
            if (!cutBefore.isEmpty() && row == cutBefore.first()) {
                cutBefore.removeFirst();
                cuts << tmp->filePath(QString("cut%1").arg(cuts.size()));
                QCOMPARE(disk.cut(cuts.last()), QByteArray());
            }
        };
        QCOMPARE(run::perform(p, r.hooks()).status, run::Outcome::Done);
        QVERIFY(cutBefore.isEmpty());
        cuts << tmp->filePath(QString("cut%1").arg(cuts.size()));
        QCOMPARE(disk.cut(cuts.last()), QByteArray());

        for (const QString &cut : cuts) {
            QStringList wrong;
            const QStringList there = filesIn(cut + "/dst");
            for (const QString &name : there) {
                const int row = name.mid(1, name.size() - 5).toInt() - 1;
                const QByteArray now = read(cut + "/dst/" + name);
                if (!name.startsWith('N') || row < 0 || row >= count ||
                    (now != data[row] && !(row == replaced && now == "old")))
                    wrong << QString("%1 (%2 bytes)").arg(name).arg(now.size());
            }
            QVERIFY2(wrong.isEmpty(), qPrintable(QString("%1 of %2 files wrong after %3: %4")
                                                     .arg(wrong.size())
                                                     .arg(there.size())
                                                     .arg(cut, wrong.mid(0, 5).join(", "))));
        }
        QCOMPARE(filesIn(cuts.last() + "/dst").size(), count);
        QCOMPARE(read(cuts.last() + "/dst/" + replacedName), data[replaced]);
    }

    void moveStopsBeforeCopyingAnOriginalItCannotDelete() {
        QStringList names;
        for (int i = 1; i <= 10; ++i)
            names << QString("F%1").arg(i, 2, 10, QChar('0'));
        files(names);
        QVERIFY(::chmod(QFile::encodeName(src + "/F03").constData(), 0444) == 0);
        Recorder r;
        run::Outcome o = run::perform(plan(run::Operation::Move, src, dst, names), r.hooks());
        QCOMPARE(o.status, run::Outcome::Failed);
        QCOMPARE(o.code, int(fs::PathFileAccess));
        QCOMPARE(filesIn(dst), (QStringList{"N1.TXT", "N2.TXT"}));
        QCOMPARE(filesIn(src).size(), 8);
    }

    void moveOfAFileListedTwiceFailsTheSecondRow() {
        files({"A.TXT", "B.TXT"});
        Recorder r;
        run::Outcome o = run::perform(
            plan(run::Operation::Move, src, dst, {"A.TXT", "A.TXT", "B.TXT"}), r.hooks());
        QCOMPARE(o.status, run::Outcome::Failed);
        QCOMPARE(o.code, int(fs::FileNotFound));
        QCOMPARE(filesIn(dst), QStringList{"N1.TXT"});
        QCOMPARE(filesIn(src), QStringList{"B.TXT"});
    }

    // One original of a group that cannot be deleted leaves the others of the group to be
    // deleted all the same.
    void aFailedDeletionStillSettlesTheRestOfTheGroup() {
        files({"A.TXT", "B.TXT", "C.TXT"});
        Recorder r;
        // Once A.TXT is copied (its copy may wait for its name), before it is deleted.
        r.onYield = [&](int row) {
            if (row == 1)
                QFile::remove(src + "/A.TXT");
        };
        run::Outcome o = run::perform(
            plan(run::Operation::Move, src, dst, {"A.TXT", "B.TXT", "C.TXT"}), r.hooks());
        QCOMPARE(o.status, run::Outcome::Failed);
        QCOMPARE(o.code, int(fs::FileNotFound));
        QCOMPARE(filesIn(src), QStringList());
        QCOMPARE(filesIn(dst), (QStringList{"N1.TXT", "N2.TXT", "N3.TXT"}));
    }

    void copyAsksAtEachClash_data() {
        QTest::addColumn<QList<run::Answer>>("answers");
        QTest::addColumn<run::Outcome::Status>("status");
        QTest::addColumn<QList<int>>("asked");
        QTest::addColumn<QStringList>("contents"); // of B, C and D at the destination
        using A = run::Answer;
        QTest::newRow("abort at the first clash")
            << QList<A>{A::Abort} << run::Outcome::Aborted << QList<int>{1}
            << QStringList{"old B", "old C", "(missing)"};
        QTest::newRow("overwrite, then abort")
            << QList<A>{A::Overwrite, A::Abort} << run::Outcome::Aborted << QList<int>{1, 2}
            << QStringList{"B", "old C", "(missing)"};
        QTest::newRow("overwrite each")
            << QList<A>{A::Overwrite, A::Overwrite} << run::Outcome::Done << QList<int>{1, 2}
            << QStringList{"B", "C", "D"};
        QTest::newRow("overwrite all asks once") << QList<A>{A::OverwriteAll} << run::Outcome::Done
                                                 << QList<int>{1} << QStringList{"B", "C", "D"};
    }
    void copyAsksAtEachClash() {
        QFETCH(QList<run::Answer>, answers);
        QFETCH(run::Outcome::Status, status);
        QFETCH(QList<int>, asked);
        QFETCH(QStringList, contents);
        files({"A", "B", "C", "D"});
        write(dst + "/B", "old B");
        write(dst + "/C", "old C");
        run::Plan p;
        p.operation = run::Operation::Copy;
        p.source = src;
        p.destination = dst;
        p.askOnClash = true;
        for (const char *name : {"A", "B", "C", "D"})
            p.rows.push_back({name, name});
        Recorder r;
        r.answers = answers;
        QCOMPARE(run::perform(p, r.hooks()).status, status);
        QCOMPARE(r.asked, asked);
        QCOMPARE(read(dst + "/A"), QByteArray("A"));
        QCOMPARE((QStringList{read(dst + "/B"), read(dst + "/C"), read(dst + "/D")}), contents);
        QCOMPARE(filesIn(src).size(), 4);
    }

    void overwritingKeepsTheOldFileWhenTheCopyFails() {
        QTemporaryDir small;
        Mount mount(small.path(), "size=64k");
        MOUNT_OR_SKIP(mount);
        write(src + "/BIG", QByteArray(1 << 20, 'b'));
        write(small.path() + "/BIG", "old");
        run::Plan p;
        p.operation = run::Operation::Move;
        p.source = src;
        p.destination = small.path();
        p.askOnClash = true;
        p.rows.push_back({"BIG", "BIG"});
        Recorder r;
        r.answers = {run::Answer::Overwrite};
        run::Outcome o = run::perform(p, r.hooks());
        QCOMPARE(o.status, run::Outcome::Failed);
        QCOMPARE(o.code, int(fs::DiskFull));
        QCOMPARE(read(small.path() + "/BIG"), QByteArray("old"));
        QCOMPARE(filesIn(small.path()), QStringList{"BIG"});
        QCOMPARE(read(src + "/BIG").size(), 1 << 20);
    }

    // A destination that is a hard link to the source is the source: never overwritten.
    void theSourceItselfIsNeverOverwritten() {
        files({"A"});
        QVERIFY(::link(QFile::encodeName(src + "/A").constData(),
                       QFile::encodeName(dst + "/A").constData()) == 0);
        run::Plan p;
        p.operation = run::Operation::Move;
        p.source = src;
        p.destination = dst;
        p.askOnClash = true;
        p.rows.push_back({"A", "A"});
        Recorder r;
        r.answers = {run::Answer::Overwrite};
        run::Outcome o = run::perform(p, r.hooks());
        QCOMPARE(o.status, run::Outcome::Failed);
        QCOMPARE(o.code, int(fs::PermissionDenied));
        QCOMPARE(read(src + "/A"), QByteArray("A"));
        QCOMPARE(read(dst + "/A"), QByteArray("A"));
    }

    // What the copy step keeps, on real file systems: a source changed while it is copied
    // leaves no copy; two names of one file are two files, one name listed twice is one; a
    // move keeps a link a link, a copy follows it; holes stay holes; both times come along,
    // also onto a card whose driver takes "leave this one" for "now".
    void copyStepKeeps_data() {
        QTest::addColumn<QString>("kind"); // of the source's and the destination's volumes
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("oneVolume"); // source and destination on one volume
        for (const char *kind : {"tmpfs", "ext4", "fuse"}) {
            QTest::addRow("%s: copy of a source cut during its copy", kind)
                << kind << "cut copy" << false;
            QTest::addRow("%s: move of a source cut during its copy", kind)
                << kind << "cut move" << false;
            QTest::addRow("%s: move of links to another volume", kind) << kind << "links" << false;
            QTest::addRow("%s: copy of links", kind) << kind << "link copy" << false;
            QTest::addRow("%s: times", kind) << kind << "times" << false;
        }
        for (const char *kind : {"tmpfs", "ext4"}) {
            QTest::addRow("%s: move of two names of one file", kind)
                << kind << "hard links" << false;
            QTest::addRow("%s: move of links within the volume", kind) << kind << "links" << true;
            QTest::addRow("%s: copy of a sparse file", kind) << kind << "sparse" << false;
        }
        QTest::newRow("card: times, there and back") << "fuse-card"
                                                     << "times" << false;
    }
    void copyStepKeeps() {
        QFETCH(QString, kind);
        QFETCH(QString, what);
        QFETCH(bool, oneVolume);
        const bool sparse = what == QLatin1String("sparse");
        Scratch a(kind, tmp->filePath("a"), 64);
        MOUNT_OR_SKIP(a);
        // The sparse file's copy needs room for its data only.
        std::unique_ptr<Scratch> b;
        if (!oneVolume) {
            b = std::make_unique<Scratch>(kind, tmp->filePath("b"), sparse ? 16 : 64);
            MOUNT_OR_SKIP(*b);
        }
        src = tmp->filePath("a/src");
        dst = tmp->filePath(oneVolume ? "a/dst" : "b/dst");
        QVERIFY(QDir().mkpath(src));
        QVERIFY(QDir().mkpath(dst));
        auto path = [](const QString &dir, const char *name) {
            return QFile::encodeName(dir + QLatin1Char('/') + QLatin1String(name));
        };
        auto linkText = [&](const QString &dir, const char *name) {
            char text[256];
            const ssize_t n = ::readlink(path(dir, name).constData(), text, sizeof text);
            return n < 0 ? QByteArray("(no link)") : QByteArray(text, n);
        };
        auto hiddenDirs = [](const QString &dir) {
            return QDir(dir).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        Recorder r;
        run::Hooks hooks = r.hooks();

        if (what.startsWith(QLatin1String("cut"))) {
            const bool move = what == QLatin1String("cut move");
            QByteArray data(20 << 20, 'x');
            for (qsizetype i = 0; i < data.size(); i += 4096)
                data[i] = char(i >> 12);
            write(src + "/big.bin", data);
            files({"after.txt"});
            // Cut to 5 MiB the first time the copy lets the window paint.
            bool cut = false;
            hooks.paint = [&] {
                if (!cut)
                    QVERIFY(::truncate(path(src, "big.bin").constData(), 5 << 20) == 0);
                cut = true;
            };
            const run::Outcome o =
                run::perform(plan(move ? run::Operation::Move : run::Operation::Copy, src, dst,
                                  {"big.bin", "after.txt"}),
                             hooks);
            QVERIFY(cut);
            QCOMPARE(o.status, run::Outcome::SourceChanged);
            QCOMPARE(o.file, QStringLiteral("big.bin"));
            QCOMPARE(filesIn(dst), QStringList());
            QCOMPARE(filesIn(src), (QStringList{"after.txt", "big.bin"}));
            QCOMPARE(read(src + "/big.bin"), data.left(5 << 20));
            QCOMPARE(hiddenDirs(dst), QStringList());
        } else if (what == QLatin1String("hard links")) {
            files({"a.txt", "c.txt"});
            QVERIFY(::link(path(src, "a.txt").constData(), path(src, "b.txt").constData()) == 0);
            const run::Outcome o = run::perform(
                plan(run::Operation::Move, src, dst, {"a.txt", "b.txt", "c.txt", "a.txt"}), hooks);
            QCOMPARE(o.status, run::Outcome::Failed);
            QCOMPARE(o.code, int(fs::FileNotFound)); // the fourth row: a.txt is gone
            QCOMPARE(r.progressed, (QList<int>{0, 1, 2, 3}));
            QCOMPARE(filesIn(dst), (QStringList{"N1.TXT", "N2.TXT", "N3.TXT"}));
            QCOMPARE(read(dst + "/N1.TXT"), QByteArray("a.txt"));
            QCOMPARE(read(dst + "/N2.TXT"), QByteArray("a.txt"));
            QCOMPARE(read(dst + "/N3.TXT"), QByteArray("c.txt"));
            QCOMPARE(filesIn(src), QStringList());
            QCOMPARE(hiddenDirs(src), QStringList());
        } else if (what == QLatin1String("links") || what == QLatin1String("link copy")) {
            const bool move = what == QLatin1String("links");
            files({"a.txt"});
            QVERIFY(::symlink("a.txt", path(src, "link").constData()) == 0);
            QVERIFY(::symlink("nowhere/x", path(src, "dangling").constData()) == 0);
            const run::Outcome o =
                run::perform(plan(move ? run::Operation::Move : run::Operation::Copy, src, dst,
                                  {"link", "dangling"}),
                             hooks);
            if (move) {
                QCOMPARE(o.status, run::Outcome::Done);
                QCOMPARE(linkText(dst, "N1.TXT"), QByteArray("a.txt"));
                QCOMPARE(linkText(dst, "N2.TXT"), QByteArray("nowhere/x"));
                QCOMPARE(filesIn(src), QStringList{"a.txt"});
            } else {
                QCOMPARE(o.status, run::Outcome::Failed);
                QCOMPARE(o.code, int(fs::FileNotFound));
                QCOMPARE(linkText(dst, "N1.TXT"), QByteArray("(no link)"));
                QCOMPARE(read(dst + "/N1.TXT"), QByteArray("a.txt"));
                QCOMPARE(filesIn(dst), QStringList{"N1.TXT"});
                QCOMPARE(filesIn(src), (QStringList{"a.txt", "dangling", "link"}));
            }
            QCOMPARE(read(src + "/a.txt"), QByteArray("a.txt"));
            QCOMPARE(hiddenDirs(src), QStringList());
        } else if (sparse) {
            // 1 GiB that holds 8 KiB, and ends in a hole.
            const qint64 size = qint64(1) << 30;
            const int fd = ::open(path(src, "sparse.bin").constData(), O_WRONLY | O_CREAT, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::pwrite(fd, "head", 4, 0), ssize_t(4));
            QCOMPARE(::pwrite(fd, "middle", 6, size / 3), ssize_t(6));
            QVERIFY(::ftruncate(fd, size) == 0);
            ::close(fd);
            const run::Outcome o =
                run::perform(plan(run::Operation::Copy, src, dst, {"sparse.bin"}), hooks);
            QCOMPARE(o.status, run::Outcome::Done);
            struct stat from, to;
            QVERIFY(::stat(path(src, "sparse.bin").constData(), &from) == 0);
            QVERIFY(::stat(path(dst, "N1.TXT").constData(), &to) == 0);
            QCOMPARE(qint64(to.st_size), size);
            QVERIFY2(to.st_blocks <= from.st_blocks,
                     qPrintable(QString("%1 blocks for %2").arg(to.st_blocks).arg(from.st_blocks)));
            QFile copy(dst + "/N1.TXT");
            QVERIFY(copy.open(QIODevice::ReadOnly));
            QCOMPARE(copy.read(8), QByteArray("head\0\0\0\0", 8));
            QVERIFY(copy.seek(size / 3 - 1));
            QCOMPARE(copy.read(8), QByteArray("\0middle\0", 8));
            QVERIFY(copy.seek(size - 4));
            QCOMPARE(copy.read(8), QByteArray(4, '\0'));
        } else {
            // Times in steps of 2 s where the card keeps them so, exact elsewhere.
            const bool card = kind == QLatin1String("fuse-card");
            files({"t.txt"});
            const struct timespec times[2] = {{1000000001, 250000000}, {981172801, 500000000}};
            QVERIFY(::utimensat(AT_FDCWD, path(src, "t.txt").constData(), times, 0) == 0);
            auto kept = [&](const struct timespec &t) {
                return card ? qint64(t.tv_sec - t.tv_sec % 2) * 1000000000
                            : qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
            };
            auto ns = [](const struct timespec &t) {
                return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
            };
            QCOMPARE(run::perform(plan(run::Operation::Copy, src, dst, {"t.txt"}), hooks).status,
                     run::Outcome::Done);
            struct stat st;
            QVERIFY(::stat(path(dst, "N1.TXT").constData(), &st) == 0);
            QCOMPARE(ns(st.st_mtim), kept(times[1]));
            QCOMPARE(ns(st.st_atim), kept(times[0]));
            // Moved back, the copy is what was copied: deleted, its times as the card had them.
            const QString back = tmp->filePath("a/back");
            QVERIFY(QDir().mkpath(back));
            const run::Outcome o =
                run::perform(plan(run::Operation::Move, dst, back, {"N1.TXT"}), hooks);
            QCOMPARE(o.status, run::Outcome::Done);
            QCOMPARE(filesIn(dst), QStringList());
            QVERIFY(::stat(path(back, "N1.TXT").constData(), &st) == 0);
            QCOMPARE(ns(st.st_mtim), kept(times[1]));
            QCOMPARE(ns(st.st_atim), kept(times[0]));
        }
    }

    // Each copy and moved file has its source's permission bits, also those the user's umask
    // takes from a new file and where a default ACL of the destination gives new files others.
    void copiesKeepTheirModes_data() {
        QTest::addColumn<QString>("kind"); // of the destination's volume
        QTest::addColumn<bool>("defaultAcl");
        for (const char *kind : {"tmpfs", "ext4", "fuse"}) {
            QTest::addRow("%s", kind) << kind << false;
            if (QLatin1String(kind) != QLatin1String("fuse"))
                QTest::addRow("%s, a default ACL", kind) << kind << true;
        }
    }
    void copiesKeepTheirModes() {
        QFETCH(QString, kind);
        QFETCH(bool, defaultAcl);
        Scratch b(kind, tmp->filePath("b"), 64);
        MOUNT_OR_SKIP(b);
        const QString to = tmp->filePath("b/dst");
        QVERIFY(QDir().mkpath(to));
        const QByteArray toBytes = QFile::encodeName(to);
        if (defaultAcl) {
            // Owner all, group and others nothing: a file made here gets at most 0700.
            struct Entry {
                quint16 tag, perm;
                quint32 id;
            };
            struct {
                quint32 version = 2;
                Entry entries[3] = {{0x01, 7, ~0u}, {0x04, 0, ~0u}, {0x20, 0, ~0u}};
            } acl;
            if (::setxattr(toBytes.constData(), "system.posix_acl_default", &acl, sizeof acl, 0) !=
                0)
                QSKIP(qPrintable("no default ACL here: " + QString(std::strerror(errno))));
        }
        const mode_t modes[] = {0644, 0600, 0640, 0755, 0444, 0400, 0666, 0777, 0750};
        for (const mode_t mode : modes) {
            const QString name = QDir(src).filePath(QString::number(mode, 8) + ".TXT");
            write(name, name.toUtf8());
            QVERIFY(::chmod(QFile::encodeName(name).constData(), mode) == 0);
        }
        // Copied all, as the file operations window copies; moved those a move may delete.
        for (const run::Operation op : {run::Operation::Copy, run::Operation::Move}) {
            const bool move = op == run::Operation::Move;
            const QString dir = to + (move ? "/moved" : "/copied");
            QVERIFY(QDir().mkpath(dir));
            run::Plan p = plan(op, src, dir, {});
            p.askOnClash = !move;
            for (const mode_t mode : modes) {
                if (!move || (mode & S_IWUSR))
                    p.rows.push_back(
                        {QString::number(mode, 8) + ".TXT", QString::number(mode, 8) + ".COPY"});
            }
            Recorder r;
            QCOMPARE(run::perform(p, r.hooks()).status, run::Outcome::Done);
            for (const run::Row &row : p.rows) {
                struct stat st;
                QVERIFY(::stat(QFile::encodeName(dir + '/' + row.to).constData(), &st) == 0);
                QCOMPARE(QString::number(st.st_mode & 07777, 8) + ".COPY", row.to);
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestRun)
#include "tst_run.moc"
