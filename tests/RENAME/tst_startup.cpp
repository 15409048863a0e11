// What the main window's load handler leaves behind, and the destination display.

#include <QtTest>

#include "COPYMODE/COPYMODE.h"
#include "RENAME/Form1.h"
#include "common/shared.h"

// Qt Test runs the slots in the order they are declared, and all of them share the one Form1 that
// ui::window() hands out, so loadHandlerLeavesTheStartState() has to stay ahead of the slot that
// changes RENAMEDIR.
class TestStartup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::initLook(); }

    void loadHandlerLeavesTheStartState() {
        // Planted before the window is first asked for here, so that the empty value found below
        // shows it was cleared on the way.
        RENAMEDIR = "/left/over";
        Form1 &form = ui::window<Form1>();
        QCOMPARE(form.Combo1->count(), 3);
        QCOMPARE(form.Combo1->itemText(0), QString("1"));
        QCOMPARE(form.Combo1->itemText(1), QString("01"));
        QCOMPARE(form.Combo1->itemText(2), QString("001"));
        QCOMPARE(form.Combo1->currentText(), QString("01"));
        QCOMPARE(RENAMEDIR, QString());
        QCOMPARE(form.Label8->text(), form.Dir1->path());
        QCOMPARE(form.Dir1->path(), fs::currentDir());
        QCOMPARE(form.File1->path(), form.Dir1->path());
        QCOMPARE(form.List3->count(), 0);
        QCOMPARE(CANCELFLAG, qint16(0));
        QCOMPARE(DOUMEIANSWER, qint16(0));
        QCOMPARE(KILLSOURCE, qint16(0));
        QWidget *copy = nullptr;
        // The copy window is looked up by object name, since asking ui::window<COPYMODE>() for it
        // could be what creates it.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == "COPYMODE")
                copy = w;
        QVERIFY(copy);
        QVERIFY(copy->isHidden());
    }

    void destinationDisplayShowsTheChosenDirectoryElseDir1() {
        Form1 &form = ui::window<Form1>();
        RENAMEDIR = "/somewhere/else";
        SHOWRENAMEDIR();
        QCOMPARE(form.Label8->text(), QString("/somewhere/else"));
        // A label narrower than its size hint would cut the path off.
        QVERIFY(form.Label8->width() >= form.Label8->sizeHint().width());
        RENAMEDIR = "";
        SHOWRENAMEDIR();
        QCOMPARE(form.Label8->text(), form.Dir1->path());
    }

    void shownAsLaidOut() {
        Form1 &form = ui::window<Form1>();
        form.showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Focus is read only once the window is exposed; before that there may be no focus widget.
        QCOMPARE(QApplication::focusWidget(), form.List3);
        QVERIFY(!ui::window<COPYMODE>().isVisible());
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
