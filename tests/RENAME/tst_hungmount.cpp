// The program beside a mount that no longer answers: it opens and works on the local volumes,
// lists that mount's drive, and gives up choosing it after a while.

#include <QTemporaryDir>
#include <QtTest>

#include "COPYMODE/COPYMODE.h"
#include "RENAME/Form1.h"
#include "support/midrun.h"
#include "support/mounts.h"

namespace {
int rowOf(const ui::DriveList *drives, const QString &root) {
    for (int row = 0; row < drives->count(); ++row) {
        if (drives->itemText(row) == fs::displayName(root))
            return row;
    }
    return -1;
}
bool lists(const ui::DriveList *drives, const QString &root) {
    return rowOf(drives, root) >= 0;
}
} // namespace

class TestHungMount : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ui::initLook(); }

    void mainWindowOpens() {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QString mount = tmp.path() + QStringLiteral("/hung");
        HungFuseMount hung(tmp.path() + QStringLiteral("/backing"), mount);
        MOUNT_OR_SKIP(hung);
        Form1 &form = ui::window<Form1>();
        form.showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY2(!hung.wokenByWatchdog(), "the main window waited for the hung mount");
        QCOMPARE(form.Dir1->path(), fs::currentDir());
        QCOMPARE(form.File1->path(), form.Dir1->path());
        QCOMPARE(form.Drive1->drive(), fs::volumeOf(fs::currentDir()).root);
        QVERIFY(lists(form.Drive1, mount));
        COPYMODE &copy = ui::window<COPYMODE>();
        QVERIFY(lists(copy.ODrive, mount));
        QVERIFY(lists(copy.NDrive, mount));
        QVERIFY(!hung.wokenByWatchdog());

        // Choosing its drive waits for it a while, then tells that the drive cannot be reached;
        // the lists stay on the local directory.
        const QString before = form.Dir1->path();
        const int row = rowOf(form.Drive1, mount);
        MessageBoxes boxes;
        form.Drive1->setCurrentIndex(row);
        emit form.Drive1->activated(row);
        QVERIFY2(!hung.wokenByWatchdog(), "choosing the hung drive froze the window");
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].text, fs::errorText(fs::DeviceIO));
        QCOMPARE(form.Dir1->path(), before);
        QCOMPARE(form.File1->path(), before);
        QCOMPARE(form.Drive1->drive(), fs::volumeOf(before).root);
    }
};

QTEST_MAIN(TestHungMount)
#include "tst_hungmount.moc"
