// The main window's exit command, from the file menu and from the door button: the program
// ends with every window hidden. On its own, as the end stops every running event loop.

#include <QtTest>
#include <functional>

#include "RENAME/Form1.h"
#include "support/commandwatch.h"
#include "support/menus.h"

namespace {
// Runs act inside the application's event loop; true when act stopped it. Each call starts the
// loop afresh, so that one end does not stop the loops of the next.
bool endsTheProgram(const std::function<void()> &act) {
    bool ended = false;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            QEventLoop loop;
            QMetaObject::invokeMethod(
                &loop,
                [&] {
                    act();
                    ended = !loop.isRunning();
                    loop.exit();
                },
                Qt::QueuedConnection);
            loop.exec();
            QCoreApplication::exit();
        },
        Qt::QueuedConnection);
    QCoreApplication::exec();
    return ended;
}
} // namespace

class TestExit : public QObject {
    Q_OBJECT
    Form1 *form = nullptr;

private slots:
    void initTestCase() {
        ui::initLook();
        form = &ui::window<Form1>();
    }

    void init() {
        form->showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }

    void cleanup() {
        form->RDOOR1->show();
        form->RDOOR2->hide();
    }

    void fileMenuExit() {
        CommandWatch w;
        QVERIFY(endsTheProgram([&] { menuItem(form->FILEITEM, Form1::ExitItem)->trigger(); }));
        QCOMPARE(w.what(), QStringList{"hidden Form1"});
        for (QWidget *top : QApplication::topLevelWidgets())
            QVERIFY2(!top->isVisible(), qPrintable(top->objectName()));
    }

    // The door yields, then ends the program, and is never restored.
    void doorButton_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("draggedOff");
        QTest::newRow("left button released on it") << Qt::LeftButton << false;
        QTest::newRow("right button dragged off") << Qt::RightButton << true;
    }
    void doorButton() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, draggedOff);
        CommandWatch w(form->RDOOR1, form->RDOOR2);
        QPoint off = form->UNDERBAR->mapTo(form, form->UNDERBAR->rect().center());
        QVERIFY(endsTheProgram([&] { w.pressAndRelease(button, draggedOff ? off : QPoint()); }));
        QCOMPARE(w.what(), QStringList{"hidden Form1"});
        QVERIFY(!w.signs[0].releasedShown);
        QVERIFY(w.signs[0].pressedShown);
        QVERIFY(w.signs[0].yielded);
        QVERIFY(form->RDOOR1->isHidden());
        QVERIFY(!form->RDOOR2->isHidden());
        for (QWidget *top : QApplication::topLevelWidgets())
            QVERIFY2(!top->isVisible(), qPrintable(top->objectName()));
    }
};

QTEST_MAIN(TestExit)
#include "tst_exit.moc"
