// The destination dialog, opened modally from the main window and answered through the
// window system.

#include <QTemporaryDir>
#include <QtTest>

#include "DIRSET/DIRSET.h"
#include "RENAME/Form1.h"
#include "common/shared.h"
#include "support/badnames.h"
#include "support/lists.h"
#include "support/menus.h"
#include "support/windows.h"
#include "ui/msgbox.h"

// Drives the destination dialog from the main window and checks what it leaves in RENAMEDIR, in
// the main window's label and, after a rename run, on disk. Tests go through withDialog, which
// opens the dialog, runs a callback inside it and comes back once it is closed. The main window
// and RENAMEDIR outlive each test, so init clears the destination and puts the window back on
// directory a. Tests that run a rename use a temporary tree of their own and must move the main
// window off it before that tree goes.
class TestDirset : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    Form1 *form = nullptr;
    // Taken before the callback touches the dialog, so a test can check what the box opened with
    // even when the callback overwrites it.
    QString textWhenOpened;

    // Opens the dialog the way the user does and runs answer inside it.
    void withDialog(const std::function<void(DIRSET &)> &answer, bool byButton = false) {
        textWhenOpened.clear();
        // The answer has to be registered before the dialog is opened: the click or menu trigger
        // below blocks in the modal dialog until something closes it.
        Answerer<DIRSET> answers("DIRSET", {[this, answer](DIRSET &dialog) {
                                     textWhenOpened = dialog.Text1->text();
                                     answer(dialog);
                                 }});
        if (byButton)
            click(form->Command4);
        else
            menuItem(form->FILEITEM, 1)->trigger();
        // Without this count a dialog that never opened would pass unnoticed, as the checks inside
        // the callback would simply not run.
        QCOMPARE(answers.opened(), 1);
        QVERIFY(!visibleWindow("DIRSET"));
    }

