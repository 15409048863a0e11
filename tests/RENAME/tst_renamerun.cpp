// The rename run on real files: every loop, every end and its message, and the common end.

#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <optional>
#include <sys/stat.h>

#include "NOWDOING/NOWDOING.h"
#include "RENAME/Form1.h"
#include "common/shared.h"
#include "support/files.h"
#include "support/lists.h"
#include "support/tmpfs.h"
#include "support/windows.h"
#include "ui/msgbox.h"

namespace {
// Runs Command3 on real files and checks what is left on disk, in the list and on screen. A test
// usually calls prepare, which writes files into a new temporary directory and adds them as rows,
// then sets RENAMEDIR or an option and starts the run, which returns when it has ended. Messages
// go to a hook that stores them in this record together with the state of both windows at that
// moment. The form, RENAMEDIR and CANCELFLAG outlive a test, so init resets the destination and
// the options, and the test that closes the form has to stay last.
struct Shown {
    QString text;
    ui::MsgStyle style;
    QString title;
    // Taken while the message is being shown, because after the run the progress window is gone
    // and the form is enabled again, whatever the state was in between.
    bool progressShown;
    bool mainEnabled;
};

// Returns null while the window is not visible, so the tests use it both to reach the window and
// to ask whether a run is showing it.
QWidget *progressWindow() {
    return visibleWindow("NOWDOING");
}

} // namespace

class TestRenameRun : public QObject {
    Q_OBJECT
    Form1 *form = nullptr;
    QList<Shown> shown;
    // The directory of the current test. Assigning a new one deletes the old one with its files.
    std::unique_ptr<QTemporaryDir> tmp;

    // Files NAME with their own names as contents, all added to the list in this order.
    void prepare(const QStringList &names, const QString &fixedText = "N") {
        tmp = std::make_unique<QTemporaryDir>();
        for (const QString &name : names)
            write(tmp->filePath(name), name.toUtf8());
        // A failed comparison in here returns from prepare only; the calling test goes on with a
        // list that may be incomplete.
        QCOMPARE(form->Dir1->setPath(tmp->path()), 0);
        QCOMPARE(form->File1->refresh(), 0);
        form->FILEITEM_Click(0);
        form->Text2->setText(fixedText);
        form->File1->clearSelection();
        // Selects and adds one file at a time, so the rows follow the order of the argument and
        // not that of File1: with C.TXT before A.TXT, C.TXT gets number 01.
        for (const QString &name : names)
            for (int i = 0; i < form->File1->count(); ++i)
                if (form->File1->name(i) == name) {
                    form->File1->clearSelection();
                    selectRow(form->File1, i, true);
                    form->Command1_Click();
                }
        QCOMPARE(form->List3->count(), names.size());
    }

private slots:
    void initTestCase() {
        ui::initLook();
        form = &ui::window<Form1>();
        form->showModeless();
        // Installed once for the whole class. It holds this object, whose message list init clears
        // before each test.
        ui::setMsgBoxHook([this](const QString &text, ui::MsgStyle style, const QString &title) {
            shown.append({text, style, title, progressWindow() != nullptr, !form->isDisabled()});
        });
    }

    void init() {
        shown.clear();
        // Empty means that the files stay in their own directory. It is a global, so a destination
        // set by one test would otherwise carry over to the next.
        RENAMEDIR = "";
        form->Check1->setChecked(true);
        form->Check2->setChecked(false);
        form->Combo1->setCurrentIndex(1);
    }

