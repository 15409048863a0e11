// The drive, directory and file lists and the list box, on real directories.

#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>

#include "support/fspaths.h"
#include "support/lists.h"
#include "support/tmpfs.h"
#include "ui/controls.h"
#include "ui/look.h"
#include "ui/msgbox.h"

namespace {
// The name is taken as raw bytes, so a test can create files whose names are not valid UTF-8. An
// existing file keeps its contents, since O_TRUNC is not given. When the open fails, QVERIFY2
// records the failure and returns from this helper before the close; the calling test itself
// carries on.
void touch(const QByteArray &path) {
    int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY2(fd >= 0, path.constData());
    ::close(fd);
}

// Goes through the model instead of a particular list class, so the same helper serves the
// directory list and the file list. Rows scrolled out of sight are included.
QStringList shownRows(QAbstractItemView *view) {
    QStringList rows;
    for (int i = 0; i < view->model()->rowCount(); ++i)
        rows << view->model()->index(i, 0).data().toString();
    return rows;
}

// The point is in viewport coordinates, which is why the tests send their mouse events to
// viewport() and not to the list. Lists are resized and exposed first so that the rows have a real
// layout.
QPoint rowCentre(QAbstractItemView *view, int row) {
    return view->visualRect(view->model()->index(row, 0)).center();
}
} // namespace

