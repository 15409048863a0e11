// The main window's commands as a user reaches them: the menus by index, the picture buttons
// pressed and released with the mouse, and the mascot. The hint line is tested with the file
// operations window's, and the exit command in tst_exit, as it ends the program.

#include <QAccessible>
#include <QTemporaryDir>
#include <QtTest>

#include "COPYMODE/COPYMODE.h"
#include "DIRSET/DIRSET.h"
#include "KILLFILE/KILLFILE.h"
#include "RENAME/Form1.h"
#include "VERSION/VERSION.h"
#include "common/shared.h"
#include "support/commandwatch.h"
#include "support/files.h"
#include "support/lists.h"
#include "support/menus.h"
#include "support/windows.h"
#include "ui/msgbox.h"

namespace {
// Drives the one shared main window through its menus, picture buttons and mascot, and checks what
// each command shows, in which order, and what it leaves in the lists and on disk. A typical test
// calls prepare() for a fresh directory with one listed file, then watchFor() to route list resets
// and message boxes into a local CommandWatch, and only then runs the command. Expected results
// are rows of signs such as "shown DIRSET". The form outlives the tests, so cleanup() and scope
// guards must put it back for the next row. centreIn() supplies points in window coordinates, as
// mouse events are sent to the window.
QPoint centreIn(QWidget *w) {
    return w->mapTo(w->window(), w->rect().center());
}
} // namespace

class TestCommands : public QObject {
    Q_OBJECT
    Form1 *form = nullptr;
    // Stands in for all four XDG directories and stays empty, so no association for .TXT can be
    // found there. As a member it outlives every test that relies on the environment set from it.
    QTemporaryDir xdg;
    // Replaced by each prepare(): the new directory is made first, then the assignment deletes the
    // old one with its file.
    std::unique_ptr<QTemporaryDir> tmp;
    // Message texts in the order they came, emptied by init() so that a row sees only its own.
    QStringList messages;
    // Points to a CommandWatch on the running test's stack, or is null. The message hook lives
    // longer than any test, so it checks this pointer before signing and cleanup() resets it.
    CommandWatch *watch = nullptr;

    // One file, selected in the file list and added to the rename list.
    void prepare(bool selected = true) {
        tmp = std::make_unique<QTemporaryDir>();
        write(tmp->filePath("A.TXT"), "A");
        QCOMPARE(form->Dir1->setPath(tmp->path()), 0);
        form->Text2->setText("N");
        selectRow(form->File1, 0, true);
        form->Command1_Click();
        QCOMPARE(form->List3->count(), 1);
        // Applied after the add, which needs the file selected. With false the rename list still
        // holds its row while the file list has no selection, the state in which deleting must
        // answer with a message.
        selectRow(form->File1, 0, selected);
    }

    // Watches the list being emptied as well as what every command shows.
    void watchFor(CommandWatch &w) {
        watch = &w;
        // The watch is the connection's context object, so Qt drops the connection when the test's
        // local goes out of scope. Without it, later resets would call a lambda holding a dead
        // reference.
        connect(form->List3->model(), &QAbstractItemModel::modelReset, &w,
                [&w] { w.sign("List3 cleared"); });
    }

