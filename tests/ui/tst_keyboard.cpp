// The keyboard button of the four windows that have one: Enter clicks it from wherever the
// focus is, unless the control in focus or open takes the key for itself; Esc clicks nothing.

#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QtTest>

#include "COPYMODE/COPYMODE.h"
#include "DOUMEI/DOUMEI.h"
#include "KILLFILE/KILLFILE.h"
#include "RENAME/Form1.h"
#include "VERSION/VERSION.h"
#include "support/menus.h"
#include "ui/msgbox.h"

namespace {
// Names that match none of the three fall through to VERSION, so a misspelt window in a row is
// tested as VERSION.
ui::Window &windowNamed(const QString &name) {
    if (name == "COPYMODE")
        return ui::window<COPYMODE>();
    if (name == "DOUMEI")
        return ui::window<DOUMEI>();
    if (name == "KILLFILE")
        return ui::window<KILLFILE>();
    return ui::window<VERSION>();
}

// Puts the current entry of a directory list on the directory path, without opening it.
void highlight(ui::DirList *list, const QString &path) {
    // Paths are compared as text, so the caller has to pass the path in the form entryPath gives;
    // without a match the current entry stays as it was.
    for (int i = 0; i < list->count(); ++i)
        if (list->entryPath(i) == path)
            list->setCurrentIndex(list->model()->index(i, 0));
}
} // namespace

// One table drives one test. Each row opens a window, puts the focus on a control, may open a list
// or menu, sends a single key and compares what happened with the row's list.
class TestKeyboard : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    // Filled by the message box hook and emptied at the end of a row. No row compares them, so a
    // message raised by a command does not decide the result.
    QStringList messages;