// Qt Test runs the private slots as separate tests. A slot named like a test plus _data supplies
// its rows, and the test then runs once per row, reading the columns by name with QFETCH.
class TestLists : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::initLook(); }

    // With a temporary directory /tmp/x the rows are /, /tmp, /tmp/x, A and b. Their depths are
    // min(i, 5 - 2), that is 0, 1, 2, 3, 3, and the current row is 5 - 3 = 2, the directory
    // itself. The hidden directory and the plain file get no row.
    void dirListShowsAncestorsThenSubdirectories() {
        QTemporaryDir tmp;
        QDir(tmp.path()).mkpath("b");
        QDir(tmp.path()).mkpath("A");
        QDir(tmp.path()).mkpath(".hidden");
        touch(QFile::encodeName(tmp.filePath("file.txt")));
        ui::DirList list;
        QCOMPARE(list.setPath(tmp.path()), 0);
        QStringList paths;
        for (int i = 0; i < list.count(); ++i)
            paths << list.entryPath(i);
        QCOMPARE(paths.first(), QString("/"));
        QCOMPARE(paths.mid(paths.size() - 3),
                 (QStringList{tmp.path(), tmp.filePath("A"), tmp.filePath("b")}));
        // Every ancestor one level deeper than its parent; subdirectories one deeper still.
        for (int i = 0; i < list.count(); ++i)
            QCOMPARE(list.model()->index(i, 0).data(Qt::UserRole).toInt(),
                     qMin(i, list.count() - 2));
        QCOMPARE(list.currentIndex().row(), list.count() - 3);
    }

    void dirListChangesOnlyWhenOpened() {
        QTemporaryDir tmp;
        QDir(tmp.path()).mkpath("sub/deeper");
        ui::DirList list;
        list.resize(200, 300);
        QCOMPARE(list.setPath(tmp.path()), 0);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QSignalSpy changed(&list, &ui::DirList::changed);
        // The temporary directory has a single subdirectory, so the last row is "sub".
        int sub = list.count() - 1;
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rowCentre(&list, sub));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(list.path(), tmp.path());
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, rowCentre(&list, sub));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(list.path(), tmp.filePath("sub"));
        // Opening "sub" has refilled the list, so the row must be looked up again; the last one is
        // now "deeper". Making it current is not enough to open it, Return does that.
        list.setCurrentIndex(list.model()->index(list.count() - 1, 0));
        QTest::keyClick(&list, Qt::Key_Return);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(list.path(), tmp.filePath("sub/deeper"));
        // Setting the path the list already has succeeds but emits nothing, so the count stays at
        // 2.
        QCOMPARE(list.setPath(tmp.filePath("sub/deeper")), 0);
        QCOMPARE(changed.count(), 2);
    }

    void dirListKeepsItsPathWhenTheNewOneCannotBeRead() {
        QTemporaryDir tmp;
        ui::DirList list;
        QCOMPARE(list.setPath(tmp.path()), 0);
        QSignalSpy changed(&list, &ui::DirList::changed);
        QCOMPARE(list.setPath(tmp.filePath("missing")), int(fs::PathNotFound));
        QCOMPARE(list.path(), tmp.path());
        QCOMPARE(changed.count(), 0);
    }

    // The fourth combination, a directory list given a missing path, has no row here: the test
    // above covers it. Without byRefresh the body calls setPath on the file list whatever fileList
    // says.
    void listKeepsItsRowsWhenItsDirectoryCannotBeRead_data() {
        QTest::addColumn<bool>("fileList");
        QTest::addColumn<bool>("byRefresh");
        QTest::newRow("DirList refresh after its directory went") << false << true;
        QTest::newRow("FileList setPath to a missing directory") << true << false;
        QTest::newRow("FileList refresh after its directory went") << true << true;
    }
    void listKeepsItsRowsWhenItsDirectoryCannotBeRead() {
        QFETCH(bool, fileList);
        QFETCH(bool, byRefresh);
        QTemporaryDir tmp;
        QString dir = tmp.filePath("dir");
        QDir().mkpath(dir + "/sub");
        touch(QFile::encodeName(dir + "/file.txt"));
        ui::DirList dirs;
        ui::FileList files;
        QCOMPARE(dirs.setPath(dir), 0);
        QCOMPARE(files.setPath(dir), 0);
        // The two lists are different types, so one arm is cast to the common base to give the
        // conditional a single type.
        QAbstractItemView *view = fileList ? static_cast<QAbstractItemView *>(&files) : &dirs;
        QStringList before = shownRows(view);
        // Created after the successful setPath calls, so it counts only what the failing call
        // emits.
        QSignalSpy moved(&files, &ui::FileList::pathChanged);
        int code = 0;
        if (byRefresh) {
            // The directory disappears behind the lists' backs, leaving them with rows that no
            // longer exist on disk. A failed refresh must keep those rows and not empty the list.
            QDir(dir).removeRecursively();
            code = fileList ? files.refresh() : dirs.refresh();
        } else {
            code = files.setPath(tmp.filePath("missing"));
        }
        QCOMPARE(code, int(fs::PathNotFound));
        QCOMPARE(shownRows(view), before);
        QCOMPARE(dirs.path(), dir);
        QCOMPARE(files.path(), dir);
        QCOMPARE(moved.count(), 0);
    }

    // The two rows differ in whether the list already has its on-screen layout when the path is
    // set; the current row has to end up in the middle either way.
    void dirListShowsItsDirectoryInTheMiddle_data() {
        QTest::addColumn<bool>("setWhileHidden");
        QTest::newRow("path set before the list is shown") << true;
        QTest::newRow("path set while the list is shown") << false;
    }
    void dirListShowsItsDirectoryInTheMiddle() {
        QFETCH(bool, setWhileHidden);
        QTemporaryDir tmp;
        // Deep enough that the directory's own entry lies far below the first rows.
        QString deep = tmp.path();
        // Thirty nested levels give at least thirty rows above the current one, far more than a
        // list 100 pixels high can show, so the check cannot pass without scrolling.
        for (int i = 0; i < 30; ++i)
            deep += QStringLiteral("/d%1").arg(i);
        QVERIFY(QDir().mkpath(deep));
        QDir(deep).mkpath("sub");
        ui::DirList list;
        list.resize(200, 100);
        if (setWhileHidden)
            QCOMPARE(list.setPath(deep), 0);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        if (!setWhileHidden)
            QCOMPARE(list.setPath(deep), 0);
        QModelIndex current = list.currentIndex();
        QCOMPARE(list.entryPath(current.row()), deep);
        QRect row = list.visualRect(current);
        QVERIFY(list.verticalScrollBar()->value() > 0);
        // Rows need not divide the viewport evenly, so the row's centre may lie up to one row
        // height away from the viewport's centre.
        QVERIFY2(
            qAbs(row.center().y() - list.viewport()->rect().center().y()) <= row.height(),
            qPrintable(
                QStringLiteral("row at %1 of %2").arg(row.y()).arg(list.viewport()->height())));
    }

    void openingAVanishedDirectoryIsReported() {
        QTemporaryDir tmp;
        QDir(tmp.path()).mkpath("gone");
        ui::DirList list;
        list.resize(200, 300);
        QCOMPARE(list.setPath(tmp.path()), 0);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        // Removed after the list was read, so its row is still there to be double-clicked and the
        // failure comes only on opening it.
        QDir(tmp.path()).rmdir("gone");
        QStringList shown;
        ui::setMsgBoxHook([&](const QString &text, ui::MsgStyle, const QString &title) {
            shown << text << title;
        });
        // The hook captures "shown" by reference. This guard is declared after it and so is
        // destroyed first, clearing the hook before the reference dangles, even when a check fails
        // and returns early.
        auto unhook = qScopeGuard([] { ui::setMsgBoxHook({}); });
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, rowCentre(&list, list.count() - 1));
        QCOMPARE(shown, (QStringList{fs::errorText(76), "TAMUNE"}));
        QCOMPARE(list.path(), tmp.path());
    }

    void fileListShowsEveryVisibleFileByItsLosslessName() {
        QTemporaryDir tmp;
        QByteArray dir = QFile::encodeName(tmp.path()) + "/";
        // The byte 0x83 cannot begin a UTF-8 sequence, so decoding this name as UTF-8 would lose
        // it.
        const QByteArray sjis = "\x83\x65\x83\x58\x83\x67.TXT"; // テスト.TXT in Shift-JIS
        for (QByteArray name : {QByteArray("b.txt"), QByteArray("README"), QByteArray("A.TXT"),
                                QByteArray(".hidden"), sjis})
            touch(dir + name);
        // QDir cannot see a name that is not UTF-8, so the temporary directory cannot remove it.
        auto removeSjis = qScopeGuard([&] { ::unlink((dir + sjis).constData()); });
        QDir(tmp.path()).mkpath("subdir.d");
        ui::FileList list;
        QCOMPARE(list.setPath(tmp.path()), 0);
        // The order ignores case: by byte value README would come before b.txt. Hidden files and
        // subdirectories are left out, and the Shift-JIS name is shown decoded.
        QCOMPARE(shownRows(&list), (QStringList{"A.TXT", "b.txt", "README", "テスト.TXT"}));
        // name() differs from the shown text in that it encodes back to the exact bytes on disk.
        // The next check makes sure that joining it to the path keeps this true, so the file can
        // still be opened.
        QCOMPARE(fs::encodeName(list.name(3)), sjis);
        QCOMPARE(fs::encodeName(fs::joinPath(list.path(), list.name(3))), dir + sjis);
    }

    void fileListRefreshReadsTheDirectoryAgain() {
        QTemporaryDir tmp;
        ui::FileList list;
        QCOMPARE(list.setPath(tmp.path()), 0);
        QCOMPARE(list.count(), 0);
        touch(QFile::encodeName(tmp.filePath("new.txt")));
        // A new file does not show up by itself; the count changes only after refresh().
        QCOMPARE(list.count(), 0);
        QCOMPARE(list.refresh(), 0);
        QCOMPARE(list.count(), 1);
    }

    // Click on 0 and Shift-click on 2 select the range 0 to 2. Ctrl-click toggles single rows: 1
    // goes off and 3 comes on, leaving 0, 2, 3. A plain click on 1 then drops everything else.
    void extendedSelectionByClickShiftAndCtrl() {
        ui::ListBox list;
        list.setExtendedSelection(true);
        for (const char *row : {"A", "B", "C", "D"})
            list.addItem(row);
        list.resize(200, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        auto selected = [&] {
            QList<int> rows;
            for (int i = 0; i < list.count(); ++i)
                if (isRowSelected(&list, i))
                    rows << i;
            return rows;
        };
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rowCentre(&list, 0));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ShiftModifier, rowCentre(&list, 2));
        QCOMPARE(selected(), (QList<int>{0, 1, 2}));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier,
                          rowCentre(&list, 1));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier,
                          rowCentre(&list, 3));
        QCOMPARE(selected(), (QList<int>{0, 2, 3}));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rowCentre(&list, 1));
        QCOMPARE(selected(), (QList<int>{1}));
    }

    // setExtendedSelection is not called, so this is the list box's default mode. Ctrl-click moves
    // the selection here instead of adding to it.
    void singleSelectionKeepsOneRow() {
        ui::ListBox list;
        for (const char *row : {"A", "B"})
            list.addItem(row);
        list.resize(200, 200);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rowCentre(&list, 0));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier,
                          rowCentre(&list, 1));
        QVERIFY(!isRowSelected(&list, 0));
        QVERIFY(isRowSelected(&list, 1));
    }

    void driveListFollowsTheVolumeOfAPath() {
        ui::DriveList drives;
        // A new drive list starts on the volume of the current directory.
        QCOMPARE(drives.drive(), fs::volumeOf(fs::currentDir()).root);
        QTemporaryDir tmp;
        Mount mount(tmp.path(), "size=1m");
        MOUNT_OR_SKIP(mount);
        // Made after the mount, because mounting over a directory hides what was in it before.
        QDir(tmp.path()).mkpath("inside");
        // The list was constructed before the mount and has to read the volumes again to know the
        // new one.
        drives.refresh();
        QSignalSpy changed(&drives, &ui::DriveList::changed);
        // setDrive takes any path and selects the volume holding it, so "inside" leads to the
        // mount point. The second call, with the mount point itself, resolves to the same volume
        // and emits nothing.
        drives.setDrive(tmp.filePath("inside"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(drives.drive(), tmp.path());
        QVERIFY(drives.currentText().startsWith(tmp.path()));
        drives.setDrive(tmp.path());
        QCOMPARE(changed.count(), 1);
    }

    void driveListShowsTheVolumeOfAPathWithoutAChange_data() {
        QTest::addColumn<bool>("mounted"); // path lies on a tmpfs mounted after the list was read
        QTest::addColumn<QString>("path");
        QTest::newRow("inside, on a tmpfs mounted since") << true << "inside";
        QTest::newRow("/dev/shm, a tmpfs that the volumes leave out") << false << "/dev/shm";
    }
    void driveListShowsTheVolumeOfAPathWithoutAChange() {
        QFETCH(bool, mounted);
        QFETCH(QString, path);
        QTemporaryDir tmp;
        ui::DriveList drives;
        // Optional, so that only one of the data rows mounts anything, while the mount still lasts
        // to the end of the test and not just to the end of the if block.
        std::optional<Mount> mount;
        if (mounted) {
            mount.emplace(tmp.path(), "size=1m");
            MOUNT_OR_SKIP(*mount);
            QDir(tmp.path()).mkpath(path);
            path = tmp.filePath(path);
            // Makes sure the path really lies on the new mount; otherwise the checks below would
            // pass on a volume the list already knew.
            QCOMPARE(fs::volumeOf(path).root, tmp.path());
        } else if (!fs::isDir(path)) {
            QSKIP("no such directory here");
        }
        QString root = fs::volumeOf(path).root;
        QSignalSpy changed(&drives, &ui::DriveList::changed);
        // Unlike setDrive, this shows the drive without emitting changed, even for a volume
        // missing from the list's own reading.
        drives.showDriveOf(path);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(drives.drive(), root);
        QVERIFY(drives.currentText().startsWith(fs::displayName(root)));
        // Shown counts as chosen: choosing the same drive afterwards is no change either.
        drives.setDrive(path);
        QCOMPARE(changed.count(), 0);
    }

    // The lists of windows loaded together share one reading of the drives; a list made after
    // reads them again.
    void driveListsMadeTogetherShareOneReading() {
        QTemporaryDir tmp;
        auto shows = [&](const ui::DriveList &drives) {
            return drives.findText(fs::displayName(tmp.path())) >= 0;
        };
        std::optional<Mount> mount;
        // Declared outside the block so that both lists outlive the Together object and can be
        // examined after it is gone.
        std::unique_ptr<ui::DriveList> first, second;
        {
            const ui::DriveList::Together together;
            first = std::make_unique<ui::DriveList>();
            // Mounted between the two constructions: if the second list made its own reading, it
            // would show this mount and the check after the block would fail.
            mount.emplace(tmp.path(), "size=1m");
            MOUNT_OR_SKIP(*mount);
            second = std::make_unique<ui::DriveList>();
        }
        QVERIFY(!shows(*first));
        QVERIFY(!shows(*second));
        QCOMPARE(second->drive(), first->drive());
        const ui::DriveList later;
        QVERIFY(shows(later));
        // Sharing covers only the construction. A list made that way still reads the drives anew
        // when refreshed.
        second->refresh();
        QVERIFY(shows(*second));
    }

    void followDirPointsTheFilesAtTheDirectory() {
        QTemporaryDir tmp;
        QDir(tmp.path()).mkpath("sub");
        touch(QFile::encodeName(tmp.filePath("sub/in.txt")));
        ui::DirList dirs;
        ui::DriveList drives;
        ui::FileList files;
        QCOMPARE(dirs.setPath(tmp.filePath("sub")), 0);
        // The file list starts in the parent directory, so its path afterwards can only come from
        // followDir.
        QCOMPARE(files.setPath(tmp.path()), 0);
        ui::followDir(&dirs, &drives, &files);
        QCOMPARE(files.path(), tmp.filePath("sub"));
        QCOMPARE(shownRows(&files), QStringList{"in.txt"});
        QCOMPARE(drives.drive(), fs::volumeOf(tmp.path()).root);
        // The file list is optional; a null pointer must be accepted.
        ui::followDir(&dirs, &drives, nullptr);
    }

    void followDirReportsFilesThatCannotBeRead() {
        QTemporaryDir tmp;
        QDir(tmp.path()).mkpath("gone");
        ui::DirList dirs;
        ui::DriveList drives;
        ui::FileList files;
        QCOMPARE(dirs.setPath(tmp.filePath("gone")), 0);
        QCOMPARE(files.setPath(tmp.path()), 0);
        // Removed once the directory list has accepted it, so that list still names "gone" when
        // followDir tries to read its files.
        QDir(tmp.path()).rmdir("gone");
        QStringList shown;
        ui::setMsgBoxHook([&](const QString &text, ui::MsgStyle style, const QString &title) {
            // The style is turned into text so that one string list can hold all three arguments,
            // and a second message would show up as extra entries.
            shown << text << QString::number(int(style)) << title;
        });
        auto unhook = qScopeGuard([] { ui::setMsgBoxHook({}); });
        ui::followDir(&dirs, &drives, &files);
        QCOMPARE(shown, (QStringList{fs::errorText(76), "0", "TAMUNE"}));
        QCOMPARE(files.path(), tmp.path());
        // The directory list does not show a directory whose files are not the ones listed.
        QCOMPARE(dirs.path(), tmp.path());
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so the moc output has to be included after
// it, as the next line does.
QTEST_MAIN(TestLists)
#include "tst_lists.moc"
