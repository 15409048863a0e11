// A folder that others may write to (mode 1777, as /tmp): another user puts the listed
// directory aside and a link to the user's own files in its place between the listing and the
// button. Delete, copy with "すべて上書き", move and the rename run end with 76 and touch
// nothing; a directory the user listed through a link of their own is worked in as before.

#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

#include "COPYMODE/COPYMODE.h"
#include "DOUMEI/DOUMEI.h"
#include "KILLFILE/KILLFILE.h"
#include "RENAME/Form1.h"
#include "common/shared.h"
#include "support/files.h"
#include "support/lists.h"
#include "support/menus.h"
#include "support/otheruser.h"
#include "support/windows.h"
#include "ui/msgbox.h"

namespace {
void select(ui::FileList *list, const QString &name) {
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i)
        if (list->name(i) == name)
            selectRow(list, i, true);
}
} // namespace

class TestSharedFolder : public QObject {
    Q_OBJECT
    Form1 *form = nullptr;
    QStringList shown;
    std::unique_ptr<OtherUser> other;
    std::unique_ptr<QTemporaryDir> tmp;
    QString home;   // the user's own files, which the link leads to
    QString shared; // everyone's folder
    QString drop;   // the other user's directory in it
    QString mine;   // the user's own working directory

    COPYMODE &copymode() { return ui::window<COPYMODE>(); }

    // What the other user does: the listed directory aside, and a link to target in its place.
    void swapFor(const QString &target) {
        QVERIFY(other->run(shared, "mv drop drop.old; ln -s \"$1\" drop", {target}));
        QVERIFY(QFileInfo(drop).isSymLink());
    }

    void openCopymode(const QString &source, const QString &destination) {
        QCOMPARE(form->Dir1->setPath(source), 0);
        menuItem(form->FILEITEM, 4)->trigger();
        QVERIFY(copymode().isVisible());
        QCOMPARE(copymode().NDir->setPath(destination), 0);
    }

private slots:
    void initTestCase() {
        other = std::make_unique<OtherUser>();
        if (!other->ok())
            QSKIP(other->why());
        ui::initLook();
        form = &ui::window<Form1>();
        form->showModeless();
        ui::setMsgBoxHook(
            [this](const QString &text, ui::MsgStyle, const QString &) { shown.append(text); });
    }

    void init() {
        shown.clear();
        RENAMEDIR = "";
        tmp = std::make_unique<QTemporaryDir>();
        home = tmp->filePath("home");
        shared = tmp->filePath("shared");
        drop = shared + "/drop";
        mine = tmp->filePath("mine");
        QVERIFY(QDir().mkpath(home + "/docs"));
        QVERIFY(QDir().mkpath(shared));
        QVERIFY(QDir().mkpath(mine));
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
        write(home + "/notes.txt", "my notes");
        write(home + "/A.TXT", "my A");
        write(home + "/docs/C.TXT", "my C");
        write(mine + "/A.TXT", "new A");
        QVERIFY(other->run(shared, "mkdir -m 777 drop; echo their notes > drop/notes.txt; "
                                   "echo their A > drop/A.TXT; echo their C > drop/C.TXT"));
    }

    void cleanup() {
        if (copymode().isVisible())
            copymode().FILEITEM_Click(4);
        form->List3Rows->clear();
        tmp.reset();
    }

