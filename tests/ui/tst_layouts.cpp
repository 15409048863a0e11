// The seven windows as the builder makes them: geometry in each kind of container, fonts as
// resolved, initial states, accessible names, tab order, menus, placement and the held size.

#include <QAccessible>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

#include "COPYMODE/COPYMODE.h"
#include "DIRSET/DIRSET.h"
#include "DOUMEI/DOUMEI.h"
#include "KILLFILE/KILLFILE.h"
#include "NOWDOING/NOWDOING.h"
#include "RENAME/Form1.h"
#include "VERSION/VERSION.h"
#include "support/menus.h"
#include "ui/msgbox.h"

namespace {
// The fallback is VERSION, so a misspelt window does not fail here; control() stops on it if
// VERSION has no child of the wanted name.
ui::Window &windowNamed(const QString &name) {
    if (name == "Form1")
        return ui::window<Form1>();
    if (name == "COPYMODE")
        return ui::window<COPYMODE>();
    if (name == "DIRSET")
        return ui::window<DIRSET>();
    if (name == "NOWDOING")
        return ui::window<NOWDOING>();
    if (name == "KILLFILE")
        return ui::window<KILLFILE>();
    if (name == "DOUMEI")
        return ui::window<DOUMEI>();
    return ui::window<VERSION>();
}

// Searches the whole tree below the window by object name. A miss ends the program through qFatal
// instead of failing one row, so callers can use the result without a null check.
QWidget *control(const QString &window, const QString &name) {
    QWidget *w = windowNamed(window).findChild<QWidget *>(name);
    if (!w)
        qFatal("no control %s in %s", qPrintable(name), qPrintable(window));
    return w;
}

// Separators become "-", so one list comparison checks the texts, their order and where the
// dividing lines stand. The & of a shortcut letter stays in the text.
QStringList captions(QMenu *menu) {
    QStringList list;
    for (QAction *a : menu->actions())
        list << (a->isSeparator() ? QString("-") : a->text());
    return list;
}
} // namespace

