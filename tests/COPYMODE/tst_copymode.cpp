// The file operations window on real files: opening and leaving it, its lists, copy and move
// with the same-name question, stop, failures, and delete through the confirmation dialog.

#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

#include "COPYMODE/COPYMODE.h"
#include "DOUMEI/DOUMEI.h"
#include "KILLFILE/KILLFILE.h"
#include "NOWDOING/NOWDOING.h"
#include "RENAME/Form1.h"
#include "common/shared.h"
#include "support/commandwatch.h"
#include "support/files.h"
#include "support/lists.h"
#include "support/menus.h"
#include "support/tmpfs.h"
#include "support/windows.h"
#include "ui/msgbox.h"

namespace {
// One message box as the hook caught it. progressShown is sampled at that moment, because the
// progress window may be closed again by the time a test function gets to look.
struct Shown {
    QString text;
    ui::MsgStyle style;
    QString title;
    bool progressShown;
};

// Rows come out in list order, so a comparison with a fixed QStringList checks the sorting as well
// as the contents.
QStringList names(const ui::FileList *list) {
    QStringList n;
    for (int i = 0; i < list->count(); ++i)
        n << list->name(i);
    return n;
}
} // namespace

// One Form1 serves the whole run, while the directories and recorded messages are renewed for each
// test function. Message boxes go to a hook instead of the screen, so commands that report
// something return without anyone pressing OK. Dialogs that need a real answer are handled by an
// Answerer, which must exist before the command is started because the command does not return
// until its dialog is closed.
class TestCopymode : public QObject {
    Q_OBJECT
    Form1 *form = nullptr;
    // Filled by the hook in the order the messages appear and emptied by init(). A test that runs
    // a second command and wants to count its messages alone has to clear it in between.
    QList<Shown> shown;
    // Not owned: it points at a CommandWatch local to the running test function. While it is set,
    // the message hook reports to it, so that messages and window signs land in one sequence.
    CommandWatch *watch = nullptr;
    // Holds src and dst. It lives until the next init() replaces it, so the directories still
    // exist while cleanup() sends the window back.
    std::unique_ptr<QTemporaryDir> tmp;
    QString src, dst;

    // Looks the window up on each call. After a close() the next call gives a different object, so
    // a reference kept from before must not be used any more.
    COPYMODE &copymode() { return ui::window<COPYMODE>(); }

    // The main window on src, then its file operations command; the destination side opened
    // on dir.
    void open(const QString &destination = {}) {
        // The checks in this helper return from open() only. A failure is recorded, but the
        // calling test function carries on with whatever state was reached.
        QCOMPARE(form->Dir1->setPath(src), 0);
        // Index 4 here belongs to the main window's menu and opens the file operations window.
        // Index 4 of the FILEITEM in COPYMODE goes the other way, back to the main window.
        menuItem(form->FILEITEM, 4)->trigger();
        QVERIFY(copymode().isVisible());
        if (!destination.isEmpty())
            QCOMPARE(copymode().NDir->setPath(destination), 0);
    }

    // Replaces the selection instead of adding to it, and an empty argument leaves nothing
    // selected. A wanted name that is not in the list is passed over silently, so a list that has
    // not been read since the file was written gives a smaller selection, not a failure.
    void select(const QStringList &wanted) {
        ui::FileList *list = copymode().OFile;
        list->clearSelection();
        for (int i = 0; i < list->count(); ++i)
            if (wanted.contains(list->name(i)))
                selectRow(list, i, true);
    }

    // Puts the standard hook in place of whatever hook is set. A test that installs its own has to
    // call this again before it ends, since initTestCase() does so only once for the run.
    void recordMessages() {
        ui::setMsgBoxHook([this](const QString &text, ui::MsgStyle style, const QString &title) {
            shown.append({text, style, title, visibleWindow("NOWDOING") != nullptr});
            if (watch)
                watch->sign("message " + title);
        });
    }

    // Each file contains its own name, so reading a file in the destination tells whether it came
    // from the source or is the older one. The directory must exist already.
    void files(const QString &dir, const QStringList &names) {
        for (const QString &name : names)
            write(dir + "/" + name, name.toUtf8());
    }

private slots:
    void initTestCase() {
        ui::initLook();
        form = &ui::window<Form1>();
        form->showModeless();
        recordMessages();
    }

    void init() {
        shown.clear();
        // The new directory is made before the assignment deletes the previous one, so two
        // consecutive test functions never work under the same path.
        tmp = std::make_unique<QTemporaryDir>();
        src = tmp->filePath("src");
        dst = tmp->filePath("dst");
        QDir().mkpath(src);
        QDir().mkpath(dst);
    }

    void cleanup() {
        // The CommandWatch was a local of the test function and is already destroyed here. The
        // pointer has to go before the click below, which could otherwise make the hook use a dead
        // object.
        watch = nullptr;
        // Going back through the window's own command, not hide(), also brings the main window
        // back, which the check below and the next open() rely on. Because a failed check leaves a
        // test function early, the window may be open here after any of them.
        if (copymode().isVisible())
            copymode().FILEITEM_Click(4);
        QVERIFY(form->isVisible());
    }