    void aSwappedDirectoryIsNotTouched_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("swapped"); // else listed through a link of the user's own
        for (const char *command :
             {"delete in the file operations window", "delete in the main window",
              "copy, すべて上書き", "move", "rename run to a typed destination"}) {
            QTest::addRow("%s, swapped", command) << command << true;
            QTest::addRow("%s, through the user's link", command) << command << false;
        }
    }
    void aSwappedDirectoryIsNotTouched() {
        QFETCH(QString, command);
        QFETCH(bool, swapped);
        // Unswapped, the user reaches the other user's directory through a link of their own.
        const QString listed = swapped ? drop : tmp->filePath("their drop");
        if (!swapped)
            QVERIFY(QFile::link(drop, listed));
        // The moves take C.TXT; the link leads to the folder of the user's own C.TXT.
        const bool takesC = command == "move" || command.startsWith("rename");
        const QString target = takesC ? home + "/docs" : home;
        Answerer<KILLFILE> deletion("KILLFILE", {[&](KILLFILE &k) {
                                        if (swapped)
                                            swapFor(target);
                                        click(k.Command2);
                                    }});
        Answerer<DOUMEI> question("DOUMEI", {[](DOUMEI &d) { click(d.Command2); }});
        QString expected;

        if (command.startsWith("delete in the file operations window")) {
            openCopymode(listed, mine);
            select(copymode().OFile, "notes.txt");
            copymode().KILLBT_Click();
        } else if (command.startsWith("delete in the main window")) {
            QCOMPARE(form->Dir1->setPath(listed), 0);
            select(form->File1, "notes.txt");
            menuItem(form->FILEITEM, 3)->trigger();
        }
        if (command.startsWith("delete")) {
            QCOMPARE(deletion.opened(), 1);
            expected = swapped ? "エラーが発生しました。\n" + listed + "/notes.txt  " +
                                     fs::errorText(fs::PathNotFound)
                               : "ファイルの削除が終了しました。";
        } else if (command == "copy, すべて上書き") {
            openCopymode(mine, listed);
            select(copymode().OFile, "A.TXT");
            if (swapped)
                swapFor(target);
            copymode().COPYBT_Click();
            QCOMPARE(question.opened(), swapped ? 0 : 1);
            expected = swapped ? fs::errorText(fs::PathNotFound) + "\nコピーを中止します。"
                               : "コピーが終了しました。";
        } else if (command == "move") {
            openCopymode(listed, mine);
            select(copymode().OFile, "C.TXT");
            if (swapped)
                swapFor(target);
            copymode().IDOBT_Click();
            expected = swapped ? fs::errorText(fs::PathNotFound) + "\nファイルの移動を中止します。"
                               : "ファイルの移動が終了しました。";
        } else {
            QCOMPARE(form->Dir1->setPath(listed), 0);
            form->Text2->setText("N");
            form->Check1->setChecked(true);
            form->Check2->setChecked(false);
            select(form->File1, "C.TXT");
            form->Command1_Click();
            QCOMPARE(form->List3->count(), 1);
            RENAMEDIR = mine;
            if (swapped)
                swapFor(target);
            form->Command3_Click();
            if (swapped)
                expected = fs::errorText(fs::PathNotFound) + "\nリネームを中止します。";
        }
        QCOMPARE(shown, expected.isEmpty() ? QStringList{} : QStringList{expected});

        // The user's own files are as they were, whatever happened.
        QCOMPARE(filesIn(home), (QStringList{"A.TXT", "notes.txt"}));
        QCOMPARE(read(home + "/notes.txt"), QByteArray("my notes"));
        QCOMPARE(read(home + "/A.TXT"), QByteArray("my A"));
        QCOMPARE(filesIn(home + "/docs"), QStringList{"C.TXT"});
        QCOMPARE(read(home + "/docs/C.TXT"), QByteArray("my C"));
        const QString theirs = swapped ? shared + "/drop.old" : drop;
        const QStringList all{"A.TXT", "C.TXT", "notes.txt"};
        if (swapped) {
            QCOMPARE(filesIn(theirs), all);
            QCOMPARE(read(theirs + "/A.TXT"), QByteArray("their A\n"));
            QCOMPARE(filesIn(mine), QStringList{"A.TXT"});
            QCOMPARE(read(mine + "/A.TXT"), QByteArray("new A"));
            // A path that was not found leaves the file operations window on both directories.
            if (copymode().isVisible() && !command.startsWith("delete")) {
                QCOMPARE(copymode().ODir->path(), command == "move" ? drop : mine);
                QCOMPARE(copymode().NDir->path(), command == "move" ? mine : drop);
            }
            return;
        }
        if (command.startsWith("delete")) {
            QCOMPARE(filesIn(theirs), (QStringList{"A.TXT", "C.TXT"}));
        } else if (command.startsWith("copy")) {
            QCOMPARE(read(theirs + "/A.TXT"), QByteArray("new A"));
        } else {
            QCOMPARE(filesIn(theirs), (QStringList{"A.TXT", "notes.txt"}));
            QCOMPARE(filesIn(mine).size(), 2);
        }
    }
};

QTEST_MAIN(TestSharedFolder)
#include "tst_sharedfolder.moc"