private slots:
    void initTestCase() {
        ui::initLook();
        QDir(tmp.path()).mkpath("a");
        QDir(tmp.path()).mkpath("b");
        form = &ui::window<Form1>();
        form->showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }

    void init() {
        // An empty RENAMEDIR means that the destination is whatever directory the main window is
        // on.
        RENAMEDIR = "";
        QCOMPARE(form->Dir1->setPath(tmp.filePath("a")), 0);
    }

    void okAtOnceStoresTheCurrentDirectory() {
        withDialog([](DIRSET &d) { click(d.Command1); });
        QCOMPARE(textWhenOpened, tmp.filePath("a"));
        QCOMPARE(RENAMEDIR, tmp.filePath("a"));
        // OK stored a as a fixed destination, so moving the main window to b must not change the
        // label.
        QCOMPARE(form->Dir1->setPath(tmp.filePath("b")), 0);
        QCOMPARE(form->Label8->caption(), tmp.filePath("a"));
    }

    void backToTheDefault_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("the 元FILEと同一DIR button") << 0;
        QTest::newRow("the special text typed") << 1;
        QTest::newRow("an empty text") << 2;
    }
    void backToTheDefault() {
        QFETCH(int, how);
        // Starts from a real destination, so that an empty RENAMEDIR at the end can only come from
        // the dialog.
        RENAMEDIR = tmp.filePath("b");
        SHOWRENAMEDIR();
        withDialog([how](DIRSET &d) {
            if (how == 0)
                click(d.Command3);
            else
                d.Text1->setText(how == 1 ? "元FILEと同一のディレクトリ" : "");
            // The button only fills in the special text and leaves the dialog open; OK is still
            // needed to store the choice.
            if (how == 0)
                QCOMPARE(d.Text1->text(), QString("元FILEと同一のディレクトリ"));
            click(d.Command1);
        });
        QCOMPARE(textWhenOpened, tmp.filePath("b"));
        QCOMPARE(RENAMEDIR, QString());
        QCOMPARE(form->Label8->caption(), tmp.filePath("a"));
        // With the default back, the label follows the main window again: a before this move, b
        // after it.
        QCOMPARE(form->Dir1->setPath(tmp.filePath("b")), 0);
        QCOMPARE(form->Label8->caption(), tmp.filePath("b"));
    }

    void typedTextIsStoredAsItStands() {
        withDialog(
            [](DIRSET &d) {
                // Neither made absolute nor stripped of its blank. This test also opens the dialog
                // with the button, where the others use the menu.
                d.Text1->setText("relative/ dir");
                click(d.Command1);
            },
            true);
        QCOMPARE(RENAMEDIR, QString("relative/ dir"));
        QCOMPARE(form->Label8->caption(), QString("relative/ dir"));
    }

    void browsingReplacesTheTextAndCancelChangesNothing() {
        RENAMEDIR = "/kept";
        SHOWRENAMEDIR();
        // Copied out while the dialog is open and compared after it has closed.
        QString browsed, listed;
        withDialog([&](DIRSET &d) {
            d.Text1->setText("typed");
            QCOMPARE(d.Dir1->setPath(tmp.filePath("b")), 0);
            browsed = d.Text1->text();
            listed = d.File1->path();
            click(d.Command2);
        });
        QCOMPARE(browsed, tmp.filePath("b"));
        QCOMPARE(listed, tmp.filePath("b"));
        QCOMPARE(RENAMEDIR, QString("/kept"));
        QCOMPARE(form->Label8->caption(), QString("/kept"));
    }

    void closeBoxCancels() {
        withDialog([](DIRSET &d) {
            d.Text1->setText("/elsewhere");
            d.close();
        });
        QCOMPARE(RENAMEDIR, QString());
    }

    // Whatever is typed is stored as it stands and shown; the run that follows takes it as the
    // system does, a relative path from the program's current directory (which browsing never
    // changes). A destination that is no directory ends the run before any file is touched,
    // keeps the list, and creates nothing.
    void typedDestinationThenRun_data() {
        QTest::addColumn<QString>("typed");   // "@" stands for the test's directory
        QTest::addColumn<QString>("landsIn"); // relative to it; empty: the run fails
        QTest::addColumn<int>("code");
        QTest::newRow("empty") << ""
                               << "src" << 0;
        QTest::newRow("blanks only") << "   "
                                     << "src" << 0;
        // The directory sub exists, but in src. The path is resolved from cwd, where there is no
        // sub, hence 76.
        QTest::newRow("relative sub, only beside the files") << "sub"
                                                             << "" << 76;
        QTest::newRow("relative ./x") << "./x"
                                      << "" << 76;
        QTest::newRow("relative ../x") << "../x"
                                       << "" << 76;
        QTest::newRow("relative cwdsub, in the current directory") << "cwdsub"
                                                                   << "cwd/cwdsub" << 0;
        QTest::newRow("a file") << "@/file.txt"
                                << "" << 76;
        QTest::newRow("a file's own path") << "@/src/A.TXT"
                                           << "" << 76;
        QTest::newRow("missing") << "@/missing"
                                 << "" << 76;
        QTest::newRow("missing below a missing one") << "@/missing/deeper"
                                                     << "" << 76;
        // The blank in front makes this a relative path, so it does not reach dest although the
        // rest names it.
        QTest::newRow("leading blank") << " @/dest"
                                       << "" << 76;
        // Unlike a leading blank, trailing ones do not stop the run: RENAMEDIR keeps them, yet the
        // file lands in dest.
        QTest::newRow("trailing blanks") << "@/dest  "
                                         << "dest" << 0;
        QTest::newRow("blank inside, missing") << "@/de st"
                                               << "" << 76;
        QTest::newRow("a link to a directory") << "@/link"
                                               << "link" << 0;
        QTest::newRow("a dangling link") << "@/dangling"
                                         << "" << 76;
    }
    void typedDestinationThenRun() {
        QFETCH(QString, typed);
        QFETCH(QString, landsIn);
        QFETCH(int, code);
        // Declared before the guards below, so it is destroyed after them: the current directory
        // is restored before this tree is removed.
        QTemporaryDir here;
        const QString at = here.path();
        typed.replace('@', at);
        const QByteArray root = QFile::encodeName(at);
        for (const char *dir : {"/src", "/src/sub", "/cwd", "/cwd/cwdsub", "/dest"})
            QVERIFY(::mkdir((root + dir).constData(), 0755) == 0);
        bad::makeFile(root + "/src/A.TXT", "A");
        bad::makeFile(root + "/file.txt", "file");
        // Both link targets are relative to the links' own directory. The first leads to the dest
        // made above; nothing named gone is created, so the second dangles.
        QVERIFY(::symlink("dest", (root + "/link").constData()) == 0);
        QVERIFY(::symlink("gone", (root + "/dangling").constData()) == 0);
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(at + "/cwd"));
        auto back = qScopeGuard([&] { QDir::setCurrent(cwd); });
        QList<QString> shown;
        ui::setMsgBoxHook(
            [&](const QString &text, ui::MsgStyle, const QString &) { shown.append(text); });
        // The hook holds a reference to the local list shown, so it must be taken out before that
        // list goes out of scope.
        auto unhook = qScopeGuard([] { ui::setMsgBoxHook({}); });

        QCOMPARE(form->Dir1->setPath(at + "/src"), 0);
        form->File1->selectAll();
        form->Text2->setText("N");
        // Puts A.TXT on the rename list before the destination is chosen; with the fixed part N
        // its new name is N01.TXT.
        click(form->Command1);
        withDialog([&](DIRSET &d) {
            d.Text1->setText(typed);
            click(d.Command1);
        });
        QCOMPARE(shown, QList<QString>{}); // the dialog itself says nothing
        QCOMPARE(RENAMEDIR, typed);
        QCOMPARE(form->Label8->caption(), typed.isEmpty() ? at + "/src" : typed);
        // Taken after the dialog has closed, so any difference found later comes from the run
        // alone.
        const bad::Tree before = bad::snapshot(root);

        form->Command3_Click();

        bad::Tree after = bad::snapshot(root);
        if (landsIn.isEmpty()) {
            QCOMPARE(shown, QList<QString>{fs::errorText(code) + "\nリネームを中止します。"});
            QCOMPARE(form->List3->count(), 1);
            QCOMPARE(form->Dir1->path(), at + "/src");
            COMPARE_TREE(after, before);
        } else {
            QCOMPARE(shown, QList<QString>{});
            QCOMPARE(form->List3->count(), 0);
            QCOMPARE(form->Dir1->path(), at + "/" + landsIn); // absolute, also when typed not so
            // The window reports the path through the link, but the file itself is in dest, and
            // that is where the snapshot has it. For the other rows both are the same.
            const QByteArray target = landsIn == "link" ? "dest" : landsIn.toUtf8();
            QVERIFY(after.count(target + "/N01.TXT"));
            QCOMPARE(after[target + "/N01.TXT"].data, QByteArray("A"));
            // Nothing else changed but the two directories and the moved file.
            bad::Tree expected = before;
            expected.erase("src/A.TXT");
            // Drops from both trees what the run may change: the two directories' own entries and
            // the new file, which was checked above. For a run within src, target is src as well
            // and the second erase finds nothing.
            for (bad::Tree *tree : {&after, &expected}) {
                tree->erase("src");
                tree->erase(target);
                tree->erase(target + "/N01.TXT");
            }
            COMPARE_TREE(after, expected);
        }
        QCOMPARE(bad::pwned(at), QStringList{});
        QCOMPARE(form->Dir1->setPath(tmp.filePath("a")), 0);
    }

    // A directory chosen by browsing, or the main window's own one taken by "OK" at once, is the
    // destination by its real name, whatever the text box can show of it: the run puts the
    // files there and nowhere else, not in a directory whose name is what the box shows.
    void chosenDirectoryByItsRealName_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("decoy"); // what the name looks like without its controls
        QTest::addColumn<bool>("browsed");
        const std::pair<QByteArray, QByteArray> names[] = {{"new\nline", "newline"},
                                                           {"tab\there", "tabhere"},
                                                           {"del\x7f", "del"},
                                                           {"\x83\x65\x83\x58\x83\x67", ""},
                                                           {"\xff\xfe", ""},
                                                           {"-rf", ""},
                                                           {"$(touch pwned)", ""},
                                                           {" lead", ""},
                                                           {"日本語", ""}};
        for (const auto &[name, decoy] : names) {
            // Percent-encoding keeps the row names printable: the name with a line feed becomes
            // new%0Aline. The characters passed in are left readable.
            const QByteArray row = name.toPercentEncoding(" $()-");
            QTest::addRow("%s, browsed", row.constData()) << name << decoy << true;
            QTest::addRow("%s, OK at once", row.constData()) << name << decoy << false;
        }
    }
    void chosenDirectoryByItsRealName() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, decoy);
        QFETCH(bool, browsed);
        QTemporaryDir here;
        const QByteArray root = QFile::encodeName(here.path());
        auto clean = qScopeGuard([&] { bad::removeTree(root); });
        const QByteArray chosen = root + '/' + name;
        QVERIFY(::mkdir((root + "/src").constData(), 0755) == 0);
        QVERIFY(::mkdir(chosen.constData(), 0755) == 0);
        if (!decoy.isEmpty())
            QVERIFY(::mkdir((root + '/' + decoy).constData(), 0755) == 0);
        // When browsing, the file starts in src and moves to the chosen directory. With OK at once
        // the main window is already on the chosen directory, and the file is renamed in place.
        const QByteArray from = browsed ? root + "/src" : chosen;
        bad::makeFile(from + "/A.TXT", "A");
        QCOMPARE(form->Dir1->setPath(fs::decodeName(from)), 0);
        form->File1->selectAll();
        form->Text2->setText("N");
        click(form->Command1);
        QString shown;
        withDialog([&](DIRSET &d) {
            if (browsed)
                QCOMPARE(d.Dir1->setPath(fs::decodeName(chosen)), 0);
            shown = d.Text1->text();
            click(d.Command1);
        });
        // Shown as the lists show it: decoded, control characters as their pictures.
        QCOMPARE(shown, fs::displayPath(fs::decodeName(chosen)));
        // The box may show pictures in place of control characters, so its text cannot serve as
        // the path; RENAMEDIR must still encode to the exact bytes on disk.
        QCOMPARE(fs::encodeName(RENAMEDIR), chosen);
        form->Command3_Click();
        // Holds for both ways: the chosen directory ends up with the renamed file and nothing
        // else, so no A.TXT is left behind after a rename in place.
        COMPARE_TREE(bad::holding(chosen), (bad::Tree{{"N01.TXT", bad::file("A")}}));
        if (!decoy.isEmpty())
            COMPARE_TREE(bad::holding(root + '/' + decoy), bad::Tree{});
        QCOMPARE(fs::encodeName(form->Dir1->path()), chosen);
        QCOMPARE(form->Dir1->setPath(tmp.filePath("a")), 0);
    }

    void fileListShowsButTakesNeitherFocusNorMouse() {
        QFile(tmp.filePath("a/shown.txt")).open(QIODevice::WriteOnly);
        // The starting values are the failing ones, so the checks at the end cannot pass if the
        // callback never ran.
        int listed = -1;
        bool selected = true, focused = true;
        withDialog([&](DIRSET &d) {
            QCOMPARE(d.Dir1->setPath(tmp.filePath("a")), 0);
            listed = d.File1->count();
            QRect row = d.File1->visualRect(d.File1->model()->index(0, 0));
            // The row's rectangle is in viewport coordinates, while the click goes to the dialog's
            // window, so the point is mapped to the dialog. Clicking the window rather than the
            // list lets normal event delivery decide who gets the mouse.
            QPoint at = d.File1->viewport()->mapTo(&d, row.center());
            QTest::mouseClick(d.windowHandle(), Qt::LeftButton, {}, at);
            selected = isRowSelected(d.File1, 0);
            focused = QApplication::focusWidget() == d.File1;
            click(d.Command2);
        });
        QCOMPARE(listed, 1);
        QVERIFY(!selected);
        QVERIFY(!focused);
    }
};

// The Q_OBJECT class is defined in this source file, so the moc output has to be included here
// too.
QTEST_MAIN(TestDirset)
#include "tst_dirset.moc"