    void openingStartsBothSidesOnTheMainWindowsDirectory() {
        files(src, {"A.TXT", "B.TXT"});
        QDir(src).mkpath("sub");
        open();
        // The two windows replace each other: the main one is hidden as long as this one is open.
        QVERIFY(form->isHidden());
        QCOMPARE(copymode().ODir->path(), src);
        QCOMPARE(copymode().NDir->path(), src);
        QCOMPARE(copymode().NDIRLABEL->caption(), src);
        QCOMPARE(names(copymode().OFile), (QStringList{"A.TXT", "B.TXT"}));

        // Opening a directory on either side moves what follows it; returning and opening
        // again starts from the main window's directory once more.
        QCOMPARE(copymode().ODir->setPath(src + "/sub"), 0);
        // "sub" is empty, so a count of 0 instead of 2 shows that the file list followed the
        // directory list.
        QCOMPARE(copymode().OFile->count(), 0);
        QCOMPARE(copymode().NDir->setPath(dst), 0);
        QCOMPARE(copymode().NDIRLABEL->caption(), dst);
        copymode().RCMAIN1->setFocus();
        QTest::mousePress(copymode().RCMAIN1, Qt::LeftButton);
        QTest::mouseRelease(copymode().RCMAIN1, Qt::LeftButton);
        QVERIFY(form->isVisible());
        QVERIFY(copymode().isHidden());
        open();
        // The source side had been left on src/sub and the destination on dst. Both being src
        // again shows that opening sets them afresh even though the window was only hidden.
        QCOMPARE(copymode().ODir->path(), src);
        QCOMPARE(copymode().NDIRLABEL->caption(), src);
    }

    // Made hidden, the window reads nothing until it is opened; then its lists, their change
    // events and the messages are those of a window that read its lists when it was made: a
    // main window's directory that is gone leaves both sides on the current directory.
    void firstOpeningReadsItsLists_data() {
        QTest::addColumn<bool>("gone");
        QTest::newRow("the main window's directory") << false;
        QTest::newRow("the main window's directory gone") << true;
    }
    void firstOpeningReadsItsLists() {
        QFETCH(bool, gone);
        files(src, {"A.TXT", "B.TXT"});
        QDir(src).mkpath("sub");
        // The path is set while src still exists. In the "gone" row the directory is removed
        // later, which leaves the main window holding a path that can no longer be opened.
        QCOMPARE(form->Dir1->setPath(src), 0);
        open();
        copymode().close(); // the next one is made anew
        // Asking for the window after the close creates it without showing it. This is the only
        // moment to attach the spies: after creation, before the first reading.
        COPYMODE &fresh = copymode();
        // If a list had been read already, its change event would have passed before the spy was
        // attached, and the counts further down would mean nothing.
        QVERIFY(!fresh.ODir->isRead());
        QVERIFY(!fresh.OFile->isRead());
        QVERIFY(!fresh.NDir->isRead());
        QSignalSpy sourceMoved(fresh.ODir, &ui::DirList::changed);
        QSignalSpy filesMoved(fresh.OFile, &ui::FileList::pathChanged);
        QSignalSpy destinationMoved(fresh.NDir, &ui::DirList::changed);
        if (gone)
            QVERIFY(QDir(src).removeRecursively());
        // In the "gone" row the lists are expected on the process's current directory, whatever
        // that holds, so the expectations below are read from the disk and not written out as
        // names.
        const QString start = gone ? fs::currentDir() : src;

        menuItem(form->FILEITEM, 4)->trigger();
        QVERIFY(fresh.isVisible());
        QStringList texts;
        for (const Shown &s : shown)
            texts << s.text;
        // Two sides fail to open the same path, yet only one message may appear. In the normal row
        // there must be none.
        QCOMPARE(texts, gone ? QStringList{fs::errorText(fs::PathNotFound)} : QStringList{});
        // One event for each list when it moves to src, none when it stays on the current
        // directory. Two would mean that the opening read a list twice.
        QCOMPARE(sourceMoved.count(), gone ? 0 : 1);
        QCOMPARE(filesMoved.count(), gone ? 0 : 1);
        QCOMPARE(destinationMoved.count(), gone ? 0 : 1);
        QStringList subdirs;
        for (const QString &d : fs::listDirectory(start).dirs)
            subdirs << fs::joinPath(start, d);
        for (ui::DirList *dirs : {fresh.ODir, fresh.NDir}) {
            QCOMPARE(dirs->path(), start);
            QCOMPARE(dirs->identity(), fs::Directory(start).identity());
            QStringList listed;
            // The subdirectories are the last rows of a directory list, so the loop counts back
            // from the end. With src holding only "sub", subdirs.size() is 1 and just the last row
            // is compared, however many rows for parent directories stand above it.
            for (int i = dirs->count() - int(subdirs.size()); i < dirs->count(); ++i)
                listed << dirs->entryPath(i);
            QCOMPARE(listed, subdirs);
        }
        QCOMPARE(fresh.OFile->path(), start);
        QCOMPARE(fresh.OFile->identity(), fs::Directory(start).identity());
        QCOMPARE(names(fresh.OFile), fs::listFiles(start));
        QCOMPARE(fresh.NDIRLABEL->caption(), start);
    }

    void closingDestroysItAndTheNextOpeningCreatesItAnew() {
        open(dst);
        // QPointer turns null when the window is deleted, so it can be asked after close() without
        // touching freed memory.
        QPointer<COPYMODE> first = &copymode();
        first->close();
        QVERIFY(form->isVisible());
        // Two outcomes are accepted because the object may outlive close() for a while: either it
        // is deleted already or it is marked as unloaded.
        QVERIFY(first.isNull() || first->isUnloaded());
        open();
        // If the first window has been deleted, data() is null and the check holds even when the
        // new window happens to get the same address.
        QVERIFY(&copymode() != first.data());
        QCOMPARE(copymode().NDIRLABEL->caption(), src);
    }

