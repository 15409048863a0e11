// The version window: opened modally from the menu and the mascot button, closed by OK and by
// the control menu.

#include <QTimer>
#include <QtTest>

#include "RENAME/Form1.h"
#include "VERSION/VERSION.h"

namespace {
VERSION *shownVersion() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "VERSION" && w->isVisible())
            return static_cast<VERSION *>(w);
    return nullptr;
}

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
        bool modal = false;
        QStringList texts;
        QTimer::singleShot(0, this, [&] {
            VERSION *v = shownVersion();
            QVERIFY(v);
            modal = QApplication::activeModalWidget() == v;
            texts << v->windowTitle() << v->Label1->text() << v->Label2->text()
                  << v->Label6->text();
            if (byOk)
                QTest::mouseClick(v->windowHandle(), Qt::LeftButton, {}, centreIn(v->Command1));
            else
                v->close();
        });
        form->HELPITEM->item(3)->trigger();
        QVERIFY(modal);
        QCOMPARE(texts, (QStringList{"ﾊﾞｰｼﾞｮﾝ情報", "ミルフォン", "Version 1.2a", "ﾌﾘｰｿﾌﾄｳｪｱ"}));
        QVERIFY(!shownVersion());
        QVERIFY(!QApplication::activeModalWidget());
    }

    void mascotButtonStaysPressedWhileOpen() {
        bool pressedWhileOpen = false;
        // The button yields before its command, so wait for the window to be there.
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            if (VERSION *v = shownVersion(); v && v->isActiveWindow()) {
                answer.stop();
                pressedWhileOpen = form->RMIRUFON2->isVisible() && form->RMIRUFON1->isHidden();
                QTest::keyClick(v->windowHandle(), Qt::Key_Escape);
            }
        });
        answer.start(0);
        QWindow *win = form->windowHandle();
        QTest::mousePress(win, Qt::LeftButton, {}, centreIn(form->RMIRUFON1));
        QTest::mouseRelease(win, Qt::LeftButton, {}, centreIn(form->RMIRUFON1));
        QVERIFY(pressedWhileOpen);
        QVERIFY(!shownVersion());
        QVERIFY(form->RMIRUFON1->isVisible());
        QVERIFY(form->RMIRUFON2->isHidden());
    }
};

QTEST_MAIN(TestVersion)
#include "tst_version.moc"
