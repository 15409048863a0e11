// The destination dialog, opened modally from the main window and answered through the
// window system.

#include <QTemporaryDir>
#include <QtTest>

#include "DIRSET/DIRSET.h"
#include "RENAME/Form1.h"
#include "common/shared.h"
#include "support/windows.h"

class TestDirset : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    Form1 *form = nullptr;
    QString textWhenOpened;

    // Opens the dialog the way the user does and runs answer inside it.
    void withDialog(const std::function<void(DIRSET &)> &answer, bool byButton = false) {
        textWhenOpened.clear();
        Answerer<DIRSET> answers("DIRSET", {[this, answer](DIRSET &dialog) {
                                     textWhenOpened = dialog.Text1->text();
                                     answer(dialog);
                                 }});
        if (byButton)
            click(form->Command4);
        else
            form->FILEITEM->item(1)->trigger();
        QCOMPARE(answers.opened(), 1);
        QVERIFY(!visibleWindow("DIRSET"));
    }

private slots:
    void initTestCase() {
        ui::initLook();
        QDir(tmp.path()).mkpath("a");
        QDir(tmp.path()).mkpath("b");
        form = &ui::window<Form1>();
        form->showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }

    void init() {
        RENAMEDIR = "";
        QCOMPARE(form->Dir1->setPath(tmp.filePath("a")), 0);
    }

    void okAtOnceStoresTheCurrentDirectory() {
        withDialog([](DIRSET &d) { click(d.Command1); });
        QCOMPARE(textWhenOpened, tmp.filePath("a"));
        QCOMPARE(RENAMEDIR, tmp.filePath("a"));
        QCOMPARE(form->Dir1->setPath(tmp.filePath("b")), 0);
        QCOMPARE(form->Label8->caption(), tmp.filePath("a"));
    }

    void backToTheDefault_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("the 元FILEと同一DIR button") << 0;
        QTest::newRow("the special text typed") << 1;
        QTest::newRow("an empty text") << 2;
    }
    void backToTheDefault() {
        QFETCH(int, how);
        RENAMEDIR = tmp.filePath("b");
        SHOWRENAMEDIR();
        withDialog([how](DIRSET &d) {
            if (how == 0)
                click(d.Command3);
            else
                d.Text1->setText(how == 1 ? "元FILEと同一のディレクトリ" : "");
            if (how == 0)
                QCOMPARE(d.Text1->text(), QString("元FILEと同一のディレクトリ"));
            click(d.Command1);
        });
        QCOMPARE(textWhenOpened, tmp.filePath("b"));
        QCOMPARE(RENAMEDIR, QString());
        QCOMPARE(form->Label8->caption(), tmp.filePath("a"));
        QCOMPARE(form->Dir1->setPath(tmp.filePath("b")), 0);
        QCOMPARE(form->Label8->caption(), tmp.filePath("b"));
    }

    void typedTextIsStoredAsItStands() {
        withDialog(
            [](DIRSET &d) {
                d.Text1->setText("relative/ dir");
                click(d.Command1);
            },
            true);
        QCOMPARE(RENAMEDIR, QString("relative/ dir"));
        QCOMPARE(form->Label8->caption(), QString("relative/ dir"));
    }

    void browsingReplacesTheTextAndCancelChangesNothing() {
        RENAMEDIR = "/kept";
        SHOWRENAMEDIR();
        QString browsed, listed;
        withDialog([&](DIRSET &d) {
            d.Text1->setText("typed");
            QCOMPARE(d.Dir1->setPath(tmp.filePath("b")), 0);
            browsed = d.Text1->text();
            listed = d.File1->path();
            click(d.Command2);
        });
        QCOMPARE(browsed, tmp.filePath("b"));
        QCOMPARE(listed, tmp.filePath("b"));
        QCOMPARE(RENAMEDIR, QString("/kept"));
        QCOMPARE(form->Label8->caption(), QString("/kept"));
    }

    void closeBoxCancels() {
        withDialog([](DIRSET &d) {
            d.Text1->setText("/elsewhere");
            d.close();
        });
        QCOMPARE(RENAMEDIR, QString());
    }

    void fileListShowsButTakesNeitherFocusNorMouse() {
        QFile(tmp.filePath("a/shown.txt")).open(QIODevice::WriteOnly);
        int listed = -1;
        bool selected = true, focused = true;
        withDialog([&](DIRSET &d) {
            QCOMPARE(d.Dir1->setPath(tmp.filePath("a")), 0);
            listed = d.File1->count();
            QRect row = d.File1->visualRect(d.File1->model()->index(0, 0));
            QPoint at = d.File1->viewport()->mapTo(&d, row.center());
            QTest::mouseClick(d.windowHandle(), Qt::LeftButton, {}, at);
            selected = d.File1->selected(0);
            focused = QApplication::focusWidget() == d.File1;
            click(d.Command2);
        });
        QCOMPARE(listed, 1);
        QVERIFY(!selected);
        QVERIFY(!focused);
    }
};

QTEST_MAIN(TestDirset)
#include "tst_dirset.moc"