    // Copy and move share one body. The rows differ in the texts and in what stays in the source:
    // a copy leaves all three files, a move leaves only B.TXT, which was not selected.
    void copyAndMoveTakeTheSelectionOnly_data() {
        QTest::addColumn<int>("menuIndex");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("leftInSource");
        QTest::newRow("copy") << 0 << "コピーが終了しました。"
                              << "FILEのコピー" << QStringList{"A.TXT", "B.TXT", "C.TXT"};
        QTest::newRow("move") << 1 << "ファイルの移動が終了しました。"
                              << "FILEの移動" << QStringList{"B.TXT"};
    }
    void copyAndMoveTakeTheSelectionOnly() {
        QFETCH(int, menuIndex);
        QFETCH(QString, message);
        QFETCH(QString, title);
        QFETCH(QStringList, leftInSource);
        files(src, {"A.TXT", "B.TXT", "C.TXT"});
        write(dst + "/B.TXT", "kept"); // clashes, but is not selected
        open(dst);
        select({"A.TXT", "C.TXT"});
        menuItem(copymode().FILEITEM, menuIndex)->trigger();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, message);
        QCOMPARE(shown[0].style, ui::MsgStyle::OkOnly);
        QCOMPARE(shown[0].title, title);
        QVERIFY(shown[0].progressShown);
        QCOMPARE(fs::listFiles(src), leftInSource);
        // The same list for copy and move: A.TXT and C.TXT arrived, and B.TXT was there before.
        // Its content, checked next, shows that it was not replaced by the source's B.TXT.
        QCOMPARE(fs::listFiles(dst), (QStringList{"A.TXT", "B.TXT", "C.TXT"}));
        QCOMPARE(read(dst + "/B.TXT"), QByteArray("kept"));
        QCOMPARE(read(dst + "/C.TXT"), QByteArray("C.TXT"));
        // The source side now shows the destination with the new files.
        QCOMPARE(copymode().ODir->path(), dst);
        QCOMPARE(names(copymode().OFile), (QStringList{"A.TXT", "B.TXT", "C.TXT"}));
        // Checked after the command has returned: the progress window is closed and the file
        // operations window takes input again.
        QVERIFY(!visibleWindow("NOWDOING"));
        QVERIFY(!copymode().isDisabled());
    }

    void theSameDirectoryIsRefused_data() {
        QTest::addColumn<bool>("throughLink");
        QTest::addColumn<int>("menuIndex");
        QTest::addColumn<QString>("message");
        QTest::newRow("copy, same path")
            << false << 0 << "同じディレクトリーにコピーしようとしています。";
        QTest::newRow("move, through a link")
            << true << 1 << "同じディレクトリーに移動しようとしています。";
    }
    void theSameDirectoryIsRefused() {
        QFETCH(bool, throughLink);
        QFETCH(int, menuIndex);
        QFETCH(QString, message);
        files(src, {"A.TXT"});
        // The link leads to src under another path. Comparing the two path texts would let this
        // move start, with each file its own destination.
        QVERIFY(QFile::link(src, tmp->filePath("link")));
        // Without an argument the destination stays where opening put it, on src itself.
        open(throughLink ? tmp->filePath("link") : QString());
        select({"A.TXT"});
        menuItem(copymode().FILEITEM, menuIndex)->trigger();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, message);
        QCOMPARE(shown[0].style, ui::MsgStyle::OkExclamation);
        QCOMPARE(shown[0].title, QString("警告"));
        // The refusal comes before the progress window is opened, unlike the message about an
        // empty selection, which appears on top of it.
        QVERIFY(!shown[0].progressShown);
        QCOMPARE(fs::listFiles(src), QStringList{"A.TXT"});
    }

    // B and C clash and A does not. Command2 in the question about B must also cover C, and that
    // answer must not survive into the next run.
    void overwriteAllAsksOnceAndTheNextRunAsksAgain() {
        files(src, {"A", "B", "C"});
        write(dst + "/B", "old B");
        write(dst + "/C", "old C");
        open(dst);
        QString asked;
        {
            // A single answer for two clashes. The braces end this Answerer before another one for
            // the same window is made further down.
            Answerer<DOUMEI> answers("DOUMEI", {[&](DOUMEI &d) {
                                         asked = d.Label->caption();
                                         click(d.Command2);
                                     }});
            select({"A", "B", "C"});
            copymode().COPYBT_Click();
            QCOMPARE(answers.opened(), 1);
        }
        // A has no counterpart in the destination, so the first question is about B, and it shows
        // the destination's path, not the source's.
        QCOMPARE(asked, dst + "/B");
        QCOMPARE(read(dst + "/B"), QByteArray("B"));
        QCOMPARE(read(dst + "/C"), QByteArray("C"));
        QCOMPARE(shown.last().text, QString("コピーが終了しました。"));
        // The answer is back to 0 once the run is over. If it stayed on "all", the next run would
        // overwrite without asking.
        QCOMPARE(DOUMEIANSWER, qint16(0));

        // Back on the source and the same run again: the first clash is asked, and "中止"
        // leaves the rest untouched.
        write(dst + "/A", "old A");
        write(dst + "/B", "old B");
        // The finished copy moved the source side to dst. Without going back to src, the second
        // run would be refused as a copy onto the same directory.
        QCOMPARE(copymode().ODir->setPath(src), 0);
        shown.clear();
        Answerer<DOUMEI> answers("DOUMEI", {[](DOUMEI &d) { click(d.Command3); }});
        select({"A", "B"});
        copymode().COPYBT_Click();
        QCOMPARE(answers.opened(), 1);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QString("コピーを中止しました。"));
        // Stopping at the same-name question is reported with this title. Stopping with the button
        // in the progress window gives the same text under another title, as
        // stopDuringTheFirstOfThreeFiles expects.
        QCOMPARE(shown[0].title, QString("警告"));
        QCOMPARE(read(dst + "/A"), QByteArray("old A"));
        QCOMPARE(read(dst + "/B"), QByteArray("old B"));
    }

    void overwriteThisOneAsksAtTheNextClash() {
        files(src, {"A", "B"});
        write(dst + "/A", "old A");
        write(dst + "/B", "old B");
        open(dst);
        // Command1 settles one clash only, so two answers are supplied, one for A and one for B,
        // and both must be used.
        Answerer<DOUMEI> answers(
            "DOUMEI", {[](DOUMEI &d) { click(d.Command1); }, [](DOUMEI &d) { click(d.Command1); }});
        select({"A", "B"});
        copymode().IDOBT_Click();
        QCOMPARE(answers.opened(), 2);
        QCOMPARE(read(dst + "/A"), QByteArray("A"));
        QCOMPARE(read(dst + "/B"), QByteArray("B"));
        QCOMPARE(fs::listFiles(src), QStringList());
        QCOMPARE(shown.last().text, QString("ファイルの移動が終了しました。"));
    }

    void stopDuringTheFirstOfThreeFiles() {
        files(src, {"A", "B", "C"});
        open(dst);
        select({"A", "B", "C"});
        QString inHand;
        // Needed because a failing check returns early. The hook set next refers to the local
        // inHand, and this guard, declared after it, is destroyed first and replaces the hook
        // while inHand still exists.
        auto restore = qScopeGuard([this] { recordMessages(); });
        // Does the work of the standard hook and also notes which file the progress window names
        // when the message appears.
        ui::setMsgBoxHook([&](const QString &text, ui::MsgStyle style, const QString &title) {
            auto *now = visibleWindow<NOWDOING>("NOWDOING");
            inHand = now ? now->Label1->caption() : QString();
            shown.append({text, style, title, now != nullptr});
        });
        // With an interval of 0 it fires whenever events are processed, so the press can only
        // happen at a point where the running copy lets events through.
        QTimer press;
        connect(&press, &QTimer::timeout, this, [&] {
            auto *now = visibleWindow<NOWDOING>("NOWDOING");
            // Restricted to the moment when A is shown, so that the stop is requested during the
            // first file and not at some later one.
            if (now && now->Label1->caption() == src + "/A")
                click(now->Command1);
        });
        press.start(0);
        copymode().COPYBT_Click();
        press.stop();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QString("コピーを中止しました。"));
        QCOMPARE(shown[0].style, ui::MsgStyle::OkExclamation);
        QCOMPARE(shown[0].title, QString("INFOMATION"));
        // The stop asked for during A takes effect only after A is complete: the window already
        // names B, but B has not been copied. The destination therefore holds A alone and no
        // partial file.
        QCOMPARE(inHand, src + "/B");
        QCOMPARE(fs::listFiles(dst), QStringList{"A"});
        // The flag has to be down again after the run, or the next copy would start out as
        // cancelled.
        QCOMPARE(CANCELFLAG, qint16(0));
    }

    void nothingSelectedIsSaidWhileTheProgressWindowIsOpen() {
        files(src, {"A"});
        open(dst);
        select({});
        copymode().COPYBT_Click();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QString("ファイルを選択して下さい｡"));
        QCOMPARE(shown[0].style, ui::MsgStyle::OkOnly);
        QCOMPARE(shown[0].title, QString("FILEのコピー／移動"));
        QVERIFY(shown[0].progressShown);
        // The source side goes to the destination even though nothing was copied, just as after a
        // successful run.
        QCOMPARE(copymode().ODir->path(), dst);
    }

    // A destination that cannot be written (75) or is gone (76) keeps both sides.
    void unreachableDestinationKeepsBothSides_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("code");
        QTest::newRow("a read-only volume") << true << 75;
        QTest::newRow("a removed directory") << false << 76;
    }
    void unreachableDestinationKeepsBothSides() {
        QFETCH(bool, readOnly);
        QFETCH(int, code);
        files(src, {"A", "B"});
        // Filled only in the read-only row. The other row needs no mount and so also runs where
        // mounting is not permitted.
        std::optional<Mount> mount;
        if (readOnly) {
            mount.emplace(dst, "size=1m");
            MOUNT_OR_SKIP(*mount);
        }
        open(dst);
        // The obstacle is created after open(), because open() itself requires dst to be readable
        // and present.
        if (readOnly)
            QVERIFY(mount->remountReadOnly());
        else
            QVERIFY(QDir(dst).removeRecursively());
        select({"A", "B"});
        copymode().IDOBT_Click();
        QCOMPARE(shown.size(), 1);
        // One message for two selected files: the run ends at the first failure instead of
        // reporting each file.
        QCOMPARE(shown[0].text, fs::errorText(code) + "\nファイルの移動を中止します。");
        QCOMPARE(shown[0].title, QString("警告"));
        QCOMPARE(copymode().ODir->path(), src);
        QCOMPARE(copymode().NDIRLABEL->caption(), dst);
        // A failed move must not cost the source anything, so both files are still expected there.
        QCOMPARE(fs::listFiles(src), (QStringList{"A", "B"}));
        QCOMPARE(DOUMEIANSWER, qint16(0));
    }

    void unreadableDriveIsReportedAndTheDestinationKept() {
        QTemporaryDir other;
        std::optional<Mount> mount(std::in_place, other.path(), "size=1m");
        MOUNT_OR_SKIP(*mount);
        open(dst);
        ui::DriveList *drive = copymode().NDrive;
        // Re-reads the drives while the volume is mounted, so that the list has an entry for it.
        // The entry then outlives the volume, and that is the state under test.
        drive->refresh();
        // The volume must be unmounted before rmdir, which fails on a mount point. Afterwards the
        // path itself no longer exists, hence code 76.
        mount.reset();
        QDir().rmdir(other.path());
        int gone = drive->findText(other.path(), Qt::MatchStartsWith);
        QVERIFY(gone >= 0);
        drive->setCurrentIndex(gone);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // signal is sent by hand.
        emit drive->activated(gone);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, fs::errorText(76));
        QCOMPARE(shown[0].title, QString("TAMUNE"));
        QCOMPARE(copymode().NDir->path(), dst);
        QCOMPARE(copymode().NDIRLABEL->caption(), dst);
        // The drive box had been set to the vanished volume above. It must return to the one
        // holding dst, so that it agrees with the directory list again.
        QCOMPARE(drive->drive(), fs::volumeOf(dst).root);
    }

    void oneShotHelp() {
        open();
        copymode().menucHELP->trigger();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text,
                 QString("左側でファイルを選択  右側でコピー先ディレクトリを選択して下さい。"));
        QCOMPARE(shown[0].title, QString("一発ヘルプ"));
    }

    // The delete dialog lists the caller's selection by full path and re-reads the lists.
    void deleteFromEitherWindow_data() {
        QTest::addColumn<bool>("fromCopymode");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("file operations window, すべて削除") << true << true;
        QTest::newRow("file operations window, キャンセル") << true << false;
        QTest::newRow("main window, すべて削除") << false << true;
    }
    void deleteFromEitherWindow() {
        QFETCH(bool, fromCopymode);
        QFETCH(bool, confirm);
        files(src, {"A", "B", "C"});
        open(src);
        QStringList listed;
        Answerer<KILLFILE> answers("KILLFILE", {[&](KILLFILE &k) {
                                       for (int i = 0; i < k.List1->count(); ++i)
                                           listed << k.List1->text(i);
                                       click(confirm ? k.Command2 : k.Command1);
                                   }});
        // A file that appears behind the lists' back shows only in the lists re-read.
        write(src + "/NEW", "");
        if (fromCopymode) {
            select({"A", "C"});
            copymode().KILLBT_Click();
        } else {
            // The main window is hidden while the other is open, so its command can only be tried
            // after going back. NEW exists by now, and setPath on File1 picks it up, which is why
            // it is among the files expected in the dialog.
            copymode().FILEITEM_Click(4);
            QCOMPARE(form->File1->setPath(src), 0);
            // Everything but B is selected: A, C and NEW. NEWER is written after that, so it is
            // not selected and can get into File1 only when the list is read again.
            for (int i = 0; i < form->File1->count(); ++i)
                selectRow(form->File1, i, form->File1->name(i) != "B");
            write(src + "/NEWER", "");
            menuItem(form->FILEITEM, 3)->trigger();
        }
        QCOMPARE(answers.opened(), 1);
        QStringList expected = fromCopymode ? QStringList{src + "/A", src + "/C"}
                                            : QStringList{src + "/A", src + "/C", src + "/NEW"};
        QCOMPARE(listed, expected);
        QCOMPARE(KILLSOURCE, qint16(3));
        if (confirm) {
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].text, QString("ファイルの削除が終了しました。"));
            QCOMPARE(shown[0].title, QString("ファイル削除"));
        } else {
            QVERIFY(shown.isEmpty());
        }
        QStringList left = fs::listFiles(src);
        QCOMPARE(left.contains("A"), !confirm);
        QVERIFY(left.contains("B"));
        // Holds in all three rows: the main window's list matches the disk whichever window asked
        // for the deletion, and also after キャンセル.
        QCOMPARE(names(form->File1), left);
        // From the file operations window NEW is never selected, stays on the disk and must turn
        // up in the re-read list. In the main window's row NEW has been deleted, so it must not be
        // listed.
        QCOMPARE(names(copymode().OFile).contains("NEW"), fromCopymode);
    }

    void aFileThatCannotBeDeletedIsNamedAndTheOthersGo() {
        files(src, {"A", "B", "C"});
        // POSIX decides about deleting a file by the rights on its directory, not on the file, so
        // unlink alone would remove B. The refusal expected below is the program's own treatment
        // of a read-only file.
        QVERIFY(::chmod(QFile::encodeName(src + "/B").constData(), 0444) == 0);
        open(src);
        Answerer<KILLFILE> answers("KILLFILE", {[](KILLFILE &k) { click(k.Command2); }});
        select({"A", "B", "C"});
        copymode().KILLBT_Click();
        // C comes after B in the list and is gone too: a failure does not end the deletion, unlike
        // copy and move, which stop at the first error.
        QCOMPARE(fs::listFiles(src), QStringList{"B"});
        // The warning takes the place of the message that the deletion has finished; the two never
        // appear together here.
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, "エラーが発生しました。\n" + src + "/B  " + fs::errorText(75));
        QCOMPARE(shown[0].style, ui::MsgStyle::OkExclamation);
        QCOMPARE(shown[0].title, QString("警告"));
        QCOMPARE(names(copymode().OFile), QStringList{"B"});
    }

    // A warning names at most twenty of the files that could not be deleted and counts the
    // others, so that the box and its OK button stay on the screen.
    void manyFailedDeletionsAreCounted_data() {
        // 20 and 21 lie on either side of the limit of names. 10000 shows that the box does not
        // grow with the number of failures.
        QTest::addColumn<int>("failing");
        QTest::newRow("1") << 1;
        QTest::newRow("20") << 20;
        QTest::newRow("21") << 21;
        QTest::newRow("10000") << 10000;
    }
    void manyFailedDeletionsAreCounted() {
        QFETCH(int, failing);
        QStringList readOnly;
        for (int i = 0; i < failing; ++i)
            readOnly << QString("F%1").arg(i, 5, 10, QChar('0'));
        // ZZ is the one file that can be deleted, and it sorts after all the others. Its absence
        // at the end shows that the deletion went through every failure to the last file. Padding
        // the numbers to five digits keeps the names in numeric order when sorted.
        files(src, readOnly + QStringList{"ZZ"});
        for (const QString &name : readOnly)
            QVERIFY(::chmod(QFile::encodeName(src + "/" + name).constData(), 0444) == 0);
        open(src);
        // selectAll() is used because select() searches the list of wanted names once for every
        // row, which adds up with 10000 files.
        copymode().OFile->selectAll();
        Answerer<KILLFILE> answers("KILLFILE", {[](KILLFILE &k) { click(k.Command2); }});
        // The real box, as the user sees it.
        ui::setMsgBoxHook({});
        QString text;
        QRect box, screen;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            // The active modal widget can also be the delete dialog or nothing at all. The cast
            // lets only a message box through, and the other ticks return without effect.
            auto *shownBox = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!shownBox || !shownBox->isVisible())
                return;
            // Text and geometry are taken before the click, because the box may no longer exist
            // once it has been closed.
            text = shownBox->text();
            box = shownBox->frameGeometry();
            screen = shownBox->screen()->availableGeometry();
            shownBox->button(QMessageBox::Ok)->click();
        });
        poll.start(0);
        copymode().KILLBT_Click();
        poll.stop();
        // Called before the first check that follows, so that no early return can leave the real
        // boxes switched on for later test functions.
        recordMessages();
        QCOMPARE(fs::listFiles(src), readOnly);
        QStringList expected{"エラーが発生しました。"};
        for (const QString &name : readOnly.mid(0, 20))
            expected << src + "/" + name + "  " + fs::errorText(75);
        // With 21 failures the text has 22 lines: the heading, 20 names and "ほか 1 件". With 20
        // there is no such line, and with 10000 it reads "ほか 9980 件".
        if (failing > 20)
            expected << QString("ほか %1 件").arg(failing - 20);
        QCOMPARE(text.split('\n'), expected);
        QVERIFY2(screen.contains(box), qPrintable(QString("%1 px high").arg(box.height())));
    }

    // The hints are compared character by character, including the blank at the end of two of
    // them, so those blanks must not be trimmed.
    void hintsNameThePictureButtons_data() {
        QTest::addColumn<bool>("inCopymode");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("hint");
        QTest::newRow("RCMAIN1") << true << "RCMAIN1"
                                 << "メイン画面へ戻る";
        QTest::newRow("RCCOPY1") << true << "RCCOPY1"
                                 << "ファイル の コピー";
        QTest::newRow("RCIDO1, a blank at the end") << true << "RCIDO1"
                                                    << "ファイル の 移動 ";
        QTest::newRow("RCKILL1") << true << "RCKILL1"
                                 << "ファイル の 削除";
        QTest::newRow("RCHELP1") << true << "RCHELP1"
                                 << "一発ヘルプ";
        QTest::newRow("RFILE1") << false << "RFILE1"
                                << "ファイル の コピー／移動";
        QTest::newRow("RKILL1") << false << "RKILL1"
                                << "ファイル削除";
        QTest::newRow("RCLR1, a blank at the end") << false << "RCLR1"
                                                   << "ファイルリスト の クリア ";
        QTest::newRow("RGO1") << false << "RGO1"
                              << "連続リネーム開始！";
        QTest::newRow("RMIRUFON1") << false << "RMIRUFON1"
                                   << "バージョン情報";
        QTest::newRow("RHELP1") << false << "RHELP1"
                                << "ヘルプもどき";
        QTest::newRow("RDOOR1") << false << "RDOOR1"
                                << "EXIT";
    }
    void hintsNameThePictureButtons() {
        QFETCH(bool, inCopymode);
        QFETCH(QString, picture);
        QFETCH(QString, hint);
        if (inCopymode)
            open();
        ui::Window &w = inCopymode ? static_cast<ui::Window &>(copymode()) : *form;
        ui::Label *line = w.findChild<ui::Label *>(inCopymode ? "UNDERBARCOPY" : "UNDERBAR");
        auto *strip = w.findChild<ui::ToolbarStrip *>("Picture1");
        auto *button = w.findChild<ui::Picture *>(picture);
        // The movement is sent to the window, not to the picture, so that Qt finds the widget
        // under the pointer as it does for a real mouse.
        QTest::mouseMove(w.windowHandle(), button->mapTo(&w, button->rect().center()));
        QCOMPARE(line->caption(), hint);
        // A point three pixels to the right of the button, near the top of the strip. The check
        // that follows makes sure that no other child lies there, since a neighbouring picture
        // would set its own hint.
        QPoint bare(button->geometry().right() + 3, 3);
        QVERIFY(!strip->childAt(bare));
        QTest::mouseMove(w.windowHandle(), strip->mapTo(&w, bare));
        QCOMPARE(line->caption(), QString());
    }

    // Away from the pictures the hint line is cleared over the bare window and the toolbar
    // strip only.
    void hintLineElsewhere_data() {
        QTest::addColumn<bool>("inCopymode");
        QTest::addColumn<QString>("control");
        QTest::addColumn<QPoint>("at"); // in the control, on none of its children; else its centre
        QTest::addColumn<QString>("hint");
        QTest::newRow("main: bare window, below the strip")
            << false << "client" << QPoint(3, 28) << "";
        QTest::newRow("main: bare window, between the frames")
            << false << "client" << QPoint(300, 184) << "";
        QTest::newRow("main: strip, left of the first button")
            << false << "Picture1" << QPoint(10, 5) << "";
        QTest::newRow("main: strip, between RGO1 and RMIRUFON1")
            << false << "Picture1" << QPoint(350, 12) << "";
        QTest::newRow("main: rename list") << false << "List3" << QPoint() << "before";
        QTest::newRow("main: file list") << false << "File1" << QPoint() << "before";
        QTest::newRow("main: directory list") << false << "Dir1" << QPoint() << "before";
        QTest::newRow("main: button ＞") << false << "Command1" << QPoint() << "before";
        QTest::newRow("main: button DIR設定") << false << "Command4" << QPoint() << "before";
        QTest::newRow("main: label 追加") << false << "Label3" << QPoint() << "before";
        QTest::newRow("main: frame 新しいファイル名の作成")
            << false << "Frame3" << QPoint(235, 140) << "before";
        QTest::newRow("main: the hint line itself") << false << "UNDERBAR" << QPoint() << "before";
        QTest::newRow("main: mascot") << false << "mirufonr" << QPoint() << "before";
        QTest::newRow("file operations: bare window, below the strip")
            << true << "client" << QPoint(3, 28) << "";
        QTest::newRow("file operations: bare window, between the frames")
            << true << "client" << QPoint(218, 100) << "";
        QTest::newRow("file operations: strip, between RCIDO1 and RCKILL1")
            << true << "Picture1" << QPoint(170, 12) << "";
        QTest::newRow("file operations: strip, right of the last button")
            << true << "Picture1" << QPoint(432, 5) << "";
        QTest::newRow("file operations: source files") << true << "OFile" << QPoint() << "before";
        QTest::newRow("file operations: source directories")
            << true << "ODir" << QPoint() << "before";
        QTest::newRow("file operations: destination directories")
            << true << "NDir" << QPoint() << "before";
        // Near its start: the label is as wide as the path it shows.
        QTest::newRow("file operations: destination label")
            << true << "NDIRLABEL" << QPoint(4, 4) << "before";
        QTest::newRow("file operations: frame ｺﾋﾟｰ/移動 元")
            << true << "Frame1" << QPoint(100, 53) << "before";
        QTest::newRow("file operations: the hint line itself")
            << true << "UNDERBARCOPY" << QPoint() << "before";
    }
    void hintLineElsewhere() {
        QFETCH(bool, inCopymode);
        QFETCH(QString, control);
        QFETCH(QPoint, at);
        QFETCH(QString, hint);
        if (inCopymode)
            open(dst);
        ui::Window &w = inCopymode ? static_cast<ui::Window &>(copymode()) : *form;
        ui::Label *line = w.findChild<ui::Label *>(inCopymode ? "UNDERBARCOPY" : "UNDERBAR");
        // "client" is a marker in the table for the window's client area, not the object name of a
        // control.
        QWidget *target = control == "client" ? w.client() : w.findChild<QWidget *>(control);
        QVERIFY(target);
        // QPoint() is (0, 0), which isNull() reports as null, so an omitted point means the
        // centre. For the same reason a row cannot ask for the top left corner itself.
        if (at.isNull())
            at = target->rect().center();
        else
            QVERIFY(!target->childAt(at));
        // A point outside the window would never reach the control, and the rows that expect
        // "before" would pass without having tested anything.
        QVERIFY(w.rect().contains(target->mapTo(&w, at)));
        // A known text is needed to tell "cleared" from "not touched"; an empty line would look
        // the same in both cases.
        line->setCaption("before");
        QTest::mouseMove(w.windowHandle(), target->mapTo(&w, at));
        QCOMPARE(line->caption(), hint);
    }

    // Each button's command is seen at its first sign: whether the button looked released
    // or pressed then, and whether pending events had been processed before it. Delete
    // restores its picture only after the dialog has closed.
    void pictureButtonsRunTheirCommandsInOrder_data() {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("releasedAt"); // from the picture's centre
        QTest::addColumn<QString>("sign");
        QTest::addColumn<bool>("releasedLook");
        QTest::addColumn<QStringList>("inSource");
        QTest::addColumn<QStringList>("inDestination");
        // The part of a row that depends on the picture alone. The loop below combines it with two
        // ways of pressing, so each command is described once.
        struct Button {
            const char *picture, *sign;
            bool releasedLook;
            QStringList inSource, inDestination;
        };
        const Button buttons[] = {
            {"RCMAIN", "shown Form1", true, {"A"}, {}},
            {"RCCOPY", "shown NOWDOING", true, {"A"}, {"A"}},
            {"RCIDO", "shown NOWDOING", true, {}, {"A"}},
            {"RCKILL", "shown KILLFILE", false, {"A"}, {}},
            {"RCHELP", "message 一発ヘルプ", true, {"A"}, {}},
        };
        // Five pictures with two rows each, and one more after the loop. The picture is named
        // without its final digit: 1 is the released look, 2 the pressed one.
        for (const Button &b : buttons) {
            QTest::addRow("%s, left button released on it", b.picture)
                << QString(b.picture) << Qt::LeftButton << QPoint() << QString(b.sign)
                << b.releasedLook << b.inSource << b.inDestination;
            // The offset of 200 by 150 pixels lies well outside the picture. The command is
            // expected nonetheless, and for the right button as well as the left.
            QTest::addRow("%s, right button dragged off", b.picture)
                << QString(b.picture) << Qt::RightButton << QPoint(200, 150) << QString(b.sign)
                << b.releasedLook << b.inSource << b.inDestination;
        }
        QTest::newRow("RCKILL, left button dragged off")
            << "RCKILL" << Qt::LeftButton << QPoint(200, 150) << "shown KILLFILE" << false
            << QStringList{"A"} << QStringList();
    }
    void pictureButtonsRunTheirCommandsInOrder() {
        QFETCH(QString, picture);
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, releasedAt);
        QFETCH(QString, sign);
        QFETCH(bool, releasedLook);
        QFETCH(QStringList, inSource);
        QFETCH(QStringList, inDestination);
        files(src, {"A"});
        open(dst);
        select({"A"});
        auto *released = copymode().findChild<ui::Picture *>(picture + "1");
        auto *pressed = copymode().findChild<ui::Picture *>(picture + "2");
        bool pressedWhileOpen = false;
        // Looks at the pictures while the dialog is open, then cancels. That is why the RCKILL
        // rows still expect A in the source.
        Answerer<KILLFILE> answers("KILLFILE", {[&](KILLFILE &k) {
                                       pressedWhileOpen =
                                           pressed->isVisible() && released->isHidden();
                                       click(k.Command1);
                                   }});
        CommandWatch w(released, pressed);
        // From here on messages reach the same record as the window signs. RCHELP needs this,
        // because its first sign is a message and not a window.
        watch = &w;
        // Left null when the button is released where it was pressed; only the dragged rows
        // compute a point in window coordinates.
        QPoint to;
        if (!releasedAt.isNull())
            to = released->mapTo(&copymode(), released->rect().center()) + releasedAt;
        w.pressAndRelease(button, to);
        QVERIFY(!w.signs.isEmpty());
        // Only the first sign counts. Later ones, such as the progress window closing or the final
        // message, differ from command to command.
        CommandWatch::Sign first = w.signs.first();
        QCOMPARE(first.what, sign);
        QCOMPARE(first.releasedShown, releasedLook);
        QCOMPARE(first.pressedShown, !releasedLook);
        QVERIFY(first.yielded);
        QCOMPARE(answers.opened(), sign == "shown KILLFILE" ? 1 : 0);
        // For RCKILL both sides are true. For the other pictures no dialog opens and both are
        // false, so one line serves all rows.
        QCOMPARE(pressedWhileOpen, answers.opened() == 1);
        // Whatever the order during the command, the released picture is back and the pressed one
        // hidden at the end.
        QVERIFY(!released->isHidden());
        QVERIFY(pressed->isHidden());
        QCOMPARE(form->isVisible(), picture == "RCMAIN");
        QCOMPARE(fs::listFiles(src), inSource);
        QCOMPARE(fs::listFiles(dst), inDestination);
    }

    void fileMenuByIndex_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("signs");
        QTest::newRow("FILEITEM(0) ｺﾋﾟｰ開始") << 0 << QStringList{"shown NOWDOING"};
        QTest::newRow("FILEITEM(1) 移動開始") << 1 << QStringList{"shown NOWDOING"};
        QTest::newRow("FILEITEM(2) 削除") << 2 << QStringList{"shown KILLFILE", "hidden KILLFILE"};
        QTest::newRow("FILEITEM(3) separator") << 3 << QStringList();
        QTest::newRow("FILEITEM(4) ﾒｲﾝ画面") << 4 << QStringList{"shown Form1", "hidden COPYMODE"};
        QTest::newRow("FILEITEM(5), no such item") << 5 << QStringList();
        QTest::newRow("FILEITEM(-1), no such item") << -1 << QStringList();
    }
    void fileMenuByIndex() {
        QFETCH(int, index);
        QFETCH(QStringList, signs);
        files(src, {"A"});
        open(dst);
        select({"A"});
        // The delete row is answered with cancel, so A stays in the source there. In the other
        // rows the Answerer must remain unused, as opened() confirms below.
        Answerer<KILLFILE> answers("KILLFILE", {[](KILLFILE &k) { click(k.Command1); }});
        CommandWatch w;
        watch = &w;
        // For an index without a menu entry there is nothing to trigger, so the handler is called
        // directly, which shows that it ignores numbers outside its range.
        if (QAction *item = menuItem(copymode().FILEITEM, index))
            item->trigger();
        else
            copymode().FILEITEM_Click(index);
        // Only the first sign of a copy or a move: its progress window and message follow.
        QCOMPARE(w.what().mid(0, signs.size()), signs);
        // Comparing the first zero signs with an empty list is always true, so the rows that
        // expect nothing need this separate check.
        if (signs.isEmpty())
            QVERIFY(w.signs.isEmpty());
        QCOMPARE(answers.opened(), index == 2 ? 1 : 0);
        QCOMPARE(fs::listFiles(src), index == 1 ? QStringList() : QStringList{"A"});
        QCOMPARE(fs::listFiles(dst), index == 0 || index == 1 ? QStringList{"A"} : QStringList());
        QCOMPARE(copymode().isVisible(), index != 4);
    }

    // A pressed picture shown by hand takes no press, release or movement.
    void pressedPicturesReactToNothing_data() {
        QTest::addColumn<QString>("picture");
        for (const char *p : {"RCMAIN2", "RCCOPY2", "RCIDO2", "RCKILL2", "RCHELP2"})
            QTest::newRow(p) << QString(p);
    }
    void pressedPicturesReactToNothing() {
        QFETCH(QString, picture);
        files(src, {"A"});
        open(dst);
        select({"A"});
        auto *pressed = copymode().findChild<ui::Picture *>(picture);
        // A copy, because QString::replace changes the string in place. "RCCOPY2" becomes
        // "RCCOPY1", the name of the released counterpart.
        QString name = picture;
        auto *released = copymode().findChild<ui::Picture *>(name.replace(name.size() - 1, 1, "1"));
        // The window is only hidden between test functions, not destroyed, so swapped pictures
        // would carry over into the next one. The guard also runs when a check returns early.
        auto restore = qScopeGuard([&] {
            released->show();
            pressed->hide();
        });
        released->hide();
        pressed->show();
        copymode().UNDERBARCOPY->setCaption("before");
        CommandWatch w;
        watch = &w;
        // Events go to the window at the picture's position, so they also reach whatever would
        // react in its place if the pressed picture let them through.
        QWindow *window = copymode().windowHandle();
        QPoint at = pressed->mapTo(&copymode(), pressed->rect().center());
        QTest::mouseMove(window, at);
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        QTest::mouseRelease(window, Qt::LeftButton, {}, at);
        // No command has started and no message has appeared. That the hint still reads "before"
        // shows that the movement was ignored as well.
        QVERIFY(w.signs.isEmpty());
        QCOMPARE(copymode().UNDERBARCOPY->caption(), QString("before"));
        QVERIFY(released->isHidden());
        QVERIFY(!pressed->isHidden());
        QCOMPARE(fs::listFiles(dst), QStringList());
    }

    void deleteWithNothingSelected() {
        open();
        select({});
        // Earlier test functions leave this at 3, so it is reset first; the value checked below
        // can then come only from this click.
        KILLSOURCE = 0;
        copymode().KILLBT_Click();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QString("ファイルを選択して下さい｡"));
        QCOMPARE(shown[0].title, QString("FILE削除"));
        // With nothing selected the value is 1 and the dialog is not left open, whereas
        // deleteFromEitherWindow finds 3 after the dialog, confirmed or cancelled.
        QCOMPARE(KILLSOURCE, qint16(1));
        QVERIFY(!visibleWindow("KILLFILE"));
    }
};

QTEST_MAIN(TestCopymode)
#include "tst_copymode.moc"