    QString hint() const { return form->UNDERBAR->caption(); }

private slots:
    void initTestCase() {
        // No association for the manual: it reports that instead of starting a program.
        for (const char *name :
             {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
            qputenv(name, xdg.path().toUtf8());
        ui::initLook();
        form = &ui::window<Form1>();
        form->showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // Keeps the text for exact comparison but signs only the title, which lets the signs state
        // when a message came relative to windows being shown or hidden.
        ui::setMsgBoxHook([this](const QString &text, ui::MsgStyle, const QString &title) {
            messages << text;
            if (watch)
                watch->sign("message " + title);
        });
    }

    void init() {
        messages.clear();
        // A global that a test could leave set. Empty, the run started by RGO renames in place,
        // which is why that row looks for N01.TXT in the same directory.
        RENAMEDIR = "";
    }

    void cleanup() {
        watch = nullptr;
        // The file operations command hides the main window and shows COPYMODE. Its own menu leads
        // back, and the check below confirms that the main window has returned.
        if (ui::window<COPYMODE>().isVisible())
            ui::window<COPYMODE>().FILEITEM_Click(COPYMODE::MainWindowItem);
        QVERIFY(form->isVisible());
        QVERIFY(!QApplication::activeModalWidget());
    }

    void menuItemsByIndex_data() {
        QTest::addColumn<bool>("fileMenu");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("selected");
        // The complete sequence expected, compared as a whole: an empty list means that the
        // command showed, hid, cleared and reported nothing.
        QTest::addColumn<QStringList>("signs");
        QTest::addColumn<QString>("message");
        const QString manual = "マニュアルの表示ができません。\n.TXT "
                               "が関連づけられたファイルになっているか確認して下さい。";
        QTest::newRow("FILEITEM(0) ﾘｽﾄｸﾘｱ")
            << true << 0 << true << QStringList{"List3 cleared"} << QString();
        QTest::newRow("FILEITEM(1) ﾘﾈｰﾑ先DIR設定")
            << true << 1 << true << QStringList{"shown DIRSET", "hidden DIRSET"} << QString();
        QTest::newRow("FILEITEM(2) separator") << true << 2 << true << QStringList() << QString();
        QTest::newRow("FILEITEM(3) ﾌｧｲﾙ削除, a file selected")
            << true << 3 << true << QStringList{"shown KILLFILE", "hidden KILLFILE"} << QString();
        QTest::newRow("FILEITEM(3) ﾌｧｲﾙ削除, nothing selected")
            << true << 3 << false << QStringList{"message FILE削除"}
            << QString("ファイルを選択して下さい｡");
        QTest::newRow("FILEITEM(4) ﾌｧｲﾙ操作")
            << true << 4 << true << QStringList{"hidden Form1", "shown COPYMODE"} << QString();
        QTest::newRow("FILEITEM(5) separator") << true << 5 << true << QStringList() << QString();
        QTest::newRow("FILEITEM(7), no such item")
            << true << 7 << true << QStringList() << QString();
        QTest::newRow("FILEITEM(-1), no such item")
            << true << -1 << true << QStringList() << QString();
        QTest::newRow("HELPITEM(0), no such item")
            << false << 0 << true << QStringList() << QString();
        QTest::newRow("HELPITEM(1) ﾏﾆｭｱﾙ, no program for .TXT")
            << false << 1 << true << QStringList{"message TAMUNE"} << manual;
        QTest::newRow("HELPITEM(2) separator") << false << 2 << true << QStringList() << QString();
        QTest::newRow("HELPITEM(3) ﾊﾞｰｼﾞｮﾝ情報")
            << false << 3 << true << QStringList{"shown VERSION", "hidden VERSION"} << QString();
        QTest::newRow("HELPITEM(4), no such item")
            << false << 4 << true << QStringList() << QString();
    }
    void menuItemsByIndex() {
        QFETCH(bool, fileMenu);
        QFETCH(int, index);
        QFETCH(bool, selected);
        QFETCH(QStringList, signs);
        QFETCH(QString, message);
        prepare(selected);
        // In place before the command runs, so that a dialog it opens is closed by a click on its
        // own button. That click gives the "hidden" sign that follows "shown".
        Answerer<DIRSET> dirset("DIRSET", {[](DIRSET &d) { click(d.Command2); }});
        Answerer<KILLFILE> killfile("KILLFILE", {[](KILLFILE &k) { click(k.Command1); }});
        Answerer<VERSION> version("VERSION", {[](VERSION &v) { click(v.Command1); }});
        CommandWatch w;
        watchFor(w);
        ui::MenuArray *menu = fileMenu ? form->FILEITEM : form->HELPITEM;
        // An index without an item, such as 7 or -1, has no action to trigger, so the handler is
        // called directly and must do nothing.
        if (QAction *item = menuItem(menu, index))
            item->trigger();
        else if (fileMenu)
            form->FILEITEM_Click(index);
        else
            form->HELPITEM_Click(index);
        QCOMPARE(w.what(), signs);
        // Cross-checks the signs against the dialogs actually answered. "shown DIRSET" gives 1 on
        // both sides, while "shown COPYMODE" does not match the pattern, so that row expects 0.
        QCOMPARE(dirset.opened() + killfile.opened() + version.opened(),
                 signs.filter(QRegularExpression("^shown (DIRSET|KILLFILE|VERSION)$")).size());
        // prepare() left one row in the list, and only the clearing command may take it away.
        QCOMPARE(form->List3->count(), signs.contains("List3 cleared") ? 0 : 1);
        QCOMPARE(messages.size(), signs.filter("message").size());
        if (!messages.isEmpty())
            QCOMPARE(messages[0], message);
        // No menu command here may touch the file, not even the delete command, whose dialog is
        // left through Command1.
        QCOMPARE(fs::listFiles(tmp->path()), QStringList{"A.TXT"});
    }

    // Each button's command is seen at its first sign: whether the button looked released
    // or pressed then, and whether pending events had been processed before it. An assistive
    // tool's press action presses and releases it as the mouse does (no button: NoButton).
    void pictureButtonsRunTheirCommandsInOrder_data() {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("draggedOff");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<bool>("releasedLook");
        QTest::addColumn<bool>("yielded");
        struct Button {
            // The picture's name comes without its final digit: the test adds 1 for the released
            // face and 2 for the pressed one, so "RKILL" stands for RKILL1 and RKILL2.
            const char *picture, *sign;
            bool releasedLook, yielded;
        };
        const Button buttons[] = {
            {"RFILE", "hidden Form1", true, true},      {"RCLR", "List3 cleared", true, false},
            {"RKILL", "shown KILLFILE", false, true},   {"RGO", "shown NOWDOING", false, true},
            {"RMIRUFON", "shown VERSION", false, true}, {"RHELP", "message TAMUNE", false, true},
        };
        // Three rows for each of the six buttons, and one more below for the middle button, make
        // 19.
        for (const Button &b : buttons) {
            QTest::addRow("%s, left button released on it", b.picture)
                << QString(b.picture) << Qt::LeftButton << false << QString(b.sign)
                << b.releasedLook << b.yielded;
            QTest::addRow("%s, right button dragged off", b.picture)
                << QString(b.picture) << Qt::RightButton << true << QString(b.sign)
                << b.releasedLook << b.yielded;
            QTest::addRow("%s, its press action", b.picture)
                << QString(b.picture) << Qt::NoButton << false << QString(b.sign) << b.releasedLook
                << b.yielded;
        }
        QTest::newRow("RKILL, middle button dragged off")
            << "RKILL" << Qt::MiddleButton << true << "shown KILLFILE" << false << true;
    }
    void pictureButtonsRunTheirCommandsInOrder() {
        QFETCH(QString, picture);
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, draggedOff);
        QFETCH(QString, sign);
        QFETCH(bool, releasedLook);
        QFETCH(bool, yielded);
        prepare();
        auto *released = form->findChild<ui::Picture *>(picture + "1");
        auto *pressed = form->findChild<ui::Picture *>(picture + "2");
        Answerer<KILLFILE> killfile("KILLFILE", {[](KILLFILE &k) { click(k.Command1); }});
        Answerer<VERSION> version("VERSION", {[](VERSION &v) { click(v.Command1); }});
        CommandWatch w(released, pressed);
        watchFor(w);
        if (button == Qt::NoButton) {
            QAccessibleActionInterface *action =
                QAccessible::queryAccessibleInterface(released)->actionInterface();
            QCOMPARE(action->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
            action->doAction(QAccessibleActionInterface::pressAction());
            // Pressed at once; released, as a click is, once the events pending are handled.
            QVERIFY(released->isHidden() && !pressed->isHidden());
            // Nothing may have run inside doAction() itself. The retrying check after it handles
            // events until the command gives its first sign.
            QVERIFY(w.signs.isEmpty());
            QTRY_VERIFY(!w.signs.isEmpty());
        } else {
            // A drag ends over the hint line, outside the picture, and the command is still
            // expected to run. The null point stands for a release on the picture itself.
            w.pressAndRelease(button, draggedOff ? centreIn(form->UNDERBAR) : QPoint());
        }
        QVERIFY(!w.signs.isEmpty());
        // Later signs are not judged, because the look of the button matters at the moment the
        // command begins. For RKILL that is "shown KILLFILE" with the pressed face still up.
        CommandWatch::Sign first = w.signs.first();
        QCOMPARE(first.what, sign);
        QCOMPARE(first.releasedShown, releasedLook);
        // Just one of the two faces may be visible at that moment, so the pressed one must be the
        // opposite of the released one.
        QCOMPARE(first.pressedShown, !releasedLook);
        // The mouse's marker goes out just before its release; the action has none.
        if (button != Qt::NoButton)
            QCOMPARE(first.yielded, yielded);
        // Whether the button came back before or after its command, it must be back by the end.
        QVERIFY(!released->isHidden());
        QVERIFY(pressed->isHidden());
        // The run renames the listed file for real: "N" from Text2 and the number 01 give N01.TXT.
        // The other commands leave A.TXT alone.
        if (picture == "RGO")
            QCOMPARE(fs::listFiles(tmp->path()), QStringList{"N01.TXT"});
        else
            QCOMPARE(fs::listFiles(tmp->path()), QStringList{"A.TXT"});
    }

    // A pressed picture shown by hand takes no press, release or movement.
    void pressedPicturesReactToNothing_data() {
        QTest::addColumn<QString>("picture");
        // RDOOR2 can be among these although the door ends the program, since a pressed face is
        // expected to run no command.
        for (const char *p : {"RFILE2", "RCLR2", "RKILL2", "RGO2", "RMIRUFON2", "RHELP2", "RDOOR2"})
            QTest::newRow(p) << QString(p);
    }
    void pressedPicturesReactToNothing() {
        QFETCH(QString, picture);
        prepare();
        auto *pressed = form->findChild<ui::Picture *>(picture);
        QString name = picture;
        // replace() changes the string it is called on, hence the copy in name. "RKILL2" has its
        // last character, at index 5, replaced to give "RKILL1".
        auto *released = form->findChild<ui::Picture *>(name.replace(name.size() - 1, 1, "1"));
        // A failed check returns from the test at once. The guard still restores both faces, which
        // later tests on the same form depend on.
        auto restore = qScopeGuard([&] {
            released->show();
            pressed->hide();
        });
        released->hide();
        pressed->show();
        // A marker text: if hovering or pressing set a hint, the caption would no longer read
        // "before".
        form->UNDERBAR->setCaption("before");
        CommandWatch w;
        watchFor(w);
        // Events go to the native window, so Qt itself decides which widget receives them, as it
        // does for a real mouse. Sending them straight to the picture would bypass that choice.
        QWindow *window = form->windowHandle();
        QTest::mouseMove(window, centreIn(pressed));
        QTest::mousePress(window, Qt::LeftButton, {}, centreIn(pressed));
        QTest::mouseRelease(window, Qt::LeftButton, {}, centreIn(pressed));
        // An assistive tool finds it held down, with nothing to press.
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(pressed);
        QCOMPARE(int(face->role()), int(QAccessible::Button));
        QVERIFY(face->state().pressed);
        QCOMPARE(face->actionInterface()->actionNames(), QStringList());
        // Called although no action is offered, since a caller need not ask for the names first.
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // A press action takes effect through pending events, so checking without handling them
        // would pass even if a command had been queued.
        QCoreApplication::processEvents();
        QVERIFY(w.signs.isEmpty());
        QVERIFY(messages.isEmpty());
        QCOMPARE(hint(), QString("before"));
        QVERIFY(released->isHidden());
        QVERIFY(!pressed->isHidden());
        QCOMPARE(form->List3->count(), 1);
    }

    // While the window is disabled (a rename run in hand) its picture buttons offer no press.
    void aDisabledWindowOffersNoPress() {
        prepare();
        // Fetched while the window is still enabled, so the same interface has to notice the later
        // change of state.
        QAccessibleActionInterface *action =
            QAccessible::queryAccessibleInterface(form->RCLR1)->actionInterface();
        form->setEnabled(false);
        auto enable = qScopeGuard([this] { form->setEnabled(true); });
        QCOMPARE(action->actionNames(), QStringList());
        action->doAction(QAccessibleActionInterface::pressAction());
        QCoreApplication::processEvents();
        QVERIFY(!form->RCLR1->isHidden());
        // The clear command would have emptied the list, so the remaining row shows that it did
        // not run.
        QCOMPARE(form->List3->count(), 1);
    }

    // Pressed, the mascot turns round; it turns back at the first movement over it once the
    // button is up, as the held button keeps the mouse with the picture that got the press.
    void mascot_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("left button") << Qt::LeftButton;
        QTest::newRow("right button") << Qt::RightButton;
        QTest::newRow("middle button") << Qt::MiddleButton;
    }
    void mascot() {
        QFETCH(Qt::MouseButton, button);
        // The two pictures are told apart by which is visible at rest: mirufonr first, mirufon
        // only after a press.
        ui::Picture *front = form->mirufonr, *turned = form->mirufon;
        QVERIFY(!front->isHidden());
        QVERIFY(turned->isHidden());
        form->UNDERBAR->setCaption("before");
        QWindow *window = form->windowHandle();
        // Taken from the hidden picture, whose geometry is still valid. The point must lie on both
        // pictures, as the press has to reach the front one and the last movement the turned one.
        QPoint at = centreIn(turned);
        QTest::mouseMove(window, at);
        QVERIFY(!front->isHidden());
        QTest::mousePress(window, button, {}, at);
        QVERIFY(front->isHidden());
        QVERIFY(!turned->isHidden());
        // Two movements with the button held, out by one pixel and back, must not turn it round
        // again.
        QTest::mouseMove(window, at + QPoint(1, 1));
        QTest::mouseMove(window, at);
        QVERIFY(!turned->isHidden());
        QTest::mouseRelease(window, button, {}, at);
        QVERIFY(!turned->isHidden());
        QVERIFY(front->isHidden());
        // One pixel away from the release point, so that this is a real change of position and not
        // a repeat of the last one.
        QTest::mouseMove(window, at + QPoint(1, 0));
        QVERIFY(!front->isHidden());
        QVERIFY(turned->isHidden());
        QCOMPARE(hint(), QString("before"));
        QVERIFY(messages.isEmpty());
    }
};

// The moc output is included after this because the Q_OBJECT class is defined in a .cpp file and
// moc's code needs to see that definition.
QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