    void emptyListShowsItsMessageOnly() {
        prepare({});
        form->Command3_Click();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QString("ファイルを選択して下さい。"));
        QCOMPARE(shown[0].style, ui::MsgStyle::OkOnly);
        QCOMPARE(shown[0].title, QString("ミルフォン"));
        // The empty list is noticed before the progress window opens, unlike the name checks,
        // which report with that window already up.
        QVERIFY(!shown[0].progressShown);
        QVERIFY(!form->isDisabled());
    }

    void plainRenameInListOrder() {
        prepare({"C.TXT", "A.TXT", "B.DAT"});
        form->Command3_Click();
        QVERIFY(shown.isEmpty());
        QCOMPARE(filesIn(tmp->path()), (QStringList{"N01.TXT", "N02.TXT", "N03.DAT"}));
        // The contents are the old names, so they tell which original ended up under which new
        // name.
        QCOMPARE(read(tmp->filePath("N01.TXT")), QByteArray("C.TXT"));
        QCOMPARE(read(tmp->filePath("N02.TXT")), QByteArray("A.TXT"));
        QCOMPARE(form->List3->count(), 0);
        QVERIFY(!form->isDisabled());
        QVERIFY(!progressWindow());
        // The run rereads File1, which now lists the new names without a refresh from the test.
        QCOMPARE(form->File1->count(), 3);
        QCOMPARE(form->File1->name(0), QString("N01.TXT"));
    }

    // The first row's old and new names are equal. It is passed over rather than refused as an
    // existing file, and it still uses up its number: X.TXT becomes N02.
    void unchangedNameIsSkipped() {
        prepare({"N01.TXT", "X.TXT"});
        form->Command3_Click();
        QVERIFY(shown.isEmpty());
        QCOMPARE(filesIn(tmp->path()), (QStringList{"N01.TXT", "N02.TXT"}));
        QCOMPARE(read(tmp->filePath("N02.TXT")), QByteArray("X.TXT"));
    }

    void moveToAnotherDirectoryOfTheVolume() {
        prepare({"A.TXT", "B.TXT"});
        QDir(tmp->path()).mkpath("dest");
        RENAMEDIR = tmp->filePath("dest");
        form->Command3_Click();
        QVERIFY(shown.isEmpty());
        QCOMPARE(filesIn(tmp->path()), QStringList());
        QCOMPARE(filesIn(tmp->filePath("dest")), (QStringList{"N01.TXT", "N02.TXT"}));
        // After a move the form shows the destination, not the directory the files came from.
        QCOMPARE(form->Dir1->path(), tmp->filePath("dest"));
        QCOMPARE(form->File1->path(), tmp->filePath("dest"));
        QCOMPARE(form->Label8->caption(), tmp->filePath("dest"));
    }

    void keepingOriginalsCopiesNextToThem() {
        prepare({"A.TXT", "B.TXT"});
        form->Check2->setChecked(true);
        form->Command3_Click();
        QVERIFY(shown.isEmpty());
        QCOMPARE(filesIn(tmp->path()), (QStringList{"A.TXT", "B.TXT", "N01.TXT", "N02.TXT"}));
        QCOMPARE(read(tmp->filePath("N02.TXT")), QByteArray("B.TXT"));
    }

    void moveAcrossVolumesCopiesThenDeletes() {
        QTemporaryDir other;
        Mount mount(other.path(), "size=1m");
        MOUNT_OR_SKIP(mount);
        prepare({"A.TXT", "B.TXT", "C.TXT"});
        form->Drive1->refresh();
        RENAMEDIR = other.path();
        // 1 stands for a destination on another volume, where the files must be copied and then
        // deleted.
        QCOMPARE(form->NEEDCOPY(RENAMEDIR), 1);
        form->Command3_Click();
        QVERIFY(shown.isEmpty());
        QCOMPARE(filesIn(tmp->path()), QStringList());
        QCOMPARE(filesIn(other.path()), (QStringList{"N01.TXT", "N02.TXT", "N03.TXT"}));
        QCOMPARE(read(other.filePath("N03.TXT")), QByteArray("C.TXT"));
        QCOMPARE(form->Drive1->drive(), other.path());
        QCOMPARE(form->Dir1->path(), other.path());
        // The run left the form on the mounted volume. It has to step off before the mount is
        // taken down at the end of the scope.
        QCOMPARE(form->Dir1->setPath(tmp->path()), 0);
    }

    // A tmpfs under /run is not a drive of the list, but it is a volume of its own: a run in
    // place there renames, and a move from it to another volume copies.
    void aVolumeTheDriveListLeavesOut() {
        QTemporaryDir run("/run/tst_renamerun-XXXXXX");
        Mount mount(run.path(), "size=1m");
        MOUNT_OR_SKIP(mount);
        // The files lie below the mount point, so the drive shown has to be found from the path
        // and comes out as the root of the mount.
        tmp = std::make_unique<QTemporaryDir>(run.path() + "/files-XXXXXX");
        write(tmp->filePath("A.TXT"), "A.TXT");
        write(tmp->filePath("N02.TXT"), "N02.TXT");
        QCOMPARE(form->Dir1->setPath(tmp->path()), 0);
        QCOMPARE(form->Drive1->drive(), run.path());
        form->Text2->setText("N");
        form->File1->selectAll();
        form->Command1_Click();
        struct stat before;
        QVERIFY(::stat(QFile::encodeName(tmp->filePath("A.TXT")).constData(), &before) == 0);
        form->Command3_Click();
        QVERIFY(shown.isEmpty());
        QCOMPARE(filesIn(tmp->path()), (QStringList{"N01.TXT", "N02.TXT"}));
        struct stat after;
        QVERIFY(::stat(QFile::encodeName(tmp->filePath("N01.TXT")).constData(), &after) == 0);
        // The same inode number shows a rename in place. A copy followed by a delete would have
        // created a new file with another number.
        QCOMPARE(after.st_ino, before.st_ino);

        QTemporaryDir elsewhere;
        RENAMEDIR = elsewhere.path();
        // The files are already called N01.TXT and N02.TXT, so the new names equal the old ones.
        // The rows are still carried out, because the directory differs.
        form->File1->selectAll();
        form->Command1_Click();
        form->Command3_Click();
        QVERIFY(shown.isEmpty());
        QCOMPARE(filesIn(tmp->path()), QStringList());
        QCOMPARE(filesIn(elsewhere.path()), (QStringList{"N01.TXT", "N02.TXT"}));
        QCOMPARE(read(elsewhere.filePath("N02.TXT")), QByteArray("N02.TXT"));
        // The form stands in a directory that is deleted when this test returns, so it is moved to
        // one that stays.
        QCOMPARE(form->Dir1->setPath(QDir::tempPath()), 0);
    }

    void fullDestinationVolumeKeepsTheOriginalThatFailed() {
        QTemporaryDir other;
        Mount mount(other.path(), "size=64k");
        MOUNT_OR_SKIP(mount);
        prepare({"A.TXT", "B.TXT", "C.TXT", "D.TXT"});
        // Grows the file to 1 MiB after its row was added. The two 5-byte files before it fit on
        // the 64k volume; this one cannot, so the run fails at row 3.
        write(tmp->filePath("C.TXT"), QByteArray(1 << 20, 'c'));
        form->Drive1->refresh();
        RENAMEDIR = other.path();
        form->Command3_Click();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, fs::errorText(61) + "\nリネームを中止します。");
        // Rows done before the failure are moved, their originals gone; the failing row and
        // the rows after it are untouched, and nothing half-written is left.
        QCOMPARE(filesIn(tmp->path()), (QStringList{"C.TXT", "D.TXT"}));
        QCOMPARE(fs::listFiles(other.path(), true), (QStringList{"N01.TXT", "N02.TXT"}));
        QCOMPARE(read(other.filePath("N02.TXT")), QByteArray("B.TXT"));
        QCOMPARE(read(tmp->filePath("C.TXT")).size(), 1 << 20);
        QCOMPARE(form->Dir1->setPath(tmp->path()), 0);
    }

    void invalidNameEndsBeforeAnyFileIsTouched_data() {
        QTest::addColumn<QString>("fixedText");
        QTest::newRow("the initial *.*") << "*.*";
        // Seven letters and the two digits of the number make ABCDEFG01, one more than the 8
        // characters a base may have.
        QTest::newRow("base of 9 characters") << "ABCDEFG";
        QTest::newRow("a slash in the name") << "x/";
    }
    void invalidNameEndsBeforeAnyFileIsTouched() {
        QFETCH(QString, fixedText);
        prepare({"A.TXT", "B.TXT"}, fixedText);
        form->Command3_Click();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QString("不正なファイル名があります。\nリネームを中止します。"));
        QCOMPARE(shown[0].style, ui::MsgStyle::OkExclamation);
        QCOMPARE(shown[0].title, QString("警告"));
        // The names are checked inside the run, with the progress window up and the form disabled,
        // so both have to be undone on this way out as well.
        QVERIFY(shown[0].progressShown);
        QVERIFY(!shown[0].mainEnabled);
        QCOMPARE(filesIn(tmp->path()), (QStringList{"A.TXT", "B.TXT"}));
        // The list is emptied although nothing was renamed.
        QCOMPARE(form->List3->count(), 0);
        QVERIFY(!form->isDisabled());
        QVERIFY(!progressWindow());
    }

    void existingTargetElsewhereEndsBeforeAnyFileIsTouched() {
        prepare({"A.TXT", "B.TXT"});
        QDir(tmp->path()).mkpath("dest");
        // Only the second row collides. A.TXT could be moved without trouble, but it stays too,
        // because the whole list is checked against the destination before the first file moves.
        write(tmp->filePath("dest/N02.TXT"), "there");
        RENAMEDIR = tmp->filePath("dest");
        form->Command3_Click();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QString("同名のファイルがありました。\nリネームを中止します。"));
        QCOMPARE(shown[0].title, QString("警告"));
        QCOMPARE(filesIn(tmp->path()), (QStringList{"A.TXT", "B.TXT"}));
        QCOMPARE(read(tmp->filePath("dest/N02.TXT")), QByteArray("there"));
        QCOMPARE(form->List3->count(), 0);
        QCOMPARE(form->Dir1->path(), tmp->filePath("dest"));
    }

    void existingTargetInTheSameDirectoryStopsAtThatRow() {
        // Row 2's new name is row 3's old name: the rename refuses to replace it.
        prepare({"A.TXT", "B.TXT", "N02.TXT", "D.TXT"});
        form->Command3_Click();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, fs::errorText(58) + "\nリネームを中止します。");
        // There is no check in advance here and no undoing: A.TXT has become N01.TXT and stays so,
        // B.TXT is refused, and the rows after it are not tried.
        QCOMPARE(filesIn(tmp->path()), (QStringList{"B.TXT", "D.TXT", "N01.TXT", "N02.TXT"}));
        QCOMPARE(read(tmp->filePath("N02.TXT")), QByteArray("N02.TXT"));
        QStringList contents;
        for (const QString &name : filesIn(tmp->path()))
            contents << read(tmp->filePath(name));
        // Compares the contents regardless of their names, to show that no file was overwritten on
        // the way.
        contents.sort();
        QCOMPARE(contents, (QStringList{"A.TXT", "B.TXT", "D.TXT", "N02.TXT"}));
        QCOMPARE(form->List3->count(), 0);
    }

    void stopDuringTheThirdRowLeavesTheRestUntouched() {
        QStringList names;
        for (int i = 1; i <= 10; ++i)
            names << QString("F%1.DAT").arg(i, 2, 10, QChar('0'));
        prepare(names);
        // Presses the stop button through the window system while row 3 is in hand.
        QTimer press;
        // Command3_Click does not return before the run is over, so this timer can fire only while
        // the run itself processes events.
        connect(&press, &QTimer::timeout, this, [] {
            auto *now = qobject_cast<NOWDOING *>(progressWindow());
            // Label1 shows the old name of the row in hand, so the click falls into row 3 and into
            // no other.
            if (now && now->Label1->caption() == "F03.DAT") {
                QTest::mouseClick(now->windowHandle(), Qt::LeftButton, {},
                                  now->Command1->mapTo(now, now->Command1->rect().center()));
            }
        });
        press.start(0);
        form->Command3_Click();
        press.stop();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QString("リネームを中止しました。"));
        QCOMPARE(shown[0].style, ui::MsgStyle::OkExclamation);
        QCOMPARE(shown[0].title, QString("INFOMATION"));
        // The row in hand is finished before the run stops: F03.DAT has become N03.DAT, and
        // F04.DAT is the first one left alone.
        QStringList expected{"F04.DAT", "F05.DAT", "F06.DAT", "F07.DAT", "F08.DAT",
                             "F09.DAT", "F10.DAT", "N01.DAT", "N02.DAT", "N03.DAT"};
        QCOMPARE(filesIn(tmp->path()), expected);
        QCOMPARE(form->List3->count(), 0);
        // The flag stays set after the run, so the next run has to clear it when it starts;
        // otherwise it would stop at once.
        QCOMPARE(CANCELFLAG, qint16(1));

        // The next run starts without the stop request.
        prepare({"A.TXT"});
        form->Command3_Click();
        // Still the one message from the stopped run: the list of messages is not cleared within a
        // test, so the second run added none.
        QVERIFY(shown.size() == 1);
        QCOMPARE(filesIn(tmp->path()), QStringList{"N01.TXT"});
    }

    // A destination that cannot be written (75) or does not exist (76) keeps the list and the
    // directory for another try; other failures show the destination.
    void unreachableDestinationKeepsListAndDirectory_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("code");
        QTest::newRow("a read-only volume") << true << 75;
        QTest::newRow("a missing directory") << false << 76;
    }
    void unreachableDestinationKeepsListAndDirectory() {
        QFETCH(bool, readOnly);
        QFETCH(int, code);
        QTemporaryDir other;
        std::optional<Mount> mount;
        prepare({"A.TXT", "B.TXT"});
        if (readOnly) {
            mount.emplace(other.path(), "size=1m");
            MOUNT_OR_SKIP(*mount);
            // The volume is mounted writable first and then switched, so the directory exists and
            // only writing to it fails.
            QVERIFY(mount->remountReadOnly());
            RENAMEDIR = other.path();
        } else {
            RENAMEDIR = tmp->filePath("no/such/dir");
        }
        form->Command3_Click();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, fs::errorText(code) + "\nリネームを中止します。");
        QCOMPARE(shown[0].title, QString("警告"));
        QCOMPARE(filesIn(tmp->path()), (QStringList{"A.TXT", "B.TXT"}));
        // Both rows are still there and, below, the directory is unchanged, so the user can choose
        // another destination and start again.
        QCOMPARE(form->List3->count(), 2);
        QCOMPARE(form->Dir1->path(), tmp->path());
        QVERIFY(!form->isDisabled());
        QVERIFY(!progressWindow());
    }

    // Real names and directories reach the disk as they are: a blank at the end belongs to
    // the name, and the file without it is another file.
    void namesEndingInABlankAreTheirOwnFiles() {
        tmp = std::make_unique<QTemporaryDir>();
        QDir(tmp->path()).mkpath("photos ");
        QDir(tmp->path()).mkpath("photos");
        const QString blank = tmp->filePath("photos ");
        write(blank + "/report.txt ", "listed");
        // A decoy: were the blank lost on the way to the disk, this file would be renamed instead
        // of the listed one. The file in the directory without a blank does the same for the path.
        write(blank + "/report.txt", "not listed");
        write(tmp->filePath("photos/report.txt "), "other directory");
        QCOMPARE(form->Dir1->setPath(blank), 0);
        form->Text2->setText("N");
        form->File1->clearSelection();
        for (int i = 0; i < form->File1->count(); ++i)
            selectRow(form->File1, i, form->File1->name(i) == "report.txt ");
        form->Command1_Click();
        QCOMPARE(form->List3->count(), 1);
        form->Command3_Click();
        QVERIFY(shown.isEmpty());
        // The old name keeps its blank when the file is looked up, but the new name is made
        // without it: the extension "txt " becomes "txt".
        QCOMPARE(filesIn(blank), (QStringList{"N01.txt", "report.txt"}));
        QCOMPARE(read(blank + "/N01.txt"), QByteArray("listed"));
        QCOMPARE(read(blank + "/report.txt"), QByteArray("not listed"));
        QCOMPARE(filesIn(tmp->filePath("photos")), QStringList{"report.txt "});
    }

    // A typed destination loses its trailing blanks once, for every step of the run.
    void typedDestinationWithBlanks_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("landsIn"); // relative to the test directory
        QTest::newRow("a blank after the directory") << "dest "
                                                     << "dest";
        // With nothing left after trimming, the destination counts as empty and the file is
        // renamed where it is.
        QTest::newRow("blanks only mean the originals' directory") << "   "
                                                                   << "";
    }
    void typedDestinationWithBlanks() {
        QFETCH(QString, typed);
        QFETCH(QString, landsIn);
        prepare({"A.TXT"});
        QDir(tmp->path()).mkpath("dest");
        const QString expected = landsIn.isEmpty() ? tmp->path() : tmp->filePath(landsIn);
        // Blanks alone are passed on as typed. Joined to the test directory they would become a
        // path and no longer be a blank destination.
        RENAMEDIR = typed.trimmed().isEmpty() ? typed : tmp->filePath(typed);
        form->Command3_Click();
        QVERIFY(shown.isEmpty());
        QCOMPARE(filesIn(expected), QStringList{"N01.TXT"});
        // The form must show the trimmed path too: if one step of the run used the typed text as
        // it is, it would look for a directory ending in a blank.
        QCOMPARE(form->Dir1->path(), expected);
        QCOMPARE(form->List3->count(), 0);
    }

    // The new name keeps the old extension's bytes, Shift-JIS or not UTF-8 at all.
    void extensionBytesAreKept_data() {
        QTest::addColumn<QByteArray>("oldName");
        QTest::addColumn<QByteArray>("newName");
        // The byte 0xFF does not occur in valid UTF-8, so the extension survives only if its bytes
        // are carried along unchanged.
        QTest::newRow("invalid byte") << QByteArray("q.\xff") << QByteArray("N01.\xff");
        QTest::newRow("Shift-JIS extension")
            << QByteArray("q.\x83\x65\x83\x4c") << QByteArray("N01.\x83\x65\x83\x4c");
    }
    void extensionBytesAreKept() {
        QFETCH(QByteArray, oldName);
        QFETCH(QByteArray, newName);
        tmp = std::make_unique<QTemporaryDir>();
        const QByteArray dir = QFile::encodeName(tmp->path()) + "/";
        QFile f(QFile::decodeName(dir + "x")); // any name Qt can see, renamed below
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // Uses the system call with raw bytes, because a QString turned into a file name by Qt
        // could not produce these.
        QVERIFY(::rename((dir + "x").constData(), (dir + oldName).constData()) == 0);
        QCOMPARE(form->Dir1->setPath(tmp->path()), 0);
        form->Text2->setText("N");
        // The directory holds this one file, so selecting everything avoids having to spell its
        // name as text.
        form->File1->selectAll();
        form->Command1_Click();
        form->Command3_Click();
        QVERIFY(shown.isEmpty());
        // Asks for the exact bytes; a listing decoded to text might hide a difference.
        QVERIFY(::access((dir + newName).constData(), F_OK) == 0);
    }

    void progressWindowShowsNamesAndItsRunCaption() {
        prepare({"A.TXT"});
        QString caption, first, second;
        // Starts as true, so the last check fails if the timer never saw the progress window.
        bool enabled = true;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (auto *now = qobject_cast<NOWDOING *>(progressWindow())) {
                // Copied on each tick, because the window is no longer visible once Command3_Click
                // has returned.
                caption = now->windowTitle();
                first = now->Label1->caption();
                second = now->Label2->caption();
                enabled = !form->isDisabled();
            }
        });
        watch.start(0);
        form->Command3_Click();
        QCOMPARE(caption, QString("ﾘﾈｰﾑ中"));
        QCOMPARE(first, QString("A.TXT"));
        QCOMPARE(second, QString("N01.TXT"));
        QVERIFY(!enabled);
    }

    void runPictureButtonStartsTheRunAndRestores() {
        prepare({"A.TXT"});
        QWindow *win = form->windowHandle();
        QPoint at = form->RGO1->mapTo(form, form->RGO1->rect().center());
        // Sent to the window and not to the picture, so the normal event delivery decides which
        // picture gets the press and the release.
        QTest::mousePress(win, Qt::LeftButton, {}, at);
        // While the button is held, RGO2 stands in for RGO1; both are put back after the run.
        QVERIFY(form->RGO2->isVisible());
        QTest::mouseRelease(win, Qt::LeftButton, {}, at);
        // The run takes place inside the release event, so the file is already renamed when
        // mouseRelease returns.
        QCOMPARE(filesIn(tmp->path()), QStringList{"N01.TXT"});
        QVERIFY(form->RGO1->isVisible());
        QVERIFY(form->RGO2->isHidden());
    }

    // Last: it ends the program. A close request while the run goes on is ignored, so the
    // window whose handler is running is not destroyed under it.
    void closeRequestDuringARunIsIgnoredAndEndsTheProgramAfter() {
        QStringList names;
        for (int i = 1; i <= 20; ++i)
            names << QString("F%1.DAT").arg(i, 2, 10, QChar('0'));
        prepare(names);
        int asked = 0;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            // The counter moves only while the progress window is up, and at most three close
            // requests are sent.
            if (progressWindow() && asked++ < 3)
                form->windowHandle()->close();
        });
        closer.start(0);
        form->Command3_Click();
        closer.stop();
        // Without this, a run that never processed events would pass although no close request had
        // been made.
        QVERIFY(asked > 0);
        QVERIFY(!form->isUnloaded());
        QVERIFY(form->isVisible());
        // The requests did not cut the run short either: the 20 files are there, and the first one
        // carries its new name.
        QCOMPARE(filesIn(tmp->path()).size(), 20);
        QCOMPARE(filesIn(tmp->path()).first(), QString("N01.DAT"));
        QCOMPARE(form->List3->count(), 0);

        // The same request as before, now with no run going on, does unload the form. No test can
        // use it after this.
        form->windowHandle()->close();
        QVERIFY(form->isUnloaded());
        QVERIFY(!form->isVisible());
    }
};

QTEST_MAIN(TestRenameRun)
#include "tst_renamerun.moc"
