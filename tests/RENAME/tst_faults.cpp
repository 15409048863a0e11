// The rename run under real faults, landed between two of its files: full and read-only
// volumes, directories removed or renamed, listed files removed or changed, an original written
// to after its copy. Each run must end with its message and its end step and lose nothing.

#include <QTemporaryDir>
#include <QtTest>
#include <sys/statvfs.h>

#include "NOWDOING/NOWDOING.h"
#include "RENAME/Form1.h"
#include "common/shared.h"
#include "support/lists.h"
#include "support/midrun.h"

using midrun::Fault;
using midrun::Scene;

namespace {
const QStringList Names{"F1.DAT", "F2.DAT", "F3.DAT", "F4.DAT", "F5.DAT"};

qint64 usedBytes(const QString &path) {
    struct statvfs st;
    if (::statvfs(fs::encodeName(path).constData(), &st) != 0)
        return 0;
    return qint64(st.f_blocks - st.f_bfree) * qint64(st.f_frsize);
}
} // namespace

Q_DECLARE_METATYPE(Fault)

class TestRenameFaults : public QObject {
    Q_OBJECT
    Form1 *form = nullptr;

    // The rename list: the five files in order, new names N01 to N05.
    void listInOrder(const QString &src, bool copy) {
        QCOMPARE(form->Dir1->setPath(src), 0);
        form->Drive1->refresh();
        form->FILEITEM_Click(Form1::ClearListItem);
        form->Text2->setText("N");
        form->Check1->setChecked(true);
        form->Check2->setChecked(copy);
        form->Combo1->setCurrentIndex(1);
        for (const QString &name : Names) {
            form->File1->clearSelection();
            for (int i = 0; i < form->File1->count(); ++i)
                selectRow(form->File1, i, form->File1->name(i) == name);
            form->Command1_Click();
        }
        QCOMPARE(form->List3->count(), 5);
    }

private slots:
    void initTestCase() {
        ui::initLook();
        form = &ui::window<Form1>();
        form->showModeless();
    }

    void cleanup() {
        // Off the test's volumes before they go.
        QCOMPARE(form->Dir1->setPath(QDir::tempPath()), 0);
        form->FILEITEM_Click(Form1::ClearListItem);
        RENAMEDIR = "";
    }

