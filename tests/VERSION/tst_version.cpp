// The version window: opened modally from the menu and the mascot button, closed by OK and by
// the control menu.

#include <QtTest>

#include "RENAME/Form1.h"
#include "VERSION/VERSION.h"
#include "support/menus.h"
#include "support/windows.h"

namespace {
// Null once no such window is visible, which the tests check after each close.
VERSION *shownVersion() {
    return visibleWindow<VERSION>("VERSION");
}

// Mouse events go to the form's QWindow, so the point must be in window coordinates: a 20x20
// widget at (10, 20) has its own centre at (9, 9), which maps to (19, 29).
QPoint centreIn(QWidget *w) {
    return w->mapTo(w->window(), w->rect().center());
}
} // namespace

class TestVersion : public QObject {
    Q_OBJECT
    Form1 *form = nullptr;

private slots:
    void initTestCase() {
        ui::initLook();
        form = &ui::window<Form1>();
        form->showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }

    void closes_data() {
        QTest::addColumn<bool>("byOk");
        QTest::newRow("OK") << true;
        QTest::newRow("control menu close") << false;
    }
    void closes() {
        QFETCH(bool, byOk);
        // The texts are gathered while the window is open and compared later. A failing QCOMPARE
        // inside the callback would return from it before the close and leave trigger() waiting on
        // the modal window.
        QStringList texts;
        // Answered only once it is the modal window.
        Answerer<VERSION> answers("VERSION", {[&](VERSION &v) {
                                      texts << v.windowTitle() << v.Label1->text()
                                            << v.Label2->text() << v.Label6->text();
                                      if (byOk)
                                          click(v.Command1);
                                      else
                                          v.close();
                                  }});
        // trigger() comes back only when the modal window has closed, so the answerer must be in
        // place before it.
        menuItem(form->HELPITEM, 3)->trigger();
        QCOMPARE(answers.opened(), 1);
        QCOMPARE(texts, (QStringList{"ﾊﾞｰｼﾞｮﾝ情報", "ミルフォン", "Version 1.2a", "ﾌﾘｰｿﾌﾄｳｪｱ"}));
        QVERIFY(!shownVersion());
        QVERIFY(!QApplication::activeModalWidget());
    }

    void mascotButtonStaysPressedWhileOpen() {
        bool pressedWhileOpen = false;
        // Return is sent to the window itself, not to a button, so the window has to close on the
        // key alone.
        Answerer<VERSION> answers("VERSION", {[&](VERSION &v) {
                                      pressedWhileOpen = form->RMIRUFON2->isVisible() &&
                                                         form->RMIRUFON1->isHidden();
                                      QTest::keyClick(v.windowHandle(), Qt::Key_Return);
                                  }});
        QWindow *win = form->windowHandle();
        // Both events go to the window rather than to RMIRUFON1, which is hidden while RMIRUFON2
        // is shown in its place.
        QTest::mousePress(win, Qt::LeftButton, {}, centreIn(form->RMIRUFON1));
        QTest::mouseRelease(win, Qt::LeftButton, {}, centreIn(form->RMIRUFON1));
        QCOMPARE(answers.opened(), 1);
        QVERIFY(pressedWhileOpen);
        QVERIFY(!shownVersion());
        QVERIFY(form->RMIRUFON1->isVisible());
        QVERIFY(form->RMIRUFON2->isHidden());
    }
};

QTEST_MAIN(TestVersion)
#include "tst_version.moc"
