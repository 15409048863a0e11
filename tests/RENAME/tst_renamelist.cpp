// The rename list of the main window: adding, removing, rebuilding and emptying rows.

#include <QTemporaryDir>
#include <QtTest>

#include "RENAME/Form1.h"
#include "common/shared.h"
#include "support/lists.h"
#include "support/menus.h"
#include "support/tmpfs.h"
#include "ui/msgbox.h"

#include <optional>

namespace {
// Drives one Form1 window through its rename list and compares the rows as text. A test picks
// files in File1 by name, adds them with Command1, then changes an option, the directory or the
// drive and reads List3Rows again. A row is the old name padded to 16 characters, a ">" and the
// new name. The window and the temporary directory are shared between tests, so init puts the
// directory, the options and the list back before each test function.
QStringList rows(const Form1 &form) {
    QStringList list;
    for (int i = 0; i < form.List3->count(); ++i)
        list << form.List3Rows->text(i);
    return list;
}

// Replaces the selection by the given names. A name that File1 does not list is passed over
// silently, so a file created after the last listing needs a refresh first.
void select(Form1 &form, const QStringList &names) {
    form.File1->clearSelection();
    for (int i = 0; i < form.File1->count(); ++i)
        if (names.contains(form.File1->name(i)))
            selectRow(form.File1, i, true);
}
} // namespace

class TestRenameList : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    // Borrowed from ui::window<Form1>() and not deleted here.
    Form1 *form = nullptr;