    void faultInTheMiddleOfARun_data() {
        QTest::addColumn<QString>("kind");
        // in place, rename (to another directory of the volume), move or copy (to another volume)
        QTest::addColumn<QString>("op");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("code"); // the failure's code; 0 none, -1 the kept original
        struct Row {
            const char *name;
            Fault fault;
            int inPlace, rename, move, copy; // code per operation; -2 not tried there
        };
        const int no = -2;
        const Row rows[] = {
            {"destination full", Fault::DiskFull, no, no, fs::DiskFull, fs::DiskFull},
            {"destination remounted read-only", Fault::DestinationReadOnly, fs::PathFileAccess,
             fs::PathFileAccess, fs::PathFileAccess, fs::PathFileAccess},
            {"source remounted read-only", Fault::SourceReadOnly, no, no, fs::PathFileAccess, 0},
            {"destination removed", Fault::DestinationRemoved, no, fs::PathNotFound,
             fs::PathNotFound, fs::PathNotFound},
            {"destination renamed", Fault::DestinationRenamed, no, fs::PathNotFound,
             fs::PathNotFound, fs::PathNotFound},
            {"source removed", Fault::SourceRemoved, fs::PathNotFound, fs::PathNotFound,
             fs::PathNotFound, fs::PathNotFound},
            // The rows go on from the directory under its new name into the destination shown;
            // in place the destination is gone from its path.
            {"source renamed", Fault::SourceRenamed, fs::PathNotFound, 0, 0, 0},
            {"third file removed", Fault::FileRemoved, fs::FileNotFound, fs::FileNotFound,
             fs::FileNotFound, fs::FileNotFound},
            {"third file rewritten", Fault::FileRewritten, 0, 0, 0, 0},
            {"third file replaced by another", Fault::FileReplaced, 0, 0, 0, 0},
            {"third file replaced by a directory", Fault::FileReplacedByDir, fs::FileNotFound,
             fs::FileNotFound, fs::FileNotFound, fs::FileNotFound},
            // Checked before the run, it is refused when its row comes.
            {"a file of the third new name made at the destination", Fault::TargetAppears,
             fs::FileAlreadyExists, fs::FileAlreadyExists, fs::FileAlreadyExists,
             fs::FileAlreadyExists},
            {"first original appended to after its copy", Fault::AppendedAfterCopy, no, no, -1, no},
            {"first original appended to by another client after its copy",
             Fault::AppendedBehindTheMount, no, no, -1, no},
        };
        // Full and read-only volumes and the times that tell a change differ by file system;
        // the rest is the same on all, and tried on tmpfs and the passthrough.
        auto onExt4 = [](Fault f) {
            return f == Fault::DiskFull || f == Fault::DestinationReadOnly ||
                   f == Fault::SourceReadOnly || f == Fault::AppendedAfterCopy;
        };
        for (const char *kind : {"tmpfs", "ext4", "fuse", "fuse-cached"}) {
            for (const Row &row : rows) {
                if ((QByteArray(kind) == "ext4" && !onExt4(row.fault)) ||
                    ((QByteArray(kind) == "fuse-cached") !=
                     (row.fault == Fault::AppendedBehindTheMount)))
                    continue;
                const std::pair<const char *, int> ops[] = {{"in place", row.inPlace},
                                                            {"rename", row.rename},
                                                            {"move", row.move},
                                                            {"copy", row.copy}};
                for (const auto &[op, code] : ops) {
                    if (code != no)
                        QTest::addRow("%s, %s, %s", kind, op, row.name)
                            << QString(kind) << QString(op) << row.fault << code;
                }
            }
        }
    }
    void faultInTheMiddleOfARun() {
        QFETCH(QString, kind);
        QFETCH(QString, op);
        QFETCH(Fault, fault);
        QFETCH(int, code);
        const bool inPlace = op == "in place";
        const bool rename = inPlace || op == "rename";
        const bool full = fault == Fault::DiskFull;
        const bool appends =
            fault == Fault::AppendedAfterCopy || fault == Fault::AppendedBehindTheMount;

        // A full tmpfs of 1 MiB takes three of the five files; the ext4 image has less room
        // for them than its size says.
        Scene scene(kind,
                    inPlace  ? Scene::InPlace
                    : rename ? Scene::SameVolume
                             : Scene::OtherVolume,
                    Names, full ? 300 << 10 : 1000, full ? (kind == "ext4" ? 2 : 1) : 16);
        if (const char *why = scene.whyNot())
            QSKIP(why);
        const QString &src = scene.src, &dst = scene.dst;
        scene.thirdTarget = "N03.DAT";

        listInOrder(src, op == "copy");
        RENAMEDIR = inPlace ? QString() : dst;
        QCOMPARE(form->NEEDCOPY(dst), rename ? 0 : 1);

        scene.expect(fault);
        // Two rows done: the fault lands before the third (after the first for the append).
        const int doneBefore = appends ? 1 : 2;
        // A rename before the next row is in hand; a copy, whose copies may wait for their names,
        // in the yield after the copy of the last one done.
        const bool copies = op == "move" || op == "copy";
        MidRun mid([&] { return inHand(Names[copies ? doneBefore - 1 : doneBefore]); },
                   [&] { scene.act(fault); }, copies ? 1 : 0);

        MessageBoxes boxes;
        form->Command3_Click();
        QVERIFY(full || mid.fired());

        // The message, while the progress window was still open.
        const QString abandoned = "リネームを中止します。";
        if (code == 0) {
            QCOMPARE(boxes.shown.size(), 0);
        } else {
            QCOMPARE(boxes.shown.size(), 1);
            const QString text =
                code == -1 ? "コピーの後で変更されたため、元のファイルを残しました。\nF1.DAT"
                           : fs::errorText(code) + "\n" + abandoned;
            QCOMPARE(boxes.shown[0].text, text);
            QCOMPARE(boxes.shown[0].title, QString("警告"));
            QCOMPARE(boxes.shown[0].icon, QMessageBox::Warning);
            QVERIFY(boxes.shown[0].progressShown);
        }

        // The end step: a path that cannot be reached keeps the list and the directory.
        QVERIFY(!visibleWindow("NOWDOING"));
        QVERIFY(form->isVisible());
        QVERIFY(!form->isDisabled());
        QCOMPARE(CANCELFLAG, qint16(0));
        if (code == fs::PathFileAccess || code == fs::PathNotFound) {
            QCOMPARE(form->List3->count(), 5);
            QCOMPARE(form->Dir1->path(), src);
        } else {
            QCOMPARE(form->List3->count(), 0);
            QCOMPARE(form->Dir1->path(), dst);
            QCOMPARE(form->File1->path(), dst);
        }

        // Nothing lost, nothing half-written, nothing left over.
        const QMultiMap<QByteArray, QString> where = scene.account();
        QVERIFY(!QTest::currentTestFailed());
        int newNames = 0, oldNames = 0;
        for (auto it = where.cbegin(); it != where.cend(); ++it) {
            const QString name = QFileInfo(it.value()).fileName();
            const bool isNew = name.startsWith("N");
            if (it.key() == scene.appeared) {
                QCOMPARE(it.value(), dst + "/N03.DAT");
                continue;
            }
            (isNew ? newNames : oldNames)++;
            // Each row's content under its own names only: N0k or Fk holds row k's file.
            const int row = name.mid(isNew ? 2 : 1, 1).toInt();
            QVERIFY2(scene.rowOf(it.key()) == row - 1, qPrintable(it.value()));
        }
        const int done = code == 0 || code == -1 ? 5 - (fault == Fault::FileRemoved) : newNames;
        // A destination taken from its path is looked at once a frame: the rows of that frame
        // went on into it, under its new name.
        // On a disk the copies wait for their names until their data is on it: a destination
        // made read-only meanwhile takes no more names.
        const bool readOnlyDisk = kind == "ext4" && fault == Fault::DestinationReadOnly;
        const bool seenWithinAFrame =
            fault == Fault::DestinationRenamed || (inPlace && fault == Fault::SourceRenamed);
        if (full)
            QVERIFY2(newNames >= 1 && newNames < 5, "the volume takes some of the files");
        else if (seenWithinAFrame)
            QVERIFY(newNames >= 2);
        else if (readOnlyDisk)
            QCOMPARE(newNames, copies ? 0 : 2);
        else
            QCOMPARE(newNames, code == 0 || code == -1 ? done : 2);
        // Originals that could not be deleted, or were taken away before they could be, stay;
        // so do those whose destination is no longer at its path when they would go.
        const bool originalsStay =
            op == "copy" ||
            (op == "move" &&
             (fault == Fault::SourceReadOnly || fault == Fault::SourceRemoved ||
              fault == Fault::DestinationRemoved || fault == Fault::DestinationRenamed));
        const int kept = originalsStay ? 5 : 5 - newNames + appends;
        QCOMPARE(oldNames, kept - (fault == Fault::FileRemoved));
        if (appends) {
            QCOMPARE(read(src + "/F1.DAT"), scene.appended);
            QCOMPARE(read(dst + "/N01.DAT"), scene.rowContents[0]);
        }
        if (fault == Fault::FileReplacedByDir)
            QCOMPARE(read(src + "/F3.DAT/inside"), QByteArray("inside"));
    }

