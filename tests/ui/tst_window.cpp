// Window operations, message boxes and picture buttons of the window layer.

#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest>

#include "support/lists.h"
#include "support/menus.h"
#include "ui/msgbox.h"
#include "ui/picturebutton.h"
#include "ui/window.h"

namespace {
// Counts the runs of Probe's Form_Load over the whole test program and is never reset, so a test
// takes the value first and checks the difference.
int loads = 0;
int unloads = 0;

// Offers what the tests of lifetime, modality and picture buttons need: counted load and unload,
// one button, and a picture pair with its hint label. Other and Inputs are laid out clear of it,
// so that a click meant for one window does not land on another.
class Probe : public ui::Window {
public:
    Probe() : Window({.caption = "Probe", .controlBox = true, .stored = {300, 300, 3000, 1500}}) {}
    ui::CommandButton *Command1;
    ui::Label *Hint;
    ui::Picture *Go1, *Go2;
    ui::PictureButton *Go;

protected:
    void createControls() override {
        Command1 = place<ui::CommandButton>(client(), "Command1", {0, 0, 1200, 450},
                                            {.caption = "OK", .tab = 0});
        Hint = place<ui::Label>(client(), "Hint", {0, 1200, 3000, 300}, {.border = true});
        // Both pictures take the same rectangle and Go2 starts hidden, so a press can swap one for
        // the other without anything moving.
        Go2 = place<ui::Picture>(client(), "Go2", {1500, 300, 345, 345},
                                 {.picture = "rgo2.xpm", .hidden = true});
        Go1 = place<ui::Picture>(client(), "Go1", {1500, 300, 345, 345}, {.picture = "rgo1.xpm"});
        // Comes last because the two pictures and the hint label are passed as pointers, which
        // hold nothing usable until place() has set them.
        Go = new ui::PictureButton(Go1, Go2, Hint, "hint text");
    }
    void Form_Load() override { ++loads; }
    void Form_Unload() override { ++unloads; }
};

// The window that gets clicked while another is modal or disabled. Probe ends at 300 + 3000 = 3300
// across and this one starts at 3600, so by their stored places neither covers the other.
class Other : public ui::Window {
public:
    Other() : Window({.caption = "Other", .stored = {3600, 300, 3000, 1500}}) {}
    ui::CommandButton *Command1;

protected:
    void createControls() override {
        Command1 = place<ui::CommandButton>(client(), "Command1", {0, 0, 1200, 450},
                                            {.caption = "Other", .tab = 0});
    }
};

// One control of each kind that takes input, for disabling the window and for the text box.
class Inputs : public ui::Window {
public:
    // Stored from 2400 down, while Probe and Other end at 300 + 1500 = 1800, so all three can be
    // on the screen together.
    Inputs()
        : Window({.caption = "Inputs", .controlBox = true, .stored = {300, 2400, 5000, 3000}}) {}
    ui::MenuArray *FILEITEM;
    ui::CommandButton *Command1, *Cancel;
    ui::TextBox *Text1;
    ui::CheckBox *Check1;
    ui::ListBox *List1, *List2;
    ui::Label *Hint;
    ui::Picture *Go1, *Go2;
    ui::PictureButton *Go;

protected:
    void createControls() override {
        FILEITEM = addMenu("FILEMENU", "&File", "FILEITEM");
        FILEITEM->add(0, "&Open");
        Command1 = place<ui::CommandButton>(client(), "Command1", {0, 0, 1200, 450},
                                            {.caption = "OK", .tab = 0});
        // Shares Command1's rectangle but is hidden, so the mouse gets Command1 there and this
        // button is clicked through the Enter key alone.
        Cancel = place<ui::CommandButton>(client(), "Cancel", {0, 0, 1200, 450},
                                          {.caption = "Cancel", .hidden = true, .keyboard = true});
        Text1 = place<ui::TextBox>(client(), "Text1", {0, 600, 2400, 300},
                                   {.caption = "text", .tab = 1});
        Check1 = place<ui::CheckBox>(client(), "Check1", {0, 1000, 2400, 300},
                                     {.caption = "Check", .tab = 2});
        List1 = place<ui::ListBox>(client(), "List1", {2600, 0, 2200, 1200}, {.tab = 3});
        // With this policy a right click makes the list emit customContextMenuRequested, the
        // signal that the ContextMenu input counts.
        List1->setContextMenuPolicy(Qt::CustomContextMenu);
        // Disabled by the layout itself, so that a test can tell whether enabling the window
        // wrongly enables this list as well.
        List2 = place<ui::ListBox>(client(), "List2", {2600, 1400, 2200, 600}, {.disabled = true});
        Go2 = place<ui::Picture>(client(), "Go2", {1500, 0, 345, 345},
                                 {.picture = "rgo2.xpm", .hidden = true});
        Go1 = place<ui::Picture>(client(), "Go1", {1500, 0, 345, 345}, {.picture = "rgo1.xpm"});
        Hint = place<ui::Label>(client(), "Hint", {0, 2400, 5000, 300}, {.border = true});
        Go = new ui::PictureButton(Go1, Go2, Hint, "hint text");
    }
    void Form_Load() override {
        // Far more rows than the list is high, which gives the scroll bar a range. Without one the
        // wheel input could never move it above 0 and would seem to have no effect even on an
        // enabled window.
        for (int i = 0; i < 50; ++i)
            List1->addItem(QString("row %1").arg(i));
        List2->addItem("laid out disabled");
    }
};

// Mouse events are sent to the top-level QWindow, which takes positions in its own coordinates, so
// the centre of a control has to be mapped from the control to the window.
QPoint centreIn(QWidget *w, QWidget *top) {
    return w->mapTo(top, w->rect().center());
}

// Gives the Inputs window shown and active, since keys sent to it need a control in focus. The
// instance is the one an earlier test left hidden, with its texts, checks and selection, unless it
// was unloaded; callers set the state they depend on.
Inputs &shownInputs() {
    Inputs &w = ui::window<Inputs>();
    w.showModeless();
    // A window that does not become active gives only a warning here, because QVERIFY cannot
    // return from a function that has a result. The caller's own checks then fail, with this line
    // in the log to explain why.
    if (!QTest::qWaitForWindowActive(&w))
        qWarning("the Inputs window did not become active");
    return w;
}

enum class Input {
    Click,
    DoubleClick,
    Wheel,
    ContextMenu,
    Key,
    Typing,
    KeyboardButton,
    MenuKey,
    PictureButton,
    Hover,
    Close,
    CloseRequest
};

// Sends one kind of input to w as the window system would, and tells whether it took effect.
bool tookEffect(Inputs &w, Input input) {
    // Events go to the QWindow and not straight to a control, so they pass through Qt's own
    // dispatch, where a modal or disabled window has its chance to stop them.
    QWindow *win = w.windowHandle();
    // An earlier wheel input may have left the list scrolled. Row 0 has to be in view for the
    // position worked out next, and the Wheel case takes a scroll value above 0 as its proof, so
    // it must start from 0.
    w.List1->scrollToTop();
    QPoint row =
        w.List1->viewport()->mapTo(&w, w.List1->visualRect(w.List1->model()->index(0, 0)).center());
    switch (input) {
    case Input::Click: {
        // Each case makes its own spy, so a count covers this one call. The caller sends the same
        // input twice, first to the disabled window and then to the enabled one.
        QSignalSpy clicks(w.Command1, &QPushButton::clicked);
        QTest::mouseClick(win, Qt::LeftButton, {}, centreIn(w.Command1, &w));
        return clicks.count() == 1;
    }
    case Input::DoubleClick: {
        QSignalSpy opened(w.List1, &ui::ListView::rowDoubleClicked);
        QTest::mouseDClick(win, Qt::LeftButton, {}, row);
        return opened.count() == 1;
    }
    case Input::Wheel: {
        // Qt Test has no wheel for a window: the event goes through the application as one
        // from the window system would.
        QPoint at = w.List1->viewport()->rect().center();
        // An angle of -120 is one notch of a usual wheel turned towards the user, which scrolls
        // down and so raises the scroll bar's value from 0.
        QWheelEvent wheel(at, w.List1->viewport()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.List1->viewport(), &wheel);
        return w.List1->verticalScrollBar()->value() > 0;
    }
    case Input::ContextMenu: {
        QSignalSpy asked(w.List1, &QWidget::customContextMenuRequested);
        QTest::mouseClick(win, Qt::RightButton, {}, row);
        return asked.count() == 1;
    }
    case Input::Key: {
        w.Command1->setFocus();
        QSignalSpy clicks(w.Command1, &QPushButton::clicked);
        QTest::keyClick(win, Qt::Key_Space);
        return clicks.count() == 1;
    }
    case Input::Typing: {
        w.Text1->setFocus();
        // Setting text from the program works on a disabled window too. The box is therefore empty
        // before the key, and an \"x\" found afterwards was typed in this call and not left by an
        // earlier one.
        w.Text1->clear();
        QTest::keyClick(win, Qt::Key_X);
        return w.Text1->text() == "x";
    }
    case Input::KeyboardButton: {
        // The button is hidden, so a click counted here can only have come from the window's
        // handling of Enter.
        QSignalSpy clicks(w.Cancel, &QPushButton::clicked);
        QTest::keyClick(win, Qt::Key_Return);
        return clicks.count() == 1;
    }
    case Input::MenuKey: {
        // The signal is counted instead of looking whether the menu is open, so the menu can be
        // closed before returning. Left open, the popup would take the input that the next step
        // sends.
        QSignalSpy shown(menuOf(w.FILEITEM), &QMenu::aboutToShow);
        QTest::keyClick(win, Qt::Key_F, Qt::AltModifier);
        menuOf(w.FILEITEM)->hide();
        return shown.count() == 1;
    }
    case Input::PictureButton: {
        QSignalSpy released(w.Go, &ui::PictureButton::released);
        QTest::mousePress(win, Qt::LeftButton, {}, centreIn(w.Go1, &w));
        QTest::mouseRelease(win, Qt::LeftButton, {}, centreIn(w.Go1, &w));
        // The release leaves the pressed picture showing. Go1 has to be back before the next call,
        // which presses at its place again.
        w.Go->restore();
        return released.count() == 1;
    }
    case Input::Hover:
        QTest::mouseMove(win, centreIn(w.Hint, &w)); // a move from elsewhere, each time
        // Cleared after the pointer has left the picture and before it comes back, so the text
        // found below was set by this move and not by an earlier one.
        w.Hint->setCaption({});
        QTest::mouseMove(win, centreIn(w.Go1, &w));
        return w.Hint->caption() == QLatin1String("hint text");
    // The window is still read after closing, here and in the caller. That works because an
    // unloaded window is destroyed by a deferred delete and not inside close().
    case Input::Close:
        w.close();
        return w.isUnloaded();
    case Input::CloseRequest:
        // The window manager's delete message, as the close box and Alt+F4 send it.
        win->close();
        return w.isUnloaded();
    }
    return false;
}
} // namespace