// Slots run in the order they stand, and that matters here: those that check the state a window
// starts with come before tabOrder, the first that shows one.
class TestLayouts : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::initLook(); }

    void geometryInItsContainer_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("container");
        // Position and size in pixels, counted from the top left corner of the container and not
        // of the window.
        QTest::addColumn<QRect>("rect");
        // The -60 of the row's name comes out as -4 pixels, 15 units to the pixel. The strip
        // starts left of the client area, which must not be clipped to 0.
        QTest::newRow("toolbar strip at Left -60 on Form1") << "Form1"
                                                            << "Picture1"
                                                            << "client" << QRect(-4, 0, 557, 25);
        // The 260 counts from the strip, which itself starts at -4, so the picture lies 256 pixels
        // from the edge of the client area. Adding the offset twice or leaving it out would show
        // here.
        QTest::newRow("picture on the strip, from the strip's own edge")
            << "Form1"
            << "RGO1"
            << "Picture1" << QRect(260, 0, 23, 23);
        // Same rectangle as RGO1: one picture takes the place of the other when pressed, and the
        // button must not jump.
        QTest::newRow("pressed picture at the same place") << "Form1"
                                                           << "RGO2"
                                                           << "Picture1" << QRect(260, 0, 23, 23);
        QTest::newRow("list box inside a frame") << "Form1"
                                                 << "List3"
                                                 << "Frame2" << QRect(8, 28, 225, 110);
        QTest::newRow("drop-down list inside a frame") << "Form1"
                                                       << "Combo1"
                                                       << "Frame3" << QRect(152, 84, 81, 26);
        // The line is 557 wide in a client area of 537, so 20 pixels of it run past the right
        // edge. The builder has to keep the size and not fit it to the window.
        QTest::newRow("hint line wider than the window") << "Form1"
                                                         << "UNDERBAR"
                                                         << "client" << QRect(0, 336, 557, 25);
        QTest::newRow("file list inside a frame of COPYMODE")
            << "COPYMODE"
            << "OFile"
            << "Frame1" << QRect(12, 144, 189, 110);
        QTest::newRow("directory list inside a frame of DIRSET")
            << "DIRSET"
            << "Dir1"
            << "Frame1" << QRect(176, 24, 225, 122);
        // Starts at 0 and is 297 wide, 3 more than the client width of 294.
        QTest::newRow("label reaching past the right edge") << "NOWDOING"
                                                            << "Label1"
                                                            << "client" << QRect(0, 8, 297, 33);
        QTest::newRow("icon picture") << "DOUMEI"
                                      << "Image1"
                                      << "client" << QRect(16, 20, 32, 32);
    }
    void geometryInItsContainer() {
        QFETCH(QString, window);
        QFETCH(QString, name);
        QFETCH(QString, container);
        QFETCH(QRect, rect);
        QWidget *w = control(window, name);
        // Checked before the geometry, because the same numbers would mean another place under
        // another parent.
        QCOMPARE(w->parentWidget()->objectName(), container);
        QCOMPARE(w->geometry(), rect);
    }

    void lineBetweenItsPoints() {
        auto *line = ui::window<VERSION>().Line1;
        QCOMPARE(line->line(), QLine(24, 112, 292, 112));
        // A line includes both of its end points, so from 24 to 292 it covers 292 - 24 + 1 = 269
        // pixels, and a level line is 1 high.
        QCOMPARE(line->geometry(), QRect(24, 112, 269, 1));
        // The labels above end above the rule and the first below starts below it.
        QVERIFY(ui::window<VERSION>().Label6->geometry().bottom() < 112);
        QVERIFY(ui::window<VERSION>().Label3->geometry().top() > 112);
    }

    // Sizes of the pixmaps themselves, not of the widgets, so a picture scaled to fit its control
    // fails here.
    void picturesAtTheirNaturalSize_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::newRow("button picture") << "Form1"
                                        << "RDOOR1" << QSize(23, 23);
        QTest::newRow("mascot facing right") << "Form1"
                                             << "mirufonr" << QSize(30, 39);
        QTest::newRow("mascot icon") << "Form1"
                                     << "mirufon" << QSize(32, 32);
        QTest::newRow("COPYMODE button picture") << "COPYMODE"
                                                 << "RCIDO2" << QSize(23, 23);
        QTest::newRow("arrow icon") << "NOWDOING"
                                    << "Image1" << QSize(32, 32);
        QTest::newRow("application icon") << "VERSION"
                                          << "Image1" << QSize(32, 32);
    }
    void picturesAtTheirNaturalSize() {
        QFETCH(QString, window);
        QFETCH(QString, name);
        QFETCH(QSize, size);
        // The cast gives null for a control that is not a ui::Picture, and the check below then
        // fails the row before it is used.
        auto *picture = qobject_cast<ui::Picture *>(control(window, name));
        QVERIFY(picture);
        QCOMPARE(picture->pixmap().size(), size);
    }

    void fontsAsResolved_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("name");
        // The family Qt ends up with, not the one in the row's name, so the test needs these fonts
        // installed.
        QTest::addColumn<QString>("family");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("bold");
        // Sizes go from points to pixels at 96 dots per inch: 9.75 * 96 / 72 = 13. By the same sum
        // 12 points give 16 pixels and 13.5 give 18.
        QTest::newRow("ＭＳ 明朝 9.75 bold frame") << "Form1"
                                                   << "Frame1"
                                                   << "IPAMincho" << 13 << true;
        QTest::newRow("ＭＳ 明朝 9.75 bold check box") << "Form1"
                                                       << "Check1"
                                                       << "IPAMincho" << 13 << true;
        QTest::newRow("ＭＳ ゴシック 9.75 bold") << "Form1"
                                                 << "Label2"
                                                 << "IPAGothic" << 13 << true;
        QTest::newRow("System 13.5 bold") << "Form1"
                                          << "Command1"
                                          << "DejaVu Sans" << 18 << true;
        QTest::newRow("ＭＳ 明朝 12 bold hint line") << "Form1"
                                                     << "UNDERBAR"
                                                     << "IPAMincho" << 16 << true;
        QTest::newRow("ＭＳ 明朝 12 regular hint line") << "COPYMODE"
                                                        << "UNDERBARCOPY"
                                                        << "IPAMincho" << 16 << false;
        // Qt hands a parent's font down to its children, so a control with the default font inside
        // a Mincho frame has to be given that font itself. This row fails if the frame's bold
        // Mincho leaks through.
        QTest::newRow("default font inside a Mincho frame") << "Form1"
                                                            << "File1"
                                                            << "IPAPGothic" << 12 << false;
        QTest::newRow("default font of a dialog") << "KILLFILE"
                                                  << "COMMENT1"
                                                  << "IPAPGothic" << 12 << false;
    }
    void fontsAsResolved() {
        QFETCH(QString, window);
        QFETCH(QString, name);
        QFETCH(QString, family);
        QFETCH(int, pixels);
        QFETCH(bool, bold);
        // QFontInfo describes the font really in use, while the widget's QFont would merely repeat
        // what was asked for and hide a substitution.
        QFontInfo info(control(window, name)->font());
        QCOMPARE(info.family(), family);
        QCOMPARE(info.pixelSize(), pixels);
        QCOMPARE(info.bold(), bold);
        QVERIFY(!info.italic());
    }

    void colours_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("name");
        // The palette entry to look at: Window for the ground of a window or frame, Base for the
        // ground of a list, WindowText for the text of a label, Button for a button's face.
        QTest::addColumn<int>("role");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("main window light blue")
            << "Form1"
            << "client" << int(QPalette::Window) << QColor(192, 192, 255);
        QTest::newRow("frame light green")
            << "Form1"
            << "Frame3" << int(QPalette::Window) << QColor(192, 255, 192);
        // The green of the frame belongs to its Window entry; the list draws its ground from Base,
        // which must stay white.
        QTest::newRow("directory list in a green frame stays white")
            << "Form1"
            << "Dir1" << int(QPalette::Base) << QColor(255, 255, 255);
        QTest::newRow("destination label blue")
            << "Form1"
            << "Label8" << int(QPalette::WindowText) << QColor(0, 0, 255);
        QTest::newRow("hidden rename button green")
            << "Form1"
            << "Command3" << int(QPalette::Button) << QColor(128, 255, 128);
        QTest::newRow("toolbar strip light grey")
            << "COPYMODE"
            << "Picture1" << int(QPalette::Window) << QColor(224, 224, 224);
        QTest::newRow("COPYMODE frame grey")
            << "COPYMODE"
            << "Frame2" << int(QPalette::Window) << QColor(192, 192, 192);
        QTest::newRow("DIRSET frame pale yellow")
            << "DIRSET"
            << "Frame1" << int(QPalette::Window) << QColor(255, 255, 224);
        // Compared with the application's palette and not with fixed numbers. The table is built
        // after initTestCase, so the look is already in place when the colour is read.
        QTest::newRow("DIRSET label keeps its own text colour")
            << "DIRSET"
            << "Label1" << int(QPalette::WindowText)
            << QApplication::palette().color(QPalette::WindowText);
        QTest::newRow("VERSION white")
            << "VERSION"
            << "client" << int(QPalette::Window) << QColor(255, 255, 255);
    }
    void colours() {
        QFETCH(QString, window);
        QFETCH(QString, name);
        QFETCH(int, role);
        QFETCH(QColor, colour);
        // The role travels through the table as an int and is turned back into a palette role
        // here.
        QCOMPARE(control(window, name)->palette().color(QPalette::ColorRole(role)), colour);
    }

    // A label that does not fill its background lets the parent show through. Label8 and Label5
    // are of that kind; UNDERBAR and DOUMEI's Label paint their own ground.
    void transparentLabelsFillNothing() {
        QVERIFY(!ui::window<Form1>().Label8->autoFillBackground());
        QVERIFY(!ui::window<Form1>().Label5->autoFillBackground());
        QVERIFY(ui::window<Form1>().UNDERBAR->autoFillBackground());
        QVERIFY(ui::window<DOUMEI>().Label->autoFillBackground());
        // The mask leaves out the vertical flags, so just the horizontal centring is tested.
        QCOMPARE(ui::window<DOUMEI>().Label2->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    }

    void initialStates_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("pressed picture hidden") << "Form1"
                                                << "RGO2" << true << true;
        QTest::newRow("released picture shown") << "Form1"
                                                << "RGO1" << false << true;
        QTest::newRow("pressed picture created after its pair hidden") << "Form1"
                                                                       << "RDOOR2" << true << true;
        QTest::newRow("rename button hidden") << "Form1"
                                              << "Command3" << true << true;
        QTest::newRow("second mascot hidden") << "Form1"
                                              << "mirufon" << true << true;
        QTest::newRow("first mascot shown") << "Form1"
                                            << "mirufonr" << false << true;
        // Hidden but enabled: tst_keyboard expects Enter to click this button, and a disabled
        // button gives no clicked signal.
        QTest::newRow("copy button hidden") << "COPYMODE"
                                            << "COPYBT" << true << true;
        QTest::newRow("delete button hidden") << "COPYMODE"
                                              << "KILLBT" << true << true;
        // The one row that is shown and disabled. Tab passes over a disabled control, which is why
        // DIRSET's order in tabOrder has no File1.
        QTest::newRow("DIRSET file list disabled") << "DIRSET"
                                                   << "File1" << false << false;
    }
    void initialStates() {
        QFETCH(QString, window);
        QFETCH(QString, name);
        QFETCH(bool, hidden);
        QFETCH(bool, enabled);
        QWidget *w = control(window, name);
        // isHidden tells whether the control itself was hidden. isVisible would be false for the
        // children of any window not yet shown, and so could not tell the pairs apart.
        QCOMPARE(w->isHidden(), hidden);
        QCOMPARE(w->isEnabled(), enabled);
    }

    void initialTexts() {
        Form1 &form = ui::window<Form1>();
        QCOMPARE(form.Text2->text(), QString("*.*"));
        QVERIFY(form.Check1->isChecked());
        QVERIFY(!form.Check2->isChecked());
        QCOMPARE(form.Label5->text(), QString("リネーム前   >  リネーム後"));
        // The leading blank is part of the caption; a builder that trims texts fails here.
        QCOMPARE(form.Label4->text(), QString(" 取消"));
        QCOMPARE(form.UNDERBAR->text(), QString());
        // The label starts out showing its own layout name, and that is the text expected before
        // anything sets it.
        QCOMPARE(ui::window<COPYMODE>().NDIRLABEL->text(), QString("NDIRLABEL"));
        QCOMPARE(ui::window<DOUMEI>().Label1->text(), QString("同名のファイルがありました｡"));
        QCOMPARE(ui::window<NOWDOING>().Label1->text(), QString());
    }

    // A screen reader says what a person calls a control, never its layout name: the caption
    // of the label beside a text box or list, the hint of a picture button, the entry of a
    // drop-down list (labelled by the label beside it).
    void accessibleNames_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("accessible");
        QTest::addColumn<int>("role");
        // Empty means that no label may have the control as its buddy.
        QTest::addColumn<QString>("label"); // the layout name of the label that names it
        // Takes plain strings so that a row stays short, and puts the role into the table as an
        // int. Leaving out the last argument states that no label names the control.
        auto row = [](const char *what, const char *window, const char *name,
                      const char *accessible, QAccessible::Role role, const char *label = "") {
            QTest::newRow(what) << QString(window) << QString(name) << QString(accessible)
                                << int(role) << QString(label);
        };
        // A picture has no text of its own, so the name comes from its hint and the role is that
        // of a button, since that is how it is used.
        row("picture button RGO1 by its hint", "Form1", "RGO1", "連続リネーム開始！",
            QAccessible::Button);
        // The pressed picture stands in for RGO1, so a screen reader must hear the same name for
        // both.
        row("its pressed picture RGO2 the same", "Form1", "RGO2", "連続リネーム開始！",
            QAccessible::Button);
        row("picture button RCIDO1 by its hint, without the blank", "COPYMODE", "RCIDO1",
            "ファイル の 移動", QAccessible::Button);
        // The label's caption becomes the name, and the last argument makes the test check that
        // Label1 really has File1 as its buddy.
        row("file list File1 by its label", "Form1", "File1", "FILENAME:", QAccessible::List,
            "Label1");
        row("list box List3 by its label", "Form1", "List3", "リネーム前   >  リネーム後",
            QAccessible::List, "Label5");
        // The name is the label's caption and not the *.* in the box, which is the value of the
        // control.
        row("text box Text2 holding *.* by its label", "Form1", "Text2", "(固定部分)",
            QAccessible::EditableText, "Label9");
        row("DIRSET's text box Text1 by its label", "DIRSET", "Text1",
            "DIR:", QAccessible::EditableText, "Label3");
        row("KILLFILE's list List1 by the question above it", "KILLFILE", "List1",
            "以下のファイルを削除してよろしいですか？", QAccessible::List, "COMMENT1");
        row("button ＞ by the label beside it", "Form1", "Command1", "追加", QAccessible::Button,
            "Label3");
        row("drop-down Combo1 by its entry 01, labelled", "Form1", "Combo1", "01",
            QAccessible::ComboBox, "Label6");
        // The entry depends on the machine, so the name is left empty here and read from the list
        // when the row runs.
        row("drive list Drive1 by its entry, labelled", "Form1", "Drive1", "",
            QAccessible::ComboBox, "Label2");
        row("destination Label8 by what it shows, labelled", "Form1", "Label8", "",
            QAccessible::StaticText, "Label7");
        // No label stands for this list, so the name has to be given to it directly, and a buddy
        // would fail the row.
        row("dir list Dir1", "Form1", "Dir1", "ディレクトリ", QAccessible::List);
        row("source file list OFile", "COPYMODE", "OFile", "元のファイル", QAccessible::List);
        row("destination dir list NDir", "COPYMODE", "NDir", "先のディレクトリ", QAccessible::List);
        row("toolbar strip Picture1 of COPYMODE", "COPYMODE", "Picture1", "ツールバー",
            QAccessible::Client);
        row("the mascot", "Form1", "mirufonr", "マスコット", QAccessible::Graphic);
        row("DOUMEI's warning picture", "DOUMEI", "Image1", "注意", QAccessible::Graphic);
        row("empty hint line UNDERBAR by what it shows", "Form1", "UNDERBAR", "",
            QAccessible::StaticText);
        row("button DIR設定 by its caption", "Form1", "Command4", "DIR設定", QAccessible::Button);
        row("check box Check1 by its caption", "Form1", "Check1", "拡張子は変えない。",
            QAccessible::CheckBox);
        row("captioned label Label7 by its caption", "Form1", "Label7", "リネーム先：",
            QAccessible::StaticText);
        row("KILLFILE button すべて削除 by its caption", "KILLFILE", "Command2", "すべて削除",
            QAccessible::Button);
    }
    // Takes the interface a screen reader would get and checks name, role and description, then
    // goes the other way and collects the labels that point at the control.
    void accessibleNames() {
        QFETCH(QString, window);
        QFETCH(QString, name);
        QFETCH(QString, accessible);
        QFETCH(int, role);
        QFETCH(QString, label);
        QWidget *c = control(window, name);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(c);
        QVERIFY(iface);
        // A drop-down list and a label are named by what they show, whatever it is now.
        if (auto *combo = qobject_cast<QComboBox *>(c))
            accessible = combo->currentText();
        // A label gives its own text just where the row left the name empty, as for Label8 and
        // UNDERBAR. Label7 is still held to the caption in its row.
        if (auto *shown = qobject_cast<QLabel *>(c); shown && accessible.isEmpty())
            accessible = shown->text();
        QCOMPARE(iface->text(QAccessible::Name), accessible);
        QCOMPARE(int(iface->role()), role);
        // Name and label say what there is to say; a hint repeated as the description would be
        // caught here.
        QCOMPARE(iface->text(QAccessible::Description), QString());
        QStringList labels;
        // The link runs from label to control, so it can be found just by asking the window's
        // labels for their buddy.
        for (QLabel *other : windowNamed(window).findChildren<QLabel *>())
            if (other->buddy() == c)
                labels << other->objectName();
        // The full list is compared: a second label with the same buddy fails, and so does a label
        // on a control whose row names none.
        QCOMPARE(labels, label.isEmpty() ? QStringList() : QStringList{label});
    }

    void tabOrder_data() {
        QTest::addColumn<QString>("window");
        // The stops from the control that has the focus when the window opens, one per press of
        // Tab, up to the one before the order starts again.
        QTest::addColumn<QStringList>("order");
        // Picture1, the toolbar strip, is one stop at the end; the pictures on it are not stops
        // themselves.
        QTest::newRow("Form1") << "Form1"
                               << QStringList{"List3",  "Command1", "Drive1",   "Dir1",
                                              "File1",  "Command2", "Text2",    "Combo1",
                                              "Check1", "Check2",   "Command4", "Picture1"};
        QTest::newRow("COPYMODE") << "COPYMODE" << QStringList{"ODrive", "ODir", "OFile",
                                                               "NDrive", "NDir", "Picture1"};
        QTest::newRow("DIRSET") << "DIRSET" << QStringList{"Command1", "Command2", "Text1",
                                                           "Command3", "Drive1",   "Dir1"};
        // With a single stop, Tab has to leave the focus where it is.
        QTest::newRow("NOWDOING") << "NOWDOING" << QStringList{"Command1"};
        QTest::newRow("KILLFILE") << "KILLFILE" << QStringList{"List1", "Command1", "Command2"};
        QTest::newRow("DOUMEI") << "DOUMEI" << QStringList{"Command1", "Command2", "Command3"};
        QTest::newRow("VERSION") << "VERSION" << QStringList{"Command1"};
    }
    // Notes who has the focus, then presses Tab, once per expected stop. For DOUMEI that records
    // Command1, Command2 and Command3, and the third Tab has to lead back to Command1.
    void tabOrder() {
        QFETCH(QString, window);
        QFETCH(QStringList, order);
        ui::Window &w = windowNamed(window);
        w.showModeless();
        // Without an active window there is no focus widget, and the walk would record nothing but
        // "(none)".
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QStringList seen;
        for (int i = 0; i < order.size(); ++i) {
            QWidget *focus = QApplication::focusWidget();
            seen << (focus ? focus->objectName() : QString("(none)"));
            // With no control in focus the key goes to the window, so the walk goes on and the
            // comparison shows the gap as "(none)".
            QTest::keyClick(focus ? focus : &w, Qt::Key_Tab);
        }
        QCOMPARE(seen, order);
        // The last Tab must wrap around. An extra stop after the expected ones would have the
        // focus now and fail this line.
        QCOMPARE(QApplication::focusWidget()->objectName(), order.first());
        w.hideWindow();
    }

    void mainMenusWithTheirIndexesAndGaps() {
        Form1 &form = ui::window<Form1>();
        // Separators take up an index too: 2 and 5 here. Commands are told apart by index, so
        // leaving the separators out of the count would shift the entries after them.
        QCOMPARE(menuIndexes(form.FILEITEM), (QList<int>{0, 1, 2, 3, 4, 5, 6}));
        QCOMPARE(captions(menuOf(form.FILEITEM)),
                 (QStringList{"ﾘｽﾄｸﾘｱ(&C)", "ﾘﾈｰﾑ先DIR設定(&D)...", "-", "ﾌｧｲﾙ削除(&K)...",
                              "ﾌｧｲﾙ操作(&F)...", "-", "終了(&X)"}));
        QVERIFY(menuItem(form.FILEITEM, 2)->isSeparator());
        QVERIFY(menuItem(form.FILEITEM, 5)->isSeparator());
        // This array begins at 1. Index 0 is a gap, and asking for it has to give null, not the
        // first entry.
        QCOMPARE(menuIndexes(form.HELPITEM), (QList<int>{1, 2, 3}));
        QVERIFY(!menuItem(form.HELPITEM, 0));
        QCOMPARE(captions(menuOf(form.HELPITEM)),
                 (QStringList{"ﾏﾆｭｱﾙ(&M)...", "-", "ﾊﾞｰｼﾞｮﾝ情報(&V)..."}));
        QCOMPARE(menuOf(form.FILEITEM)->objectName(), QString("MENUFILE"));
        QCOMPARE(menuOf(form.HELPITEM)->objectName(), QString("HELP"));
        QStringList titles;
        for (QAction *a : form.menuBar()->actions())
            titles << a->text();
        // The letter after & is the one that opens the menu together with Alt.
        QCOMPARE(titles, (QStringList{"FILE(&F)", "ﾍﾙﾌﾟ(&H)"}));
    }

    // Triggers three entries and counts the signals of the array, which must carry the entry's
    // index and not its place among the commands.
    void menuArrayDispatchesByIndex() {
        COPYMODE &copy = ui::window<COPYMODE>();
        // The commands run for real; their messages are not waited for here.
        ui::setMsgBoxHook([](const QString &, ui::MsgStyle, const QString &) {});
        // Runs however the function ends, so a failed comparison does not leave the silent hook in
        // place for later tests.
        auto unhook = qScopeGuard([] { ui::setMsgBoxHook({}); });
        QSignalSpy clicks(copy.FILEITEM, &ui::MenuArray::clicked);
        menuItem(copy.FILEITEM, 4)->trigger();
        // Index 3 is the separator of this menu. Its trigger must give no clicked signal, so three
        // triggers leave two signals: 4, then 0.
        menuItem(copy.FILEITEM, 3)->trigger();
        menuItem(copy.FILEITEM, 0)->trigger();
        QCOMPARE(clicks.count(), 2);
        QCOMPARE(clicks.at(0).at(0).toInt(), 4);
        QCOMPARE(clicks.at(1).at(0).toInt(), 0);
    }

    void copyModeMenus() {
        COPYMODE &copy = ui::window<COPYMODE>();
        QCOMPARE(menuIndexes(copy.FILEITEM), (QList<int>{0, 1, 2, 3, 4}));
        QCOMPARE(captions(menuOf(copy.FILEITEM)),
                 (QStringList{"ｺﾋﾟｰ開始(&C)", "移動開始(&T)", "削除(&K)", "-", "ﾒｲﾝ画面(&M)..."}));
        QList<QAction *> titles = copy.menuBar()->actions();
        QCOMPARE(titles.size(), 2);
        // The help entry is an action placed straight on the menu bar, with no menu below it, so
        // choosing it acts at once.
        QCOMPARE(titles[1], copy.menucHELP);
        QCOMPARE(copy.menucHELP->text(), QString("ヘルプ(&H)"));
        QVERIFY(!copy.menucHELP->menu());
    }

    void windowsAtTheirPlaceAndSize_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("caption");
        // The corner of the frame with its caption bar, while the size beside it is that of the
        // client area without frame and menu bar.
        QTest::addColumn<QPoint>("topLeft");
        QTest::addColumn<QSize>("client");
        QTest::newRow("Form1") << "Form1"
                               << "ﾐﾙﾌｫﾝ Ver1.2a" << QPoint(21, 72) << QSize(537, 362);
        QTest::newRow("COPYMODE") << "COPYMODE"
                                  << "ﾌｧｲﾙ操作(ｺﾋﾟｰ/移動)" << QPoint(35, 71) << QSize(437, 331);
        QTest::newRow("DIRSET") << "DIRSET"
                                << "DIR設定" << QPoint(70, 74) << QSize(425, 310);
        QTest::newRow("NOWDOING") << "NOWDOING"
                                  << "リネーム中" << QPoint(142, 128) << QSize(294, 172);
        QTest::newRow("KILLFILE") << "KILLFILE"
                                  << "ﾌｧｲﾙ削除の確認" << QPoint(101, 91) << QSize(369, 209);
        QTest::newRow("DOUMEI") << "DOUMEI"
                                << "DOUMEI" << QPoint(103, 86) << QSize(354, 176);
        QTest::newRow("VERSION") << "VERSION"
                                 << "ﾊﾞｰｼﾞｮﾝ情報" << QPoint(138, 132) << QSize(308, 210);
    }
    void windowsAtTheirPlaceAndSize() {
        QFETCH(QString, window);
        QFETCH(QString, caption);
        QFETCH(QPoint, topLeft);
        QFETCH(QSize, client);
        ui::Window &w = windowNamed(window);
        w.showModeless();
        // The frame is added by the window manager, so its position can be trusted just after the
        // window has come up.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), caption);
        QCOMPARE(w.frameGeometry().topLeft(), topLeft);
        QCOMPARE(w.client()->size(), client);
        // The window is put away again, so that the next row starts without it on the screen.
        w.hideWindow();
    }

    // The three columns stand for the hint flags of the window. NOWDOING, KILLFILE and DOUMEI have
    // none of them, so their caption bar offers no way to close them.
    void captionBarButtons_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("close");
        QTest::addColumn<bool>("minimise");
        QTest::addColumn<bool>("maximise");
        QTest::newRow("Form1: close and minimise") << "Form1" << true << true << false;
        QTest::newRow("COPYMODE: all three") << "COPYMODE" << true << true << true;
        QTest::newRow("DIRSET: control menu only") << "DIRSET" << true << false << false;
        QTest::newRow("NOWDOING: none") << "NOWDOING" << false << false << false;
        QTest::newRow("KILLFILE: none") << "KILLFILE" << false << false << false;
        QTest::newRow("DOUMEI: none") << "DOUMEI" << false << false << false;
        QTest::newRow("VERSION: control menu only") << "VERSION" << true << false << false;
    }
    void captionBarButtons() {
        QFETCH(QString, window);
        QFETCH(bool, close);
        QFETCH(bool, minimise);
        QFETCH(bool, maximise);
        Qt::WindowFlags flags = windowNamed(window).windowFlags();
        QCOMPARE(bool(flags & Qt::WindowCloseButtonHint), close);
        QCOMPARE(bool(flags & Qt::WindowMinimizeButtonHint), minimise);
        QCOMPARE(bool(flags & Qt::WindowMaximizeButtonHint), maximise);
    }

    // close() returns false when the window refuses the close event. The window must stay visible
    // and loaded, so that it ends through its own buttons.
    void dialogsWithoutControlMenuIgnoreClose() {
        KILLFILE &kill = ui::window<KILLFILE>();
        kill.showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(&kill));
        QVERIFY(!kill.close());
        QVERIFY(kill.isVisible());
        QVERIFY(!kill.isUnloaded());
        kill.hideWindow();
    }

    void heldSizeSnapsBackInTheNormalState_data() {
        QTest::addColumn<QString>("window");
        QTest::newRow("Form1") << "Form1";
        QTest::newRow("COPYMODE") << "COPYMODE";
    }
    // Pulls the window larger, then smaller, and expects it back at the held size both times. The
    // client area has to come back as well, not just the outer size.
    void heldSizeSnapsBackInTheNormalState() {
        QFETCH(QString, window);
        ui::Window &w = windowNamed(window);
        w.showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Measured after the window has come up, so that the comparison is with the size it really
        // got.
        QSize held = w.size();
        QCOMPARE(w.client()->size(), w.client()->minimumSize());
        w.resize(held + QSize(150, 120));
        // The window takes the new size first and goes back later, from the event loop, so the
        // check has to keep trying.
        QTRY_COMPARE(w.size(), held);
        w.resize(200, 150);
        QTRY_COMPARE(w.size(), held);
        QCOMPARE(w.client()->size(), w.client()->minimumSize());
        // The hint line lies wholly inside the client area.
        auto *hint =
            w.client()->findChild<ui::Label *>(window == "Form1" ? "UNDERBAR" : "UNDERBARCOPY");
        // bottom() is the last row inside, top + height - 1. On Form1 that is 336 + 25 - 1 = 360,
        // below the client height of 362.
        QVERIFY(hint->geometry().bottom() < w.client()->height());
        w.hideWindow();
    }

    // The held size applies to the normal state alone: maximised, the window keeps the larger
    // size, and back in the normal state it returns to the held one.
    void maximisedCopyModeKeepsItsSize() {
        COPYMODE &copy = ui::window<COPYMODE>();
        copy.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&copy));
        // The normal client area is 437 wide, so a width above 600 shows that the window manager
        // has really maximised the window.
        QTRY_VERIFY(copy.width() > 600);
        QSize maximised = copy.size();
        // Gives a late snap back time to happen; compared at once, the size would match even if
        // the window were about to shrink.
        QTest::qWait(50);
        QCOMPARE(copy.size(), maximised);
        copy.showNormal();
        QTRY_COMPARE(copy.client()->size(), copy.client()->minimumSize());
        copy.hideWindow();
    }
};

// Makes the application object and runs the slots. The moc file has to be included after the
// class, because Q_OBJECT is used in a source file and not in a header.
QTEST_MAIN(TestLayouts)
#include "tst_layouts.moc"
