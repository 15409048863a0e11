// Window operations, message boxes and picture buttons of the window layer.

#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include "ui/msgbox.h"
#include "ui/picturebutton.h"
#include "ui/window.h"

namespace {
int loads = 0;
int unloads = 0;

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
        Go2 = place<ui::Picture>(client(), "Go2", {1500, 300, 345, 345},
                                 {.picture = "rgo2.xpm", .hidden = true});
        Go1 = place<ui::Picture>(client(), "Go1", {1500, 300, 345, 345}, {.picture = "rgo1.xpm"});
        Go = new ui::PictureButton(Go1, Go2, Hint, "hint text");
    }
    void Form_Load() override { ++loads; }
    void Form_Unload() override { ++unloads; }
};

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

QPoint centreIn(QWidget *w, QWidget *top) {
    return w->mapTo(top, w->rect().center());
}
} // namespace

class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::initLook(); }
    void cleanup() { ui::setMsgBoxHook({}); }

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
        QTimer::singleShot(0, [&] {
            sawModal = QApplication::activeModalWidget() == &probe;
            // Through the window system, as a user's click would come.
            QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {},
                              centreIn(other.Command1, &other));
            QCoreApplication::processEvents();
            probe.hideWindow();
        });
        probe.showModal();
        QVERIFY(sawModal);
        QCOMPARE(otherClicks.count(), 0);
        QVERIFY(probe.isHidden());
        QCOMPARE(probe.windowModality(), Qt::NonModal);
        QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {},
                          centreIn(other.Command1, &other));
        QCOMPARE(otherClicks.count(), 1);
        other.hideWindow();
    }

    void unloadEndsModalWaitAndNextReferenceStartsAnew() {
        Probe *first = &ui::window<Probe>();
        int unloadsBefore = unloads, loadsBefore = loads;
        QTimer::singleShot(0, [first] { ui::unload(*first); });
        QPointer<Probe> guard(first);
        first->showModal();
        QCOMPARE(unloads, unloadsBefore + 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
        Probe &second = ui::window<Probe>();
        QCOMPARE(loads, loadsBefore + 1);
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

    void realMsgBoxShowsMarkupAsText() {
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
        QCOMPARE(label.caption(), caption);
        QCOMPARE(label.text(), fs::displayPath(caption));
        QCOMPARE(label.textFormat(), Qt::PlainText);
        // Markup would have been taken out of the drawn text, which would then be narrower.
        QVERIFY(label.sizeHint().width() >=
                QFontMetrics(label.font()).horizontalAdvance(fs::displayPath(caption)));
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
        QVERIFY(probe.Go1->isHidden());
        QVERIFY(probe.Go2->isVisible());
        // Dragged off the button and released elsewhere: the command still runs, once.
        QTest::mouseMove(win, centreIn(probe.Command1, &probe));
        QTest::mouseRelease(win, Qt::LeftButton, {}, centreIn(probe.Command1, &probe));
        QCOMPARE(released.count(), 1);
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
        probe.Hint->setCaption("");
        QTest::mouseMove(probe.windowHandle(), centreIn(probe.Go1, &probe));
        QTRY_COMPARE(probe.Hint->caption(), QString("hint text"));
        probe.hideWindow();
    }

    void escapeClicksTheKeyboardButton() {
        struct Keyed : ui::Window {
            Keyed() : Window({.caption = "Keyed", .stored = {0, 0, 3000, 1500}}) {}
            ui::CommandButton *Hidden;
            void createControls() override {
                Hidden = place<ui::CommandButton>(client(), "Hidden", {0, 0, 600, 300},
                                                  {.caption = "x", .hidden = true, .escape = true});
            }
        };
        Keyed &w = ui::window<Keyed>();
        w.showModeless();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QSignalSpy clicks(w.Hidden, &QPushButton::clicked);
        QTest::keyClick(w.windowHandle(), Qt::Key_Escape);
        QCOMPARE(clicks.count(), 1);
        w.hideWindow();
    }
};

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