// Lets the enum be a column of test data, for addColumn and QFETCH. The macro has to stand at
// global scope, which is why the unnamed namespace ends above it and opens again below.
Q_DECLARE_METATYPE(Input)

namespace {
// The ways for text to get into the box; each reaches the line edit by a different route, so each
// has to filter control characters.
enum class Entry { Paste, InputMethod, SetText };
}
Q_DECLARE_METATYPE(Entry)

class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::initLook(); }
    // Runs after each test and each data row. A hook set by a test refers to that test's local
    // variables, so it must be gone before another message box is shown; the tests of the real box
    // also need it unset.
    void cleanup() { ui::setMsgBoxHook({}); }

    // Relies on being the first test to refer to Probe: the first reference creates the window and
    // adds one to loads, the second gives the same object and adds nothing.
    void referringCreatesHiddenAndRunsLoad() {
        int before = loads;
        Probe &probe = ui::window<Probe>();
        QCOMPARE(loads, before + 1);
        QVERIFY(probe.isHidden());
        QCOMPARE(&ui::window<Probe>(), &probe);
        QCOMPARE(loads, before + 1);
    }

    void showModalWaitsAndBlocksOtherWindows() {
        Other &other = ui::window<Other>();
        other.showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        Probe &probe = ui::window<Probe>();
        QSignalSpy otherClicks(other.Command1, &QPushButton::clicked);
        bool sawModal = false;
        // Queued beforehand because showModal() does not return until the window is hidden or
        // unloaded; the lambda runs in the event loop inside that wait.
        QTimer::singleShot(0, [&] {
            sawModal = QApplication::activeModalWidget() == &probe;
            // Through the window system, as a user's click would come.
            QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {},
                              centreIn(other.Command1, &other));
            // Lets a click that was wrongly let through arrive while the window is still modal, so
            // that it is counted and the test fails.
            QCoreApplication::processEvents();
            // Ends the modal wait. Without it showModal() would not return.
            probe.hideWindow();
        });
        probe.showModal();
        QVERIFY(sawModal);
        QCOMPARE(otherClicks.count(), 0);
        QVERIFY(probe.isHidden());
        QCOMPARE(probe.windowModality(), Qt::NonModal);
        // The same click now counts, which shows that the zero above came from the modal window
        // and not from a click that missed the button.
        QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {},
                          centreIn(other.Command1, &other));
        QCOMPARE(otherClicks.count(), 1);
        other.hideWindow();
    }

    void unloadEndsModalWaitAndNextReferenceStartsAnew() {
        Probe *first = &ui::window<Probe>();
        // Taken after the reference above, which may itself have created and loaded a Probe. The
        // single load expected further down then belongs to the second window alone.
        int unloadsBefore = unloads, loadsBefore = loads;
        QTimer::singleShot(0, [first] { ui::unload(*first); });
        QPointer<Probe> guard(first);
        first->showModal();
        QCOMPARE(unloads, unloadsBefore + 1);
        // A deferred delete waits for control to return to an event loop, and the test function
        // does not return to one before its checks. Sending these events by type destroys the
        // window now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
        Probe &second = ui::window<Probe>();
        QCOMPARE(loads, loadsBefore + 1);
        // The new window is created hidden, so isVisible() is false for its controls;
        // isVisibleTo() tells whether the picture would show once the window does.
        QVERIFY(second.Go1->isVisible() || second.Go1->isVisibleTo(&second));
    }

    void disableIgnoresInput() {
        Other &other = ui::window<Other>();
        other.showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QSignalSpy clicks(other.Command1, &QPushButton::clicked);
        other.disable();
        QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {},
                          centreIn(other.Command1, &other));
        QCOMPARE(clicks.count(), 0);
        other.enable();
        QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {},
                          centreIn(other.Command1, &other));
        QCOMPARE(clicks.count(), 1);
        other.hideWindow();
    }

    void disabledWindowTakesNoInputUntilEnabled_data() {
        QTest::addColumn<Input>("input");
        QTest::newRow("left click on a button") << Input::Click;
        QTest::newRow("double-click on a list row") << Input::DoubleClick;
        QTest::newRow("wheel over a list") << Input::Wheel;
        QTest::newRow("right click asking for a context menu") << Input::ContextMenu;
        QTest::newRow("space on the focused button") << Input::Key;
        QTest::newRow("x typed into the text box") << Input::Typing;
        QTest::newRow("Enter, the keyboard button's key") << Input::KeyboardButton;
        QTest::newRow("Alt+F, a menu access key") << Input::MenuKey;
        QTest::newRow("press and release on a picture button") << Input::PictureButton;
        QTest::newRow("the pointer over a picture button, showing its hint") << Input::Hover;
        QTest::newRow("close()") << Input::Close;
        QTest::newRow("the window manager's close request") << Input::CloseRequest;
    }
    // Sends each input twice: it must do nothing while the window is disabled and must work after
    // enable(). The second half proves that the input was aimed well, so the first half cannot
    // pass by missing its target.
    void disabledWindowTakesNoInputUntilEnabled() {
        QFETCH(Input, input);
        Inputs &w = shownInputs();
        int unloadsBefore = unloads;
        w.disable();
        QVERIFY(w.isDisabled());
        QVERIFY(!tookEffect(w, input));
        QVERIFY(w.isVisible());
        QVERIFY(!w.isUnloaded());
        QCOMPARE(unloads, unloadsBefore);
        w.enable();
        QVERIFY(!w.isDisabled());
        QVERIFY(tookEffect(w, input));
        // The two closing inputs leave the window unloaded, and then there is nothing to hide. The
        // next row's reference makes a new one.
        if (!w.isUnloaded())
            w.hideWindow();
    }

    // Focus, a check mark and a selected row are set first because they are what a style would
    // usually draw differently in a disabled window. The pictures are compared whole, before,
    // during and after.
    void disablingKeepsTheLookOfTheWindow() {
        Inputs &w = shownInputs();
        w.Command1->setFocus();
        w.Check1->setChecked(true);
        selectRow(w.List1, 1, true);
        QImage before = w.grab().toImage();
        w.disable();
        QCOMPARE(w.grab().toImage(), before);
        w.enable();
        QCOMPARE(w.grab().toImage(), before);
        // enable() must give back the state from before, not switch on each control: List2 was
        // disabled by the layout and stays so.
        QVERIFY(!w.List2->isEnabled());
        w.hideWindow();
    }

    void otherWindowsWorkWhileOneIsDisabled() {
        Inputs &w = shownInputs();
        w.disable();
        // A failing QVERIFY or QCOMPARE returns at once. The guard still enables and hides the
        // window then, so one failure does not leave later tests with a disabled window.
        auto enable = qScopeGuard([&w] {
            w.enable();
            w.hideWindow();
        });
        Other &other = ui::window<Other>();
        other.showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QSignalSpy clicks(other.Command1, &QPushButton::clicked);
        QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {},
                          centreIn(other.Command1, &other));
        QCOMPARE(clicks.count(), 1);
        other.hideWindow();

        // A message box answered through the window system.
        bool answered = false;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            QAbstractButton *ok = box->button(QMessageBox::Ok);
            QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {}, centreIn(ok, box));
            answered = box->isHidden();
            // If the click through the window system did not arrive, the button is clicked
            // directly so that MsgBox() returns. The flag stays false and the test fails instead
            // of hanging.
            if (!answered)
                ok->click();
        });
        ui::MsgBox("while disabled");
        QVERIFY(answered);
        QVERIFY(w.isDisabled());
    }

    void textBoxDropsControlCharacters_data() {
        QTest::addColumn<Entry>("entry");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("cursor");
        QTest::newRow("Ctrl+V of a\\nb\\tc") << Entry::Paste << "a\nb\tc"
                                             << "abc" << 3;
        QTest::newRow("Ctrl+V of name.txt\\r\\n") << Entry::Paste << "name.txt\r\n"
                                                  << "name.txt" << 8;
        // The length is given because the text holds a NUL, at which fromUtf16 would otherwise
        // stop. The six units x, NUL, y, ESC, z, DEL leave three characters.
        QTest::newRow("Ctrl+V of x NUL y ESC z DEL")
            << Entry::Paste << QString::fromUtf16(u"x\u0000y\u001bz\u007f", 6) << "xyz" << 3;
        QTest::newRow("Ctrl+V of 名前\\n, Japanese kept") << Entry::Paste << "名前\n"
                                                          << "名前" << 2;
        // The box holds "[]" with the cursor between the brackets.
        QTest::newRow("Ctrl+V of \\nX\\n inside [ ]") << Entry::Paste << "\nX\n"
                                                      << "[X]" << 2;
        QTest::newRow("input method committing a\\nb") << Entry::InputMethod << "a\nb"
                                                       << "ab" << 2;
        QTest::newRow("setText of /tmp/a\\nb") << Entry::SetText << "/tmp/a\nb"
                                               << "/tmp/ab" << 7;
    }
    void textBoxDropsControlCharacters() {
        QFETCH(Entry, entry);
        QFETCH(QString, input);
        QFETCH(QString, kept);
        QFETCH(int, cursor);
        Inputs &w = shownInputs();
        w.Text1->clear();
        // Only the row that pastes between brackets expects a text starting with one, so this
        // picks out its preparation. setText() puts the cursor at the end, hence the explicit move
        // to 1.
        if (kept.startsWith('[')) {
            w.Text1->setText("[]");
            w.Text1->setCursorPosition(1);
        }
        w.Text1->setFocus();
        QStringList seen;
        // Connected after the preparation, so it records only the changes made by the entry
        // itself, including any text that stood in the box for just a moment.
        connect(w.Text1, &QLineEdit::textChanged, this, [&](const QString &t) { seen << t; });
        switch (entry) {
        case Entry::Paste:
            QGuiApplication::clipboard()->setText(input);
            QTest::keyClick(w.windowHandle(), Qt::Key_V, Qt::ControlModifier);
            break;
        case Entry::InputMethod: {
            QInputMethodEvent commit;
            commit.setCommitString(input);
            QApplication::sendEvent(w.Text1, &commit);
            break;
        }
        case Entry::SetText:
            w.Text1->setText(input);
            break;
        }
        // The window outlives this test while the list of texts does not, so the connection must
        // go before the function ends.
        disconnect(w.Text1, &QLineEdit::textChanged, this, nullptr);
        QCOMPARE(w.Text1->text(), kept);
        QCOMPARE(w.Text1->cursorPosition(), cursor);
        QVERIFY(!seen.isEmpty());
        // Checks each text the box announced, not just the last one: a filter that took the
        // characters out after the change would already have shown them to listeners.
        for (const QString &t : seen)
            for (QChar c : t)
                QVERIFY2(c.unicode() >= 0x20 && c.unicode() != 0x7f, qPrintable(t));
        w.hideWindow();
    }

    // Each call adds three entries to the list: text, style number and title. The first call gives
    // no title and the hook still gets TAMUNE, so the default is filled in before the hook is
    // called.
    void msgBoxHookGetsTextStyleAndDefaultTitle() {
        QStringList seen;
        ui::setMsgBoxHook([&](const QString &text, ui::MsgStyle style, const QString &title) {
            seen << text << QString::number(int(style)) << title;
        });
        ui::MsgBox("一行目\n二行目", ui::MsgStyle::OkExclamation);
        ui::MsgBox("x", ui::MsgStyle::OkOnly, "警告");
        QCOMPARE(seen, (QStringList{"一行目\n二行目", "1", "TAMUNE", "x", "0", "警告"}));
    }

    void realMsgBoxIsModalWithIconAndTitle() {
        QString text, title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // The box runs its own event loop inside MsgBox(), so the lambda has to be queued first.
        // It copies what is checked later, as the box may be gone when MsgBox() returns, and
        // clicks OK to end the wait.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            box->button(QMessageBox::Ok)->click();
        });
        ui::MsgBox("同名のファイルがありました。", ui::MsgStyle::OkExclamation);
        QCOMPARE(text, QString("同名のファイルがありました。"));
        QCOMPARE(title, QString("TAMUNE"));
        QCOMPARE(icon, QMessageBox::Warning);
    }

    // A dialog that has just been closed can still be the active window (the window system
    // moves the activation later): a message box shown then must not belong to it, or it goes
    // with the dialog's deferred destruction while it is open.
    void realMsgBoxOutlivesAClosedActiveWindow() {
        // Closed by its own means inside its modal wait, as a dialog whose button was pressed.
        QPointer<Other> closed = &ui::window<Other>();
        QTimer::singleShot(0, [&] {
            // Makes the dialog the active window just before it is unloaded, so that the message
            // box below meets an active window that is already closed.
            QApplication::setActiveWindow(closed);
            ui::unload(*closed);
        });
        closed->showModal();
        QString text;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        ui::MsgBox("コピーを中止しました。", ui::MsgStyle::OkExclamation, "警告");
        QCOMPARE(text, QString("コピーを中止しました。"));
        // The dialog has been destroyed by the time the message box was answered, so the box was
        // not tied to its lifetime.
        QVERIFY(closed.isNull());
    }

    void realMsgBoxShowsMarkupAsText() {
        // Starts as a value other than the expected one, so the check cannot pass unless the box
        // was really looked at.
        Qt::TextFormat format = Qt::AutoText;
        QString text;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            format = box->textFormat();
            text = box->text();
            box->button(QMessageBox::Ok)->click();
        });
        ui::MsgBox("<b>名前</b>");
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(text, QString("<b>名前</b>"));
    }

    // The window manager cuts a title wider than its title bar: the box leaves room for the
    // whole title, bold in the program's font, and for an icon and three buttons beside it and
    // the bar's ends, each at least as wide as a line is high. (openbox cut "FILEのコピー" in a
    // box of 158 pixels.)
    void realMsgBoxIsWideEnoughForItsTitle_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::newRow("FILEのコピー") << "コピーが終了しました。"
                                      << "FILEのコピー";
        QTest::newRow("INFOMATION") << "リネームを中止しました。"
                                    << "INFOMATION";
        // An empty title makes the box use the default one. The check therefore measures the title
        // read from the box and not the one passed in.
        QTest::newRow("TAMUNE") << "x"
                                << "";
        QTest::newRow("a title much wider than the text") << "x"
                                                          << "ﾌｧｲﾙ操作(ｺﾋﾟｰ/移動)の確認と報告";
    }
    void realMsgBoxIsWideEnoughForItsTitle() {
        QFETCH(QString, text);
        QFETCH(QString, title);
        int width = 0;
        QString shownTitle;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            width = box->width();
            shownTitle = box->windowTitle();
            box->button(QMessageBox::Ok)->click();
        });
        ui::MsgBox(text, ui::MsgStyle::OkOnly, title);
        QFont bold = QApplication::font();
        bold.setBold(true);
        const QFontMetrics metrics(bold);
        QVERIFY2(width >= metrics.horizontalAdvance(shownTitle) + 6 * metrics.height(),
                 qPrintable(QString("%1 px for %2").arg(width).arg(shownTitle)));
    }

    void labelShowsItsCaptionAsPlainText_data() {
        QTest::addColumn<QString>("caption");
        QTest::newRow("<i>italic") << "<i>italic";
        QTest::newRow("/home/<b>bold</b> &amp;") << "/home/<b>bold</b> &amp;";
        QTest::newRow("<a href=\"x\">link</a>") << "<a href=\"x\">link</a>";
        // テスト in Shift-JIS, kept as escaped bytes and shown decoded.
        QTest::newRow("/tmp/ and a Shift-JIS name")
            << "/tmp/" + fs::decodeName("\x83\x65\x83\x58\x83\x67");
    }
    void labelShowsItsCaptionAsPlainText() {
        QFETCH(QString, caption);
        ui::Label label;
        label.setCaption(caption);
        // caption() gives back exactly what was set, while text() holds the form for display, in
        // which characters may have been replaced. Code that needs the real path has to use
        // caption().
        QCOMPARE(label.caption(), caption);
        QCOMPARE(label.text(), fs::displayPath(caption));
        QCOMPARE(label.textFormat(), Qt::PlainText);
        // Markup would have been taken out of the drawn text, which would then be narrower.
        QVERIFY(label.sizeHint().width() >=
                QFontMetrics(label.font()).horizontalAdvance(fs::displayPath(caption)));
        // Repeats the check on a label made by place(), whose set-up could have changed the text
        // format.
        Probe &probe = ui::window<Probe>();
        probe.Hint->setCaption(caption);
        QCOMPARE(probe.Hint->caption(), caption);
        QCOMPARE(probe.Hint->textFormat(), Qt::PlainText);
    }

    void pictureButtonReleaseBelongsToThePress() {
        Probe &probe = ui::window<Probe>();
        probe.showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(&probe));
        QSignalSpy released(probe.Go, &ui::PictureButton::released);
        QWindow *win = probe.windowHandle();
        QTest::mousePress(win, Qt::LeftButton, {}, centreIn(probe.Go1, &probe));
        // The pictures change on the press itself, before any release.
        QVERIFY(probe.Go1->isHidden());
        QVERIFY(probe.Go2->isVisible());
        // Dragged off the button and released elsewhere: the command still runs, once.
        QTest::mouseMove(win, centreIn(probe.Command1, &probe));
        QTest::mouseRelease(win, Qt::LeftButton, {}, centreIn(probe.Command1, &probe));
        QCOMPARE(released.count(), 1);
        // The release does not bring the first picture back. The button looks pressed until
        // restore() is called, so whoever handles released() has to call it.
        QVERIFY(probe.Go2->isVisible());
        probe.Go->restore();
        QVERIFY(probe.Go1->isVisible());
        QVERIFY(probe.Go2->isHidden());
        probe.hideWindow();
    }

    void movingOverPictureShowsHint() {
        Probe &probe = ui::window<Probe>();
        probe.showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(&probe));
        // The window may still carry the hint from an earlier test; emptied, it can only be filled
        // by the move that follows.
        probe.Hint->setCaption("");
        QTest::mouseMove(probe.windowHandle(), centreIn(probe.Go1, &probe));
        QTRY_COMPARE(probe.Hint->caption(), QString("hint text"));
        probe.hideWindow();
    }

    // Enter clicks the keyboard button unless the control in focus keeps it; Esc clicks nothing.
    void enterReachesTheKeyboardButtonUnlessTaken_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("keys"); // Enter, keypad Enter, held Enter, Esc, Space, composed
        // The names of the buttons clicked, in order; an empty list means that the key must click
        // nothing.
        QTest::addColumn<QStringList>("clicked");
        QTest::newRow("text box, Enter") << "Text1"
                                         << "Enter" << QStringList{"Cancel"};
        QTest::newRow("text box, keypad Enter") << "Text1"
                                                << "keypad Enter" << QStringList{"Cancel"};
        QTest::newRow("text box, Esc") << "Text1"
                                       << "Esc" << QStringList{};
        // The input method keeps the Enter that commits what is being composed: only the
        // committed text comes to the box.
        QTest::newRow("text box, Japanese committed") << "Text1"
                                                      << "composed" << QStringList{};
        QTest::newRow("list, Enter") << "List1"
                                     << "Enter" << QStringList{"Cancel"};
        QTest::newRow("list, Esc") << "List1"
                                   << "Esc" << QStringList{};
        QTest::newRow("check box, Enter") << "Check1"
                                          << "Enter" << QStringList{"Cancel"};
        QTest::newRow("another button, Enter") << "Command1"
                                               << "Enter" << QStringList{"Cancel"};
        QTest::newRow("another button, Space") << "Command1"
                                               << "Space" << QStringList{"Command1"};
        QTest::newRow("another button, Esc") << "Command1"
                                             << "Esc" << QStringList{};
        QTest::newRow("list, Enter held down: one click") << "List1"
                                                          << "held Enter" << QStringList{"Cancel"};
    }
    void enterReachesTheKeyboardButtonUnlessTaken() {
        QFETCH(QString, focus);
        QFETCH(QString, keys);
        QFETCH(QStringList, clicked);
        Inputs &w = shownInputs();
        QStringList seen;
        // Context of the connections below. Declared after the list, it is destroyed before it, so
        // the lambdas are cut off even when a check returns early and the window lives on.
        QObject watching;
        for (auto *button : w.findChildren<ui::CommandButton *>())
            connect(button, &QPushButton::clicked, &watching,
                    [&seen, button] { seen << button->objectName(); });
        QWidget *target = w.findChild<QWidget *>(focus);
        target->setFocus();
        QCOMPARE(QApplication::focusWidget(), target);
        QWindow *win = w.windowHandle();
        if (keys == "Enter") {
            QTest::keyClick(win, Qt::Key_Return);
        } else if (keys == "keypad Enter") {
            QTest::keyClick(win, Qt::Key_Enter, Qt::KeypadModifier);
        } else if (keys == "Esc") {
            QTest::keyClick(win, Qt::Key_Escape);
        } else if (keys == "Space") {
            QTest::keyClick(win, Qt::Key_Space);
        } else if (keys == "held Enter") {
            QTest::keyPress(win, Qt::Key_Return);
            for (int i = 0; i < 3; ++i) {
                // Qt Test sends no repeats for a held key, so three are made by hand with the
                // auto-repeat flag set and sent to the control in focus. With the press before
                // them they must still give one click.
                QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r", true);
                QApplication::sendEvent(target, &repeat);
            }
            QTest::keyRelease(win, Qt::Key_Return);
        } else {
            w.Text1->clear();
            // The first event only shows text being composed and the second commits it. No Enter
            // key event is sent, just as an input method would keep it, so no button may be
            // clicked.
            QInputMethodEvent composing("にほん", {});
            QApplication::sendEvent(w.Text1, &composing);
            QInputMethodEvent committed;
            committed.setCommitString("日本");
            QApplication::sendEvent(w.Text1, &committed);
            QCOMPARE(w.Text1->text(), QString("日本"));
        }
        QCOMPARE(seen, clicked);
        ui::unload(w); // shown anew, its first control in focus, by the next row
    }

    void enterInAnOpenMenuChoosesItsItem() {
        Inputs &w = shownInputs();
        QSignalSpy cancels(w.Cancel, &QPushButton::clicked);
        QSignalSpy chosen(w.FILEITEM, &ui::MenuArray::clicked);
        // popup() returns at once, where exec() would wait inside the menu and the key below would
        // never be sent.
        menuOf(w.FILEITEM)->popup(w.mapToGlobal(QPoint(10, 10)));
        QTRY_VERIFY(QApplication::activePopupWidget());
        // A menu opened this way has no item chosen yet, and Enter triggers only the active one.
        menuOf(w.FILEITEM)->setActiveAction(menuItem(w.FILEITEM, 0));
        QTest::keyClick(QApplication::activePopupWidget()->windowHandle(), Qt::Key_Return);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(chosen.count(), 1);
        // The Enter was used up by the menu; it must not reach the window behind it and click the
        // keyboard button as well.
        QCOMPARE(cancels.count(), 0);
        w.hideWindow();
    }

    void shownWindowCarriesItsIcon() {
        struct Iconic : ui::Window {
            Iconic()
                : Window({.caption = "Iconic", .icon = "app.xpm", .stored = {0, 0, 3000, 1500}}) {}
            void createControls() override {}
        };
        Iconic &w = ui::window<Iconic>();
        w.showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowHandle()->icon().availableSizes(), (QList<QSize>{{32, 32}}));
        w.hideWindow();
        // Shown a second time because the icon belongs to the native window and has to be there on
        // each showing, not just the first.
        w.showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowHandle()->icon().availableSizes(), (QList<QSize>{{32, 32}}));
        w.hideWindow();
    }
};

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
