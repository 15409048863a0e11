// Copy, move and delete of the file operations window under real faults, landed between two
// files or while a question is open: full and read-only volumes, directories removed or renamed,
// files removed or changed, an original written to after or during its copy. Each run must end
// with its message and its end step and lose nothing.

#include <QtTest>
#include <sys/statvfs.h>

#include "COPYMODE/COPYMODE.h"
#include "DOUMEI/DOUMEI.h"
#include "KILLFILE/KILLFILE.h"
#include "NOWDOING/NOWDOING.h"
#include "RENAME/Form1.h"
#include "common/shared.h"
#include "support/menus.h"
#include "support/midrun.h"

using midrun::Fault;
using midrun::Scene;

namespace {
const QStringList Names{"F1.DAT", "F2.DAT", "F3.DAT", "F4.DAT", "F5.DAT"};

struct Texts {
    QString done, doneTitle, abandoned;
};
Texts textsOf(const QString &op) {
    if (op == "copy")
        return {"コピーが終了しました。", "FILEのコピー", "コピーを中止します。"};
    return {"ファイルの移動が終了しました。", "FILEの移動", "ファイルの移動を中止します。"};
}

qint64 usedBytes(const QString &path) {
    struct statvfs st;
    if (::statvfs(fs::encodeName(path).constData(), &st) != 0)
        return 0;
    return qint64(st.f_blocks - st.f_bfree) * qint64(st.f_frsize);
}

QStringList filesOf(const QString &dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}
} // namespace

Q_DECLARE_METATYPE(Fault)

class TestCopymodeFaults : public QObject {
    Q_OBJECT
    Form1 *form = nullptr;

    COPYMODE &copymode() { return ui::window<COPYMODE>(); }

    // The file operations window from src to dst, every file of src selected.
    void open(const QString &src, const QString &dst) {
        QCOMPARE(form->Dir1->setPath(src), 0);
        menuItem(form->FILEITEM, 4)->trigger();
        QVERIFY(copymode().isVisible());
        copymode().ODrive->refresh();
        copymode().NDrive->refresh();
        QCOMPARE(copymode().NDir->setPath(dst), 0);
        QCOMPARE(copymode().NDIRLABEL->caption(), dst);
        copymode().OFile->selectAll();
    }

    void start(const QString &op) {
        if (op == "copy")
            copymode().COPYBT_Click();
        else
            copymode().IDOBT_Click();
    }

    // The end step: a path that cannot be reached keeps both sides, else the source side shows
    // the destination, read anew.
    void verifyEndStep(int code, const QString &src, const QString &dst) {
        QVERIFY(!visibleWindow("NOWDOING"));
        QVERIFY(copymode().isVisible());
        QVERIFY(!form->isVisible());
        QVERIFY(!copymode().isDisabled());
        QCOMPARE(CANCELFLAG, qint16(0));
        QCOMPARE(copymode().NDIRLABEL->caption(), dst);
        QCOMPARE(DOUMEIANSWER, qint16(0));
        if (code == fs::PathFileAccess || code == fs::PathNotFound) {
            QCOMPARE(copymode().ODir->path(), src);
        } else {
            QCOMPARE(copymode().ODir->path(), dst);
            QStringList listed;
            for (int i = 0; i < copymode().OFile->count(); ++i)
                listed << copymode().OFile->name(i);
            QCOMPARE(listed, fs::listFiles(dst));
        }
    }

private slots:
    void initTestCase() {
        ui::initLook();
        form = &ui::window<Form1>();
        form->showModeless();
    }

    void cleanup() {
        // The test's volumes are gone: what the lists say of them is answered here.
        MessageBoxes boxes;
        QCOMPARE(form->Dir1->setPath(QDir::tempPath()), 0);
        if (copymode().isVisible())
            copymode().FILEITEM_Click(4);
    }