private slots:
    void initTestCase() {
        ui::initLook();
        for (const char *name : {"A.TXT", "B.TXT", "C.TXT", "D", "E.JPG"})
            QFile(tmp.filePath(name)).open(QIODevice::WriteOnly);
        form = &ui::window<Form1>();
    }

    void init() {
        QCOMPARE(form->Dir1->setPath(tmp.path()), 0);
        form->Text2->setText("P");
        // Index 1 numbers with two digits (P01); index 2 gives three.
        form->Combo1->setCurrentIndex(1);
        // Checked, a new name takes its extension from the old name; unchecked, from the text in
        // Text2.
        form->Check1->setChecked(true);
        form->Check2->setChecked(false);
        form->File1->clearSelection();
        // Comes last and empties the list, so rows left by the previous test cannot shift the
        // numbering of the next.
        form->FILEITEM_Click(0);
    }

    void addingWithNothingSelectedChangesNothing() {
        form->Command1_Click();
        QCOMPARE(form->List3->count(), 0);
    }

    void newRowsAreNumberedAfterTheRowsBefore() {
        select(*form, {"A.TXT", "B.TXT"});
        form->Command1_Click();
        select(*form, {"C.TXT", "D", "E.JPG"});
        // Goes through the button's signal, where the direct calls to Command1_Click would pass
        // even with the button unconnected.
        form->Command1->click();
        QCOMPARE(rows(*form), (QStringList{
                                  "A.TXT           >P01.TXT",
                                  "B.TXT           >P02.TXT",
                                  "C.TXT           >P03.TXT",
                                  "D               >P04",
                                  "E.JPG           >P05.JPG",
                              }));
        QCOMPARE(form->OLDNAMEOF(3), QString("D"));
        // The new name comes back padded to 12 characters: the 7 of P05.JPG and 5 blanks. The old
        // name above has no padding.
        QCOMPARE(form->NEWNAMEOF(4), QString("P05.JPG     "));
        // The file list keeps its selection.
        QCOMPARE(form->File1->selectedRows().size(), 3);
    }

    void sameFileTwiceGivesTwoRows() {
        select(*form, {"A.TXT"});
        form->Command1_Click();
        form->Command1_Click();
        QCOMPARE(rows(*form),
                 (QStringList{"A.TXT           >P01.TXT", "A.TXT           >P02.TXT"}));
    }

    // Row 1, counted from 0, is B.TXT. With it gone C.TXT moves up from index 2 to 1, and its new
    // name falls from P03 to P02.
    void removingRenumbersTheRest() {
        select(*form, {"A.TXT", "B.TXT", "C.TXT"});
        form->Command1_Click();
        selectRow(form->List3, 1, true);
        form->Command2->click();
        QCOMPARE(rows(*form),
                 (QStringList{"A.TXT           >P01.TXT", "C.TXT           >P02.TXT"}));
        QCOMPARE(form->OLDNAMEOF(1), QString("C.TXT"));
    }

    void everyKeystrokeRebuildsEveryRow() {
        select(*form, {"A.TXT", "D"});
        form->Command1_Click();
        form->Text2->clear();
        QCOMPARE(rows(*form), (QStringList{"A.TXT           >01.TXT", "D               >02"}));
        QTest::keyClicks(form->Text2, "Q");
        QCOMPARE(rows(*form), (QStringList{"A.TXT           >Q01.TXT", "D               >Q02"}));
        // The text is now QR.JPG, but Check1 is on: its .JPG is dropped, A.TXT keeps .TXT and D
        // stays without an extension.
        QTest::keyClicks(form->Text2, "R.JPG");
        QCOMPARE(rows(*form), (QStringList{"A.TXT           >QR01.TXT", "D               >QR02"}));
        // The click unchecks the box, so the .JPG typed above now applies to both rows, even to D.
        form->Check1->click();
        QCOMPARE(rows(*form),
                 (QStringList{"A.TXT           >QR01.JPG", "D               >QR02.JPG"}));
        form->Combo1->setCurrentIndex(2);
        QCOMPARE(rows(*form),
                 (QStringList{"A.TXT           >QR001.JPG", "D               >QR002.JPG"}));
    }

    // Uses the selection as a probe: a rebuild of the rows drops it, so a row still selected after
    // the click on Check2 shows that no rebuild took place.
    void rebuildClearsSelectionButKeepingOriginalsRebuildsNothing() {
        select(*form, {"A.TXT", "B.TXT"});
        form->Command1_Click();
        selectRow(form->List3, 0, true);
        form->Check2->click();
        QVERIFY(isRowSelected(form->List3, 0));
        form->Text2->setText("X");
        QVERIFY(!isRowSelected(form->List3, 0));
    }

    void changingDirectoryEmptiesTheList() {
        select(*form, {"A.TXT"});
        form->Command1_Click();
        QDir(tmp.path()).mkpath("sub");
        QCOMPARE(form->Dir1->setPath(tmp.filePath("sub")), 0);
        QCOMPARE(form->List3->count(), 0);
        QCOMPARE(form->File1->path(), tmp.filePath("sub"));
        QCOMPARE(form->Label8->caption(), tmp.filePath("sub"));
        QDir(tmp.filePath("sub")).removeRecursively();
    }

    void changingDriveMovesToItsDirectoryAndEmptiesTheList() {
        QTemporaryDir other;
        // Declared after the directory, so it is destroyed first and the volume is unmounted
        // before its mount point is deleted.
        Mount mount(other.path(), "size=1m");
        MOUNT_OR_SKIP(mount);
        form->Drive1->refresh();
        select(*form, {"A.TXT"});
        form->Command1_Click();
        form->Drive1->setDrive(other.path());
        QCOMPARE(form->Dir1->path(), other.path());
        QCOMPARE(form->List3->count(), 0);
        QCOMPARE(form->Label8->caption(), other.path());
    }

    void openingADirectoryOnAnotherMountShowsItsDrive() {
        QString mnt = tmp.filePath("mnt");
        Mount mount(mnt, "size=1m");
        MOUNT_OR_SKIP(mount);
        QDir(mnt).mkpath("inner");
        QFile(mnt + "/inner/ON.TXT").open(QIODevice::WriteOnly);
        form->showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        auto hide = qScopeGuard([this] { form->hideWindow(); });
        // Drive1 has to follow Dir1 without emitting changed, both on entering the mount and on
        // leaving it; the count is checked at the end.
        QSignalSpy driveChanged(form->Drive1, &ui::DriveList::changed);
        // The drive list read before the mount: the new volume is found all the same.
        QCOMPARE(form->Dir1->setPath(mnt + "/inner"), 0);
        QCOMPARE(form->Drive1->drive(), mnt);
        QCOMPARE(form->Dir1->path(), mnt + "/inner");
        QCOMPARE(form->File1->path(), mnt + "/inner");
        QCOMPARE(form->File1->count(), 1);
        QCOMPARE(form->Label8->caption(), mnt + "/inner");

        // Back up to the temporary directory by a double-click on its row.
        int row = -1;
        for (int i = 0; i < form->Dir1->count(); ++i)
            if (form->Dir1->entryPath(i) == tmp.path())
                row = i;
        QVERIFY(row >= 0);
        QModelIndex index = form->Dir1->model()->index(row, 0);
        // The click needs a point inside the viewport, and a row scrolled out of view has its
        // centre outside.
        form->Dir1->scrollTo(index);
        QTest::mouseDClick(form->Dir1->viewport(), Qt::LeftButton, {},
                           form->Dir1->visualRect(index).center());
        QCOMPARE(form->Dir1->path(), tmp.path());
        QCOMPARE(form->Drive1->drive(), fs::volumeOf(tmp.path()).root);
        QCOMPARE(form->File1->path(), tmp.path());
        QCOMPARE(driveChanged.count(), 0);
    }

    void unreadableDriveIsReportedAndLeft() {
        QTemporaryDir other;
        // Optional, so that the volume can be unmounted in the middle of the test.
        std::optional<Mount> mount(std::in_place, other.path(), "size=1m");
        MOUNT_OR_SKIP(*mount);
        form->Drive1->refresh();
        // Moves the form off the volume first; this drive is the one it must still show after the
        // failed change.
        form->Drive1->setDrive(tmp.path());
        // The drive stays listed while its root is gone, as an ejected disk does.
        mount.reset();
        QDir().rmdir(other.path());
        QStringList shown;
        ui::setMsgBoxHook([&](const QString &text, ui::MsgStyle style, const QString &title) {
            shown << text << QString::number(int(style)) << title;
        });
        // The hook refers to the local list, so it has to go even when a failed comparison returns
        // early.
        auto unhook = qScopeGuard([] { ui::setMsgBoxHook({}); });
        QString before = form->Drive1->drive();
        form->Drive1->setFocus();
        int gone = form->Drive1->findText(other.path(), Qt::MatchStartsWith);
        QVERIFY(gone >= 0);
        form->Drive1->setCurrentIndex(gone);
        // Setting the index from code does not count as a user's choice, so the signal for it is
        // emitted by hand.
        emit form->Drive1->activated(gone);
        QCOMPARE(shown, (QStringList{fs::errorText(76), "0", "TAMUNE"}));
        QCOMPARE(form->Drive1->drive(), before);
        QCOMPARE(fs::volumeOf(form->Dir1->path()).root, before);
    }

    void clearCommandEmptiesTheList() {
        select(*form, {"A.TXT", "B.TXT"});
        form->Command1_Click();
        menuItem(form->FILEITEM, 0)->trigger();
        QCOMPARE(form->List3->count(), 0);
    }

    void rowShowsTheNameAsDecodedButKeepsItsBytes() {
        const QByteArray sjis = "\x8e\xca\x90\x5e.JPG"; // 写真.JPG in Shift-JIS
        // Built as bytes: going through QString and QFile's own encoding would write the name as
        // UTF-8 and not as these Shift-JIS bytes.
        QByteArray path = QFile::encodeName(tmp.path()) + "/" + sjis;
        QFile file;
        QVERIFY(
            file.open(fopen(path.constData(), "w"), QIODevice::WriteOnly, QFile::AutoCloseHandle));
        file.close();
        auto remove = qScopeGuard([&] { ::remove(path.constData()); });
        // init listed the directory before this file existed.
        QCOMPARE(form->File1->refresh(), 0);
        select(*form, {fs::decodeName(sjis)});
        form->Command1_Click();
        // The padding counts characters, not bytes: 写真.JPG has 6, so 10 blanks follow to reach 16.
        QCOMPARE(rows(*form), QStringList{"写真.JPG          >P01.JPG"});
        QCOMPARE(fs::encodeName(form->OLDNAMEOF(0)), sjis);
    }
};

QTEST_MAIN(TestRenameList)
#include "tst_renamelist.moc"
