// The yield between files hands the run every click that came before it, also one that came
// while the windows were only painting between the chunks of a long copy. Run on a real X
// server (tests/e2e/qtest_on_x.sh): the X11 platform keeps such input aside in a way the
// offscreen one does not.

#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "ui/window.h"

class TestYield : public QObject {
    Q_OBJECT
private slots:
    void clickWhilePaintingReachesTheNextYield() {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the X11 platform");
        QPushButton button(QStringLiteral("中止"));
        button.setGeometry(100, 100, 120, 40);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        bool clicked = false;
        connect(&button, &QPushButton::clicked, this, [&clicked] { clicked = true; });
        // The pointer arrives first and that is handled, so that only the click is pending.
        const QPoint centre = button.mapToGlobal(button.rect().center());
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                                   {QStringLiteral("mousemove"), QString::number(centre.x()),
                                    QString::number(centre.y())}),
                 0);
        QTest::qWait(300);
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("click"), "1"}), 0);
        // The passes of a long copy, while the program reads the click.
        for (int i = 0; i < 6; ++i) {
            ui::paintEvents();
            QThread::msleep(50);
        }
        QVERIFY2(!clicked, "a painting pass handled input");
        ui::doEvents();
        QVERIFY2(clicked, "the yield after the painting did not hand over the click");
    }

    // Between quick files the window system is looked at once a millisecond while nothing
    // waits, at once again after a pass that handled something, and after a painting pass.
    void passesBetweenFilesComeOnceAMillisecondWhileNothingWaits() {
        for (int i = 0; i < 100 && ui::eventsDue(); ++i)
            ui::doEvents();
        QElapsedTimer since;
        since.start();
        const bool due = ui::eventsDue();
        if (since.nsecsElapsed() < 500000)
            QVERIFY2(!due, "due again at once after a pass that found nothing");
        QThread::usleep(1100);
        QVERIFY(ui::eventsDue());

        bool handled = false;
        QTimer::singleShot(0, this, [&handled] { handled = true; });
        ui::doEvents();
        QVERIFY(handled);
        QVERIFY2(ui::eventsDue(), "not due at once after a pass that handled something");

        for (int i = 0; i < 100 && ui::eventsDue(); ++i)
            ui::doEvents();
        ui::paintEvents();
        QVERIFY2(ui::eventsDue(), "not due at once after a painting pass");
    }
};

QTEST_MAIN(TestYield)
#include "tst_yield.moc"