    // A changed original found with rows still to do (here "中止" is pressed as it changes)
    // is kept, and the run says it ended there; the rows after it are untouched.
    void aChangedOriginalWithRowsLeftEndsTheRun() {
        Scene scene("tmpfs", Scene::OtherVolume, Names, 1000);
        if (const char *why = scene.whyNot())
            QSKIP(why);
        const QString &src = scene.src, &dst = scene.dst;
        listInOrder(src, false);
        RENAMEDIR = dst;
        MidRun mid([&] { return QFile::exists(dst + "/N01.DAT"); },
                   [&] {
                       scene.act(Fault::AppendedAfterCopy);
                       CANCELFLAG = 1;
                   });
        MessageBoxes boxes;
        form->Command3_Click();
        QVERIFY(mid.fired());
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text,
                 QString("コピーの後で変更されたため、元のファイルを残しました。\nF1.DAT\n"
                         "リネームを中止します。"));
        QCOMPARE(filesIn(src), Names);
        QCOMPARE(filesIn(dst), QStringList{"N01.DAT"});
        QCOMPARE(read(src + "/F1.DAT"), scene.appended);
    }

    // A file appended to while its copy is written leaves no copy under any name, and the run
    // ends there with its name; its original stays as appended to, the rows after it untouched.
    void aFileChangedDuringItsCopyEndsTheRun_data() {
        QTest::addColumn<bool>("copy");
        QTest::newRow("move to another volume") << false;
        QTest::newRow("copy") << true;
    }
    void aFileChangedDuringItsCopyEndsTheRun() {
        QFETCH(bool, copy);
        Scene scene("tmpfs", Scene::OtherVolume, Names, 1000, 64);
        if (const char *why = scene.whyNot())
            QSKIP(why);
        const QString &src = scene.src, &dst = scene.dst;
        // Large enough to be copied in several chunks, with painting between them.
        scene.rowContents[0] = midrun::contentOf("F1.DAT", 20 << 20);
        write(src + "/F1.DAT", scene.rowContents[0]);
        listInOrder(src, copy);
        RENAMEDIR = dst;
        const qint64 before = usedBytes(dst);
        MidRun mid([&] { return usedBytes(dst) - before >= 8 << 20; },
                   [&] { scene.act(Fault::AppendedAfterCopy); });
        MessageBoxes boxes;
        form->Command3_Click();
        QVERIFY(mid.fired());
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text,
                 QString("コピーの途中で変更されたため、コピーを残しませんでした。\nF1.DAT\n"
                         "リネームを中止します。"));
        QCOMPARE(filesIn(src), Names);
        QCOMPARE(QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(read(src + "/F1.DAT"), scene.appended);
    }
};

QTEST_MAIN(TestRenameFaults)
#include "tst_faults.moc"