    void faultInTheMiddleOfARun_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("sameVolume");
        QTest::addColumn<QString>("op");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("code"); // the failure's code; 0 none, -1 the kept original
        struct Row {
            const char *name;
            Fault fault;
            int move, copy; // code per operation; -2 not tried there
        };
        const int no = -2;
        const Row rows[] = {
            {"destination full", Fault::DiskFull, fs::DiskFull, fs::DiskFull},
            {"destination remounted read-only", Fault::DestinationReadOnly, fs::PathFileAccess,
             fs::PathFileAccess},
            {"source remounted read-only", Fault::SourceReadOnly, fs::PathFileAccess, 0},
            {"destination removed", Fault::DestinationRemoved, fs::PathNotFound, fs::PathNotFound},
            {"destination renamed", Fault::DestinationRenamed, fs::PathNotFound, fs::PathNotFound},
            {"source removed", Fault::SourceRemoved, fs::PathNotFound, fs::PathNotFound},
            // The rows go on from the directory under its new name into the destination shown.
            {"source renamed", Fault::SourceRenamed, 0, 0},
            {"third file removed", Fault::FileRemoved, fs::FileNotFound, fs::FileNotFound},
            {"third file rewritten", Fault::FileRewritten, 0, 0},
            {"third file replaced by another", Fault::FileReplaced, 0, 0},
            {"third file replaced by a directory", Fault::FileReplacedByDir, fs::FileNotFound,
             fs::FileNotFound},
            // Asked about before the third file, it is made in the yield before its copy; the
            // copy never replaces what it was not asked about.
            {"a file of the third name made at the destination", Fault::TargetAppears,
             fs::FileAlreadyExists, fs::FileAlreadyExists},
            {"third file's copy refused when closed", Fault::RefusedAtClose, fs::DeviceIO,
             fs::DeviceIO},
            {"first original appended to after its copy", Fault::AppendedAfterCopy, -1, no},
            {"first original appended to by another client after its copy",
             Fault::AppendedBehindTheMount, -1, no},
        };
        auto onExt4 = [](Fault f) {
            return f == Fault::DiskFull || f == Fault::DestinationReadOnly ||
                   f == Fault::SourceReadOnly || f == Fault::AppendedAfterCopy;
        };
        // Within one volume a move is a copy and a deletion all the same.
        auto onOneVolume = [](Fault f) {
            return f != Fault::DiskFull && f != Fault::DestinationReadOnly &&
                   f != Fault::SourceReadOnly;
        };
        for (const char *kind : {"tmpfs", "ext4", "fuse", "fuse-cached", "fuse-failing-close"}) {
            for (const bool same : {false, true}) {
                if (same && QByteArray(kind) != "tmpfs")
                    continue;
                for (const Row &row : rows) {
                    if ((QByteArray(kind) == "ext4" && !onExt4(row.fault)) ||
                        ((QByteArray(kind) == "fuse-cached") !=
                         (row.fault == Fault::AppendedBehindTheMount)) ||
                        ((QByteArray(kind) == "fuse-failing-close") !=
                         (row.fault == Fault::RefusedAtClose)) ||
                        (same && !onOneVolume(row.fault)))
                        continue;
                    const std::pair<const char *, int> ops[] = {{"move", row.move},
                                                                {"copy", row.copy}};
                    for (const auto &[op, code] : ops) {
                        if (code != no)
                            QTest::addRow("%s%s, %s, %s", kind, same ? ", one volume" : "", op,
                                          row.name)
                                << QString(kind) << same << QString(op) << row.fault << code;
                    }
                }
            }
        }
    }
    void faultInTheMiddleOfARun() {
        QFETCH(QString, kind);
        QFETCH(bool, sameVolume);
        QFETCH(QString, op);
        QFETCH(Fault, fault);
        QFETCH(int, code);
        const bool full = fault == Fault::DiskFull;
        const bool appends =
            fault == Fault::AppendedAfterCopy || fault == Fault::AppendedBehindTheMount;
        // A full tmpfs of 1 MiB takes three of the five files; the ext4 image has less room
        // for them than its size says.
        Scene scene(kind, sameVolume ? Scene::SameVolume : Scene::OtherVolume, Names,
                    full ? 300 << 10 : 1000, full ? (kind == "ext4" ? 2 : 1) : 16);
        if (const char *why = scene.whyNot())
            QSKIP(why);
        const QString &src = scene.src, &dst = scene.dst;
        scene.expect(fault);
        open(src, dst);
        QCOMPARE(copymode().OFile->selectedRows().size(), 5);

        // Two files done: the fault lands before the third (after the first for the append), in
        // the yield after the copy of the last one done.
        const int doneBefore = appends ? 1 : 2;
        MidRun mid([&] { return inHand(Names[doneBefore - 1]); }, [&] { scene.act(fault); },
                   fault == Fault::TargetAppears ? 2 : 1);
        MessageBoxes boxes;
        start(op);
        QVERIFY(full || mid.fired());

        const Texts texts = textsOf(op);
        QCOMPARE(boxes.shown.size(), 1);
        const MessageBoxes::Box &box = boxes.shown[0];
        QVERIFY(box.progressShown);
        if (code == 0) {
            QCOMPARE(box.text, texts.done);
            QCOMPARE(box.title, texts.doneTitle);
            QCOMPARE(box.icon, QMessageBox::NoIcon);
        } else {
            const QString text =
                code == -1
                    ? "コピーの後で変更されたため、元のファイルを残しました。\n" + src + "/F1.DAT"
                    : fs::errorText(code) + "\n" + texts.abandoned;
            QCOMPARE(box.text, text);
            QCOMPARE(box.title, QString("警告"));
            QCOMPARE(box.icon, QMessageBox::Warning);
        }
        verifyEndStep(code, src, dst);

        // Nothing lost, nothing half-written, nothing left over; each file under its own name.
        const QMultiMap<QByteArray, QString> where = scene.account();
        QVERIFY(!QTest::currentTestFailed());
        QStringList destinationSide{dst};
        if (fault == Fault::DestinationRemoved)
            destinationSide << scene.destinationVolume + "/aside";
        if (fault == Fault::DestinationRenamed)
            destinationSide << scene.destinationVolume + "/renamed";
        int copies = 0, originals = 0;
        for (auto it = where.cbegin(); it != where.cend(); ++it) {
            const QFileInfo file(it.value());
            if (it.key() == scene.appeared) {
                QCOMPARE(it.value(), dst + "/F3.DAT");
                continue;
            }
            (destinationSide.contains(file.path()) ? copies : originals)++;
            QVERIFY2(scene.rowOf(it.key()) == Names.indexOf(file.fileName()),
                     qPrintable(it.value()));
        }
        if (full)
            QVERIFY2(copies >= 1 && copies < 5, "the volume takes some of the files");
        else if (fault == Fault::DestinationRenamed)
            QVERIFY(copies >= 2); // looked at once a frame: that frame's rows went on into it
        else if (kind == "ext4" && fault == Fault::DestinationReadOnly)
            QCOMPARE(copies, 0); // they wait for their names until their data is on the disk
        else
            QCOMPARE(copies, code == 0 || code == -1 ? 5 : 2);
        // Originals that could not be deleted, or were taken away before they could be, stay;
        // so do those whose destination is no longer at its path when they would go.
        const bool originalsStay =
            op == "copy" || fault == Fault::SourceReadOnly || fault == Fault::SourceRemoved ||
            fault == Fault::DestinationRemoved || fault == Fault::DestinationRenamed;
        const int kept = originalsStay ? 5 : 5 - copies + appends;
        QCOMPARE(originals, kept - (fault == Fault::FileRemoved));
        if (appends) {
            QCOMPARE(read(src + "/F1.DAT"), scene.appended);
            QCOMPARE(read(dst + "/F1.DAT"), scene.rowContents[0]);
        }
        if (fault == Fault::FileReplacedByDir)
            QCOMPARE(read(src + "/F3.DAT/inside"), QByteArray("inside"));
    }

    // Another program appends to a large file while its copy is being written: no copy of it is
    // kept, under any name, the run ends there and says which file it was; the original stays.
    void appendedWhileItsCopyIsWritten_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("op");
        for (const char *kind : {"tmpfs", "ext4", "fuse"})
            for (const char *op : {"move", "copy"})
                QTest::addRow("%s, %s", kind, op) << QString(kind) << QString(op);
    }
    void appendedWhileItsCopyIsWritten() {
        QFETCH(QString, kind);
        QFETCH(QString, op);
        Scene scene(kind, Scene::OtherVolume, Names.mid(0, 2), 1000, 64);
        if (const char *why = scene.whyNot())
            QSKIP(why);
        const QString &src = scene.src, &dst = scene.dst;
        // Large enough to be copied in several chunks, with painting between them.
        scene.rowContents[0] = midrun::contentOf("F1.DAT", 20 << 20);
        write(src + "/F1.DAT", scene.rowContents[0]);
        open(src, dst);
        const qint64 before = usedBytes(dst);
        MidRun mid([&] { return usedBytes(dst) - before >= 8 << 20; },
                   [&] { scene.act(Fault::AppendedAfterCopy); });
        MessageBoxes boxes;
        start(op);
        QVERIFY(mid.fired());

        const Texts texts = textsOf(op);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text, "コピーの途中で変更されたため、コピーを残しませんでした。\n" +
                                          src + "/F1.DAT\n" + texts.abandoned);
        QCOMPARE(boxes.shown[0].icon, QMessageBox::Warning);
        verifyEndStep(0, src, dst);
        QCOMPARE(read(src + "/F1.DAT"), scene.appended);
        QCOMPARE(read(src + "/F2.DAT"), scene.rowContents[1]);
        QCOMPARE(QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    // A changed original found with files still to move (here "中止" is pressed as it
    // changes) is kept, and the move says it ended there; the files after it are untouched.
    void aChangedOriginalWithFilesLeftEndsTheMove() {
        Scene scene("tmpfs", Scene::OtherVolume, Names, 1000);
        if (const char *why = scene.whyNot())
            QSKIP(why);
        const QString &src = scene.src, &dst = scene.dst;
        open(src, dst);
        MidRun mid([&] { return QFile::exists(dst + "/F1.DAT"); },
                   [&] {
                       scene.act(Fault::AppendedAfterCopy);
                       CANCELFLAG = 1;
                   });
        MessageBoxes boxes;
        start("move");
        QVERIFY(mid.fired());
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text, "コピーの後で変更されたため、元のファイルを残しました。\n" +
                                          src + "/F1.DAT\nファイルの移動を中止します。");
        verifyEndStep(0, src, dst);
        QCOMPARE(filesOf(src), Names);
        QCOMPARE(filesOf(dst), QStringList{"F1.DAT"});
        QCOMPARE(read(src + "/F1.DAT"), scene.appended);
    }

    // The same-name question is open while another program acts; the answer "上書き" then
    // meets what it did. The old destination file is never lost to a copy that failed.
    void faultWhileTheSameNameQuestionIsOpen_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("code");
        for (const char *op : {"move", "copy"}) {
            QTest::addRow("%s, too large for the room left", op)
                << QString(op) << "full" << int(fs::DiskFull);
            QTest::addRow("%s, the old file made read-only", op)
                << QString(op) << "read-only file" << int(fs::PathFileAccess);
            QTest::addRow("%s, the old file replaced by a directory", op)
                << QString(op) << "directory" << int(fs::PathFileAccess);
            QTest::addRow("%s, the destination remounted read-only", op)
                << QString(op) << "read-only volume" << int(fs::PathFileAccess);
            QTest::addRow("%s, the old file removed", op) << QString(op) << "removed" << 0;
            QTest::addRow("%s, the destination renamed", op)
                << QString(op) << "destination renamed" << int(fs::PathNotFound);
        }
    }
    void faultWhileTheSameNameQuestionIsOpen() {
        QFETCH(QString, op);
        QFETCH(QString, fault);
        QFETCH(int, code);
        const bool full = fault == "full";
        Scene scene("tmpfs", Scene::OtherVolume, {"A.DAT", "B.DAT"}, full ? 700 << 10 : 1000, 1);
        if (const char *why = scene.whyNot())
            QSKIP(why);
        const QString &src = scene.src, &dst = scene.dst;
        const QByteArray old = "the old B";
        write(dst + "/B.DAT", old);
        open(src, dst);
        QString asked;
        Answerer<DOUMEI> answers(
            "DOUMEI", {[&](DOUMEI &d) {
                asked = d.Label->caption();
                const QString path = dst + "/B.DAT";
                if (fault == "read-only file")
                    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
                if (fault == "directory") {
                    QVERIFY(QDir().rename(path, scene.destinationVolume + "/B.DAT"));
                    QVERIFY(QDir().mkpath(path));
                }
                if (fault == "read-only volume")
                    QVERIFY(::mount(nullptr, fs::encodeName(scene.destinationVolume).constData(),
                                    nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0);
                if (fault == "removed")
                    QVERIFY(QFile::remove(path));
                if (fault == "destination renamed")
                    QVERIFY(QDir().rename(dst, scene.destinationVolume + "/renamed"));
                click(d.Command1);
            }});
        MessageBoxes boxes;
        start(op);
        QCOMPARE(answers.opened(), 1);
        QCOMPARE(asked, dst + "/B.DAT");

        const Texts texts = textsOf(op);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text,
                 code == 0 ? texts.done : fs::errorText(code) + "\n" + texts.abandoned);
        verifyEndStep(code, src, dst);

        // A: copied (and moved) before the question. B: the old file as it was, the source
        // kept, unless the copy took the old file's place.
        const QString dstNow =
            fault == "destination renamed" ? scene.destinationVolume + "/renamed" : dst;
        QCOMPARE(read(dstNow + "/A.DAT"), scene.rowContents[0]);
        // A moved original goes only while its destination is at its path.
        QCOMPARE(QFile::exists(src + "/A.DAT"), op == "copy" || fault == "destination renamed");
        if (code == 0) {
            QCOMPARE(read(dst + "/B.DAT"), scene.rowContents[1]);
            QCOMPARE(QFile::exists(src + "/B.DAT"), op == "copy");
        } else {
            QCOMPARE(read(src + "/B.DAT"), scene.rowContents[1]);
            const QString oldAt =
                fault == "directory" ? scene.destinationVolume + "/B.DAT" : dstNow + "/B.DAT";
            QCOMPARE(read(oldAt), old);
        }
        QStringList expected{"A.DAT", "B.DAT"};
        QCOMPARE(filesOf(dstNow), fault == "directory" ? QStringList{"A.DAT"} : expected);
    }

    // "すべて上書き" lasts for its run only, also for one that ends on a fault: both sides stay,
    // and the next run asks again at its first clash.
    void overwriteAllThenAFault() {
        Scene scene("tmpfs", Scene::OtherVolume, {"A.DAT", "B.DAT", "C.DAT"}, 1000);
        if (const char *why = scene.whyNot())
            QSKIP(why);
        const QString &src = scene.src, &dst = scene.dst;
        write(dst + "/B.DAT", "old B");
        write(dst + "/C.DAT", "old C");
        open(src, dst);
        {
            Answerer<DOUMEI> all("DOUMEI", {[](DOUMEI &d) { click(d.Command2); }});
            // Once B is overwritten, C becomes read-only.
            MidRun mid([&] { return read(dst + "/B.DAT") == scene.rowContents[1]; },
                       [&] { QVERIFY(QFile::setPermissions(dst + "/C.DAT", QFile::ReadOwner)); });
            MessageBoxes boxes;
            start("copy");
            QVERIFY(mid.fired());
            QCOMPARE(all.opened(), 1);
            QCOMPARE(boxes.shown.size(), 1);
            QCOMPARE(boxes.shown[0].text,
                     fs::errorText(fs::PathFileAccess) + "\nコピーを中止します。");
            QCOMPARE(boxes.shown[0].title, QString("警告"));
        }
        verifyEndStep(fs::PathFileAccess, src, dst);
        QCOMPARE(read(dst + "/C.DAT"), QByteArray("old C"));
        QCOMPARE(filesOf(src), (QStringList{"A.DAT", "B.DAT", "C.DAT"}));

        QVERIFY(QFile::setPermissions(dst + "/C.DAT", QFile::ReadOwner | QFile::WriteOwner));
        Answerer<DOUMEI> abort("DOUMEI", {[](DOUMEI &d) { click(d.Command3); }});
        MessageBoxes boxes;
        copymode().OFile->selectAll();
        start("copy");
        QCOMPARE(abort.opened(), 1);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text, QString("コピーを中止しました。"));
        QCOMPARE(boxes.shown[0].title, QString("警告"));
        QCOMPARE(read(dst + "/C.DAT"), QByteArray("old C"));
    }

    // Originals of a move are deleted in groups once their copies are on disk: a fault after
    // the first group leaves that group moved, and the rest of the files once each.
    void faultAfterTheFirstGroupOfOriginals_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("code");
        QTest::newRow("destination remounted read-only")
            << Fault::DestinationReadOnly << int(fs::PathFileAccess);
        QTest::newRow("destination renamed") << Fault::DestinationRenamed << int(fs::PathNotFound);
        QTest::newRow("source remounted read-only")
            << Fault::SourceReadOnly << int(fs::PathFileAccess);
    }
    void faultAfterTheFirstGroupOfOriginals() {
        QFETCH(Fault, fault);
        QFETCH(int, code);
        QStringList names;
        for (int i = 0; i < 400; ++i)
            names << QString("F%1.DAT").arg(i, 3, 10, QChar('0'));
        Scene scene("tmpfs", Scene::OtherVolume, names, 100);
        if (const char *why = scene.whyNot())
            QSKIP(why);
        const QString &src = scene.src, &dst = scene.dst;
        scene.expect(fault);
        open(src, dst);
        MidRun mid([&] { return QDir(dst).entryList(QDir::Files).size() >= 300; },
                   [&] { scene.act(fault); });
        MessageBoxes boxes;
        start("move");
        QVERIFY(mid.fired());
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text, fs::errorText(code) + "\nファイルの移動を中止します。");
        verifyEndStep(code, src, dst);
        const QMultiMap<QByteArray, QString> where = scene.account();
        QVERIFY(!QTest::currentTestFailed());
        // The first group is moved whatever came after it; 300 copies in all, or for a renamed
        // destination, those of the frame in which it was renamed too, whose originals stay.
        const QString copies =
            fault == Fault::DestinationRenamed ? scene.destinationVolume + "/renamed" : dst;
        const qsizetype copied = filesOf(copies).size();
        if (fault == Fault::DestinationRenamed)
            QVERIFY(copied >= 300);
        else
            QCOMPARE(copied, 300);
        QCOMPARE(filesOf(src).size(),
                 fault == Fault::SourceReadOnly || fault == Fault::DestinationRenamed
                     ? 400 - 256
                     : 400 - copied);
        for (const QByteArray &content : scene.rowContents)
            QCOMPARE(where.count(content),
                     filesOf(src).contains(names[scene.rowOf(content)]) &&
                             QFile::exists(copies + "/" + names[scene.rowOf(content)])
                         ? 2
                         : 1);
    }

    // The deletion has no yields: the fault lands while the confirmation is open, before
    // "すべて削除". Every file that can go goes; the others are named with their failure.
    void faultWhileTheDeletionIsConfirmed_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("failed"); // with its code, in list order
        QTest::addColumn<QStringList>("left");   // in the directory afterwards
        QTest::addColumn<bool>("fromMain");      // the main window's delete command
        QTest::newRow("a listed file removed")
            << "removed" << QStringList{"B.DAT 53"} << QStringList() << false;
        QTest::newRow("main window, a listed file removed")
            << "removed" << QStringList{"B.DAT 53"} << QStringList() << true;
        QTest::newRow("a listed file replaced by a directory")
            << "directory" << QStringList{"B.DAT 75"} << QStringList() << false;
        QTest::newRow("a listed file replaced by another")
            << "replaced" << QStringList() << QStringList() << false;
        QTest::newRow("the volume remounted read-only")
            << "read-only volume" << QStringList{"A.DAT 75", "B.DAT 75", "C.DAT 75"}
            << QStringList{"A.DAT", "B.DAT", "C.DAT"} << false;
        QTest::newRow("main window, the volume remounted read-only")
            << "read-only volume" << QStringList{"A.DAT 75", "B.DAT 75", "C.DAT 75"}
            << QStringList{"A.DAT", "B.DAT", "C.DAT"} << true;
        // Its files set aside first; the lists that are read again then say the path is gone.
        QTest::newRow("the directory removed")
            << "directory removed" << QStringList{"A.DAT 76", "B.DAT 76", "C.DAT 76"}
            << QStringList() << false;
    }
    void faultWhileTheDeletionIsConfirmed() {
        QFETCH(QString, fault);
        QFETCH(QStringList, failed);
        QFETCH(QStringList, left);
        QFETCH(bool, fromMain);
        Scene scene("tmpfs", Scene::SameVolume, {"A.DAT", "B.DAT", "C.DAT"}, 1000);
        if (const char *why = scene.whyNot())
            QSKIP(why);
        const QString &src = scene.src;
        open(src, scene.dst);
        Answerer<KILLFILE> answers(
            "KILLFILE", {[&](KILLFILE &k) {
                const QString b = src + "/B.DAT";
                if (fault == "removed")
                    QVERIFY(QFile::remove(b));
                if (fault == "directory") {
                    QVERIFY(QFile::remove(b));
                    QVERIFY(QDir().mkpath(b));
                }
                if (fault == "replaced") {
                    write(scene.a + "/other", "other");
                    QVERIFY(::rename(fs::encodeName(scene.a + "/other").constData(),
                                     fs::encodeName(b).constData()) == 0);
                }
                if (fault == "read-only volume")
                    QVERIFY(::mount(nullptr, fs::encodeName(scene.a).constData(), nullptr,
                                    MS_REMOUNT | MS_RDONLY, nullptr) == 0);
                if (fault == "directory removed") {
                    midrun::moveAll(src, scene.a + "/aside");
                    QVERIFY(QDir().rmdir(src));
                }
                click(k.Command2);
            }});
        MessageBoxes boxes;
        if (fromMain) {
            copymode().FILEITEM_Click(4);
            form->File1->selectAll();
            menuItem(form->FILEITEM, 3)->trigger();
        } else {
            copymode().KILLBT_Click();
        }
        QCOMPARE(answers.opened(), 1);
        if (fault == "directory removed") {
            QCOMPARE(boxes.shown.size(), 3);
            for (int i : {1, 2})
                QCOMPARE(boxes.shown[i].text, fs::errorText(fs::PathNotFound));
            QCOMPARE(filesOf(scene.a + "/aside"), (QStringList{"A.DAT", "B.DAT", "C.DAT"}));
        } else {
            QCOMPARE(boxes.shown.size(), 1);
        }
        if (failed.isEmpty()) {
            QCOMPARE(boxes.shown[0].text, QString("ファイルの削除が終了しました。"));
            QCOMPARE(boxes.shown[0].title, QString("ファイル削除"));
            QCOMPARE(boxes.shown[0].icon, QMessageBox::NoIcon);
        } else {
            QStringList lines;
            for (const QString &f : failed)
                lines << src + "/" + f.section(' ', 0, 0) + "  " +
                             fs::errorText(f.section(' ', 1).toInt());
            QCOMPARE(boxes.shown[0].text, "エラーが発生しました。\n" + lines.join('\n'));
            QCOMPARE(boxes.shown[0].title, QString("警告"));
            QCOMPARE(boxes.shown[0].icon, QMessageBox::Warning);
        }
        QCOMPARE(filesOf(src), left);
        QCOMPARE(QFileInfo(src + "/B.DAT").isDir(), fault == "directory");
        QCOMPARE(KILLSOURCE, qint16(3));
        // The lists read anew: the caller's, and always the main window's; a list whose
        // directory is gone has said so.
        if (fault == "directory removed")
            return;
        if (!fromMain)
            QCOMPARE(copymode().OFile->count(), left.size());
        QCOMPARE(form->File1->count(), left.size());
    }
};

QTEST_MAIN(TestCopymodeFaults)
#include "tst_faults_copymode.moc"