private slots:
    // Runs before the rows, so the look is set before the test asks for a window, and the folder
    // holds the one entry, sub, that highlight looks for.
    void initTestCase() {
        ui::initLook();
        QVERIFY(QDir(tmp.path()).mkpath("sub"));
        ui::setMsgBoxHook(
            [this](const QString &text, ui::MsgStyle, const QString &) { messages << text; });
    }

    void enterClicksTheKeyboardButtonUnlessTaken_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("focus"); // the control in focus, or the one opened
        QTest::addColumn<QString>("open");  // "", "list" (its drop-down), "menu", "menu bar"
        QTest::addColumn<QString>("key");   // Enter, keypad Enter, Esc
        // What the key must cause, in order: a button's name for a click, "ODir opened" for a
        // directory list, "MENUFILE shown" for a menu, "FILEITEM(1)" for entry 1 of a menu array.
        QTest::addColumn<QStringList>("seen");
        const QStringList copy{"COPYBT"}, none{};
        // With nothing open the key goes to the window itself. The drive list in focus has no use
        // for Enter while closed, so the one event is the click of COPYBT.
        QTest::newRow("COPYMODE, source drive, Enter") << "COPYMODE"
                                                       << "ODrive"
                                                       << ""
                                                       << "Enter" << copy;
        // The keypad key is a key of its own in Qt, Key_Enter with the keypad modifier, while the
        // main one is Key_Return; code that knows just one of them fails a row.
        QTest::newRow("COPYMODE, source drive, keypad Enter") << "COPYMODE"
                                                              << "ODrive"
                                                              << ""
                                                              << "keypad Enter" << copy;
        QTest::newRow("COPYMODE, source drive, Esc") << "COPYMODE"
                                                     << "ODrive"
                                                     << ""
                                                     << "Esc" << none;
        QTest::newRow("COPYMODE, source files, Enter") << "COPYMODE"
                                                       << "OFile"
                                                       << ""
                                                       << "Enter" << copy;
        QTest::newRow("COPYMODE, source files, Esc") << "COPYMODE"
                                                     << "OFile"
                                                     << ""
                                                     << "Esc" << none;
        // The entry sub is highlighted, so Enter has something to open. The list expects that
        // single event: a click of COPYBT on top of it would fail the row.
        QTest::newRow("COPYMODE, source directories, Enter opens")
            << "COPYMODE"
            << "ODir"
            << ""
            << "Enter" << QStringList{"ODir opened"};
        QTest::newRow("COPYMODE, destination directories, Enter opens")
            << "COPYMODE"
            << "NDir"
            << ""
            << "Enter" << QStringList{"NDir opened"};
        QTest::newRow("COPYMODE, destination directories, Esc") << "COPYMODE"
                                                                << "NDir"
                                                                << ""
                                                                << "Esc" << none;
        QTest::newRow("COPYMODE, destination drive, Enter") << "COPYMODE"
                                                            << "NDrive"
                                                            << ""
                                                            << "Enter" << copy;
        QTest::newRow("COPYMODE, destination drive open, Esc closes it") << "COPYMODE"
                                                                         << "NDrive"
                                                                         << "list"
                                                                         << "Esc" << none;
        // The open list takes Enter to choose its entry; the same key press must not reach COPYBT
        // as well.
        QTest::newRow("COPYMODE, destination drive open, Enter chooses") << "COPYMODE"
                                                                         << "NDrive"
                                                                         << "list"
                                                                         << "Enter" << none;
        QTest::newRow("COPYMODE, source drive open, Enter chooses") << "COPYMODE"
                                                                    << "ODrive"
                                                                    << "list"
                                                                    << "Enter" << none;
        QTest::newRow("COPYMODE, FILE menu open on 移動開始, Enter moves")
            << "COPYMODE"
            << "ODrive"
            << "menu"
            << "Enter" << QStringList{"FILEITEM(1)"};
        QTest::newRow("COPYMODE, FILE menu open, Esc closes it") << "COPYMODE"
                                                                 << "ODrive"
                                                                 << "menu"
                                                                 << "Esc" << none;
        // Here the shown menu is the result itself, so the entry is kept, unlike in the rows that
        // start with the menu open.
        QTest::newRow("COPYMODE, menu bar in keyboard mode, Enter opens FILE")
            << "COPYMODE"
            << "ODrive"
            << "menu bar"
            << "Enter" << QStringList{"MENUFILE shown"};
        // The focus is on Command1 but Command3 is what Enter must click, and the button in focus
        // must not add a click of its own.
        QTest::newRow("DOUMEI, 上書き in focus, Enter aborts")
            << "DOUMEI"
            << "Command1"
            << ""
            << "Enter" << QStringList{"Command3"};
        QTest::newRow("DOUMEI, すべて上書き in focus, Enter aborts")
            << "DOUMEI"
            << "Command2"
            << ""
            << "Enter" << QStringList{"Command3"};
        // Focus and keyboard button are the same here, so this row also catches a key press that
        // clicks twice.
        QTest::newRow("DOUMEI, 中止 in focus, keypad Enter aborts")
            << "DOUMEI"
            << "Command3"
            << ""
            << "keypad Enter" << QStringList{"Command3"};
        QTest::newRow("DOUMEI, 上書き in focus, Esc") << "DOUMEI"
                                                      << "Command1"
                                                      << ""
                                                      << "Esc" << none;
        QTest::newRow("KILLFILE, list in focus, Enter cancels")
            << "KILLFILE"
            << "List1"
            << ""
            << "Enter" << QStringList{"Command1"};
        // Enter goes to Command1, the cancelling button, even with the focus on the button that
        // deletes everything.
        QTest::newRow("KILLFILE, すべて削除 in focus, Enter cancels")
            << "KILLFILE"
            << "Command2"
            << ""
            << "Enter" << QStringList{"Command1"};
        QTest::newRow("KILLFILE, list in focus, Esc") << "KILLFILE"
                                                      << "List1"
                                                      << ""
                                                      << "Esc" << none;
        QTest::newRow("VERSION, OK in focus, Enter closes") << "VERSION"
                                                            << "Command1"
                                                            << ""
                                                            << "Enter" << QStringList{"Command1"};
        QTest::newRow("VERSION, OK in focus, Esc") << "VERSION"
                                                   << "Command1"
                                                   << ""
                                                   << "Esc" << none;
    }
    // Connects recorders to the window, shows it, brings it to the row's starting state, sends the
    // key and compares. A failed check returns at once and skips the clean-up at the end.
    void enterClicksTheKeyboardButtonUnlessTaken() {
        QFETCH(QString, window);
        QFETCH(QString, focus);
        QFETCH(QString, open);
        QFETCH(QString, key);
        QFETCH(QStringList, seen);
        ui::Window &w = windowNamed(window);
        // Enter may close the window, and the clean-up must then find a null pointer instead of a
        // dangling one.
        QPointer<ui::Window> alive(&w);
        QStringList happened;
        // Declared after happened and so destroyed before it: no connection outlives the list it
        // writes to, even when a check returns early.
        QObject watching; // ends the connections below with the row
        for (auto *button : w.findChildren<ui::CommandButton *>())
            connect(button, &QPushButton::clicked, &watching,
                    [&happened, name = button->objectName()] { happened << name; });
        for (auto *list : w.findChildren<ui::DirList *>()) {
            // Path and highlight are set before changed is connected, so that preparing the list
            // does not count as opening it.
            QCOMPARE(list->setPath(tmp.path()), 0);
            highlight(list, tmp.filePath("sub"));
            connect(list, &ui::DirList::changed, &watching,
                    [&happened, name = list->objectName()] { happened << name + " opened"; });
        }
        for (auto *menu : w.findChildren<QMenu *>())
            connect(menu, &QMenu::aboutToShow, &watching,
                    [&happened, name = menu->objectName()] { happened << name + " shown"; });
        for (auto *array : w.findChildren<ui::MenuArray *>())
            connect(array, &ui::MenuArray::clicked, &watching, [&happened, array](int index) {
                happened << QString("%1(%2)").arg(array->objectName()).arg(index);
            });
        w.showModeless();
        // Qt reports a focus widget just for the active window, so the focus checks below have to
        // wait for this.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QWidget *control = w.findChild<QWidget *>(focus);
        QVERIFY(control);
        control->setFocus();
        QCOMPARE(QApplication::focusWidget(), control);

        // Keys are sent to the native window and not to a widget, so Qt finds the receiver by
        // focus, popup and shortcut as for a real key press.
        QWindow *target = w.windowHandle();
        if (open == "list") {
            static_cast<QComboBox *>(control)->showPopup();
        } else if (open == "menu") {
            // The cast is unchecked: a "menu" row has to name COPYMODE, just as a "list" row has
            // to name a combo box.
            auto *copymode = static_cast<COPYMODE *>(&w);
            QTest::keyClick(target, Qt::Key_F, Qt::AltModifier);
            // Drops the "MENUFILE shown" that opening the menu recorded, so that the Enter row
            // sees FILEITEM(1) alone and the Esc row an empty list.
            happened.clear();
            QTRY_VERIFY(QApplication::activePopupWidget() == menuOf(copymode->FILEITEM));
            // Sets the highlighted entry outright, so that Enter acts on index 1 whatever the menu
            // highlights when it opens.
            menuOf(copymode->FILEITEM)->setActiveAction(menuItem(copymode->FILEITEM, 1));
        } else if (open == "menu bar") {
            // Alt pressed and released by itself puts the menu bar in keyboard mode, which shows
            // as the focus moving to the bar.
            QTest::keyClick(target, Qt::Key_Alt);
            QTRY_VERIFY(QApplication::focusWidget() == w.menuBar());
        }
        // An open list or menu is a window of its own, so the key must be sent there and no longer
        // to the main window.
        if (open == "list" || open == "menu") {
            QTRY_VERIFY(QApplication::activePopupWidget());
            target = QApplication::activePopupWidget()->windowHandle();
        }
        if (key == "Enter")
            QTest::keyClick(target, Qt::Key_Return);
        else if (key == "keypad Enter")
            QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
        else
            QTest::keyClick(target, Qt::Key_Escape);
        // Enter and Esc both have to close the drop-down list; the wait gives that time before the
        // events are compared.
        if (open == "list")
            QTRY_VERIFY(!QApplication::activePopupWidget());
        // The whole list is compared, so an extra, repeated or misplaced event fails the row as
        // surely as a missing one.
        QCOMPARE(happened, seen);

        // The menu bar row leaves the FILE menu open; left there, it would take the keys of the
        // next row.
        if (QWidget *popup = QApplication::activePopupWidget())
            popup->close();
        messages.clear();
        if (alive && !alive->isUnloaded())
            ui::unload(*alive);
        // deleteLater is carried out when control returns to an event loop at the right level, so
        // it is forced here, before the next row asks for its window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
