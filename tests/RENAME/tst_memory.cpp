// The commands whose memory grows with the files the user picks, on 100,000 files in a process
// that has little memory left: each ends with its message and the lists stay as they were (a
// keystroke in the fixed part needs no memory for the rows, and shows them with the new names),
// the program goes on, and no file is touched. The file operations window is reached from the
// main window, as a user reaches it.

#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "COPYMODE/COPYMODE.h"
#include "RENAME/Form1.h"
#include "common/shared.h"
#include "support/lists.h"
#include "support/lowmemory.h"
#include "support/tmpfs.h"
#include "ui/msgbox.h"

namespace {
// Changing this number means changing the row titles, the expected last row in
// commandEndsWithItsMessage and the inode limit of the mount as well.
constexpr int Many = 100000;
// Twice what a command needs besides its rows (under 1 MiB: its windows, its message), less
// than the least its rows need (2.4 MB, taking one of 100,000 rows off).
constexpr qint64 Headroom = 2 << 20;

// Each value picks two branches in commandEndsWithItsMessage: one that prepares the lists with
// full memory, and one that runs the command under the limit.
enum class Command { Add, Remove, Rebuild, Run, Copy, Move, Delete, OpenDirectory };

// Flattens the list into one string, so that a single comparison before and after a command shows
// a row that was changed, lost, added or moved.
QString rowsOf(const RenameList *list) {
    QString all;
    for (int i = 0; i < list->count(); ++i)
        all += list->text(i) + QLatin1Char('/') + list->name(i) + QLatin1Char('\n');
    return all;
}

QStringList namesOf(const ui::FileList *list) {
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->name(i);
    return names;
}

// The point is in viewport coordinates, so the click has to be sent to view->viewport() and not to
// the view itself.
QPoint rowCentre(QAbstractItemView *view, int row) {
    return view->visualRect(view->model()->index(row, 0)).center();
}
} // namespace

class TestMemory : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    // Made only in initTestCase, once the path is known. It is declared after tmp, so it is
    // destroyed first, while the directory holding the mount point still exists.
    std::unique_ptr<Mount> mount;
    QString root, files, destination;
    QStringList created;
    Form1 *form = nullptr;
    QStringList messages;

    // The files of the tmpfs as they are now, each directory on its own.
    QVariantMap tree() const {
        // The test compares these maps whole. A move that got as far as one file would change both
        // "files" and "destination".
        return {{"root", fs::listFiles(root, true)},
                {"files", fs::listFiles(files, true)},
                {"destination", fs::listFiles(destination, true)}};
    }

private slots:
    void initTestCase() {
#ifdef MIRUFON_ADDRESS_SANITIZER
        // A skip in initTestCase skips the whole test class, not just this function.
        QSKIP("AddressSanitizer's shadow memory does not fit under an address-space limit");
#endif
        root = tmp.filePath("volume");
        // The limit of 200k is 204,800 inodes. The 100,000 files, ROOT.TXT and three directories
        // take 100,004, and a full copy would bring that to 200,004, so no command runs out of
        // inodes before it runs out of memory.
        mount = std::make_unique<Mount>(root, "size=64m,nr_inodes=200k");
        MOUNT_OR_SKIP(*mount);
        files = root + "/files";
        destination = root + "/to";
        QVERIFY(::mkdir(fs::encodeName(files).constData(), 0755) == 0);
        QVERIFY(::mkdir(fs::encodeName(destination).constData(), 0755) == 0);
        for (int i = 1; i <= Many; ++i) {
            // Padding to six digits gives P000001.JPG for 1 and P100000.JPG for 100,000. All names
            // have the same length, and their alphabetical order is their numerical order.
            const QByteArray path = fs::encodeName(files) + QByteArray("/P") +
                                    QByteArray::number(i).rightJustified(6, '0') + ".JPG";
            // O_EXCL makes an existing name an error, so each turn of the loop adds exactly one
            // new file.
            const int fd = ::open(path.constData(), O_CREAT | O_EXCL | O_WRONLY, 0644);
            QVERIFY2(fd >= 0, path.constData());
            ::close(fd);
        }
        // A failed open passes -1 to close, which then fails too, so this one check covers both
        // calls.
        QVERIFY(::close(::open(fs::encodeName(root + "/ROOT.TXT").constData(), O_CREAT | O_WRONLY,
                               0644)) == 0);
        created = fs::listFiles(files);
        QCOMPARE(created.size(), Many);

        ui::initLook();
        form = &ui::window<Form1>();
        form->showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // Records title, mark and text as one string. The mark appears only for the exclamation
        // style, which is why the expected texts beginning with 警告 carry "[!]" and those beginning
        // with TAMUNE do not.
        ui::setMsgBoxHook([this](const QString &text, ui::MsgStyle style, const QString &title) {
            messages << title + (style == ui::MsgStyle::OkExclamation ? " [!] " : " ") + text;
        });
    }

    void commandEndsWithItsMessage_data() {
        QTest::addColumn<Command>("command");
        QTest::addColumn<QStringList>("expected");
        const QString out = "メモリが不足しています。";
        QTest::newRow("＞ with 100,000 files selected")
            << Command::Add << QStringList{"警告 [!] " + out + "\nファイルの追加を中止します。"};
        QTest::newRow("＜ on one of 100,000 rows")
            << Command::Remove << QStringList{"警告 [!] " + out + "\n行の取消を中止します。"};
        // The rows are made when shown: a keystroke needs no memory for them.
        QTest::newRow("a keystroke in the fixed part, 100,000 rows, needs none")
            << Command::Rebuild << QStringList{};
        QTest::newRow("the rename run (GO!) with 100,000 rows")
            << Command::Run << QStringList{"警告 [!] " + out + "\nリネームを中止します。"};
        QTest::newRow("copy of 100,000 files")
            << Command::Copy << QStringList{"警告 [!] " + out + "\nコピーを中止します。"};
        QTest::newRow("move of 100,000 files")
            << Command::Move << QStringList{"警告 [!] " + out + "\nファイルの移動を中止します。"};
        // The dialog's end reads the file list again, which may find no memory either.
        QTest::newRow("delete of 100,000 files")
            << Command::Delete << QStringList{"警告 [!] " + out + "\nファイルの削除を中止します。"};
        QTest::newRow("a directory of 100,000 files opened")
            << Command::OpenDirectory << QStringList{"TAMUNE " + out};
    }
    void commandEndsWithItsMessage() {
        QFETCH(Command, command);
        QFETCH(QStringList, expected);
        const QVariantMap before = tree();

        // The command runs in a child process, so a crash there becomes a result to check here.
        // The lambda returns a map, and QVERIFY returns without a value, so findings are collected
        // in the map and checked afterwards.
        const ChildEnd end = inChild([&] {
            // Fetched before the limit is set, so that making this window does not use up the
            // headroom.
            COPYMODE &copymode = ui::window<COPYMODE>();
            QVariantMap seen;
            // Everything but the command itself, with all the memory it needs.
            bool prepared =
                form->Dir1->setPath(command == Command::OpenDirectory ? root : files) == 0;
            // The key typed later turns this "N" into "Nx", which the expected last row of the
            // rebuild case relies on.
            form->Text2->setText("N");
            switch (command) {
            case Command::Add:
                // Two rows go into List3 first, so the check that it stayed as it was compares
                // real content and not an empty list.
                selectRow(form->File1, 0, true);
                selectRow(form->File1, 1, true);
                form->Command1_Click();
                form->File1->selectAll();
                break;
            case Command::Remove:
            case Command::Rebuild:
            case Command::Run:
                form->File1->selectAll();
                form->Command1_Click();
                selectRow(form->List3, 1, true);
                break;
            case Command::Copy:
            case Command::Move:
                form->FILEITEM_Click(Form1::FileOperationsItem);
                // The && keeps an earlier failure of Dir1->setPath, which a plain assignment would
                // overwrite.
                prepared = prepared && copymode.NDir->setPath(destination) == 0;
                copymode.OFile->selectAll();
                break;
            case Command::Delete:
                form->File1->selectAll();
                break;
            case Command::OpenDirectory:
                break;
            }
            // These copies are taken after the preparation and before the limit, so they hold the
            // state the command must leave behind and cost it no memory.
            const QString list3 = rowsOf(form->List3Rows);
            const QStringList file1 = namesOf(form->File1);
            const QString dir1 = form->Dir1->path();
            const QStringList ofile = namesOf(copymode.OFile);
            // Drops whatever the preparation reported. The reserve then allocates the array for
            // four entries now, so that recording a message under the limit does not have to grow
            // it.
            messages.clear();
            messages.reserve(4);

            // From here to releaseAddressSpace() only the command should run, because anything
            // else would draw on the same 2,097,152 bytes.
            holdAddressSpace(Headroom);
            switch (command) {
            case Command::Add:
                QTest::mouseClick(form->Command1, Qt::LeftButton);
                break;
            case Command::Remove:
                QTest::mouseClick(form->Command2, Qt::LeftButton);
                break;
            case Command::Rebuild:
                QTest::keyClick(form->Text2, Qt::Key_X);
                break;
            case Command::Run:
                form->Command3_Click();
                break;
            case Command::Copy:
                QTest::mouseClick(copymode.COPYBT, Qt::LeftButton);
                break;
            case Command::Move:
                QTest::mouseClick(copymode.IDOBT, Qt::LeftButton);
                break;
            case Command::Delete:
                form->FILEITEM_Click(Form1::DeleteItem);
                break;
            case Command::OpenDirectory: {
                int row = 0;
                while (row < form->Dir1->count() && form->Dir1->entryPath(row) != files)
                    ++row;
                QTest::mouseDClick(form->Dir1->viewport(), Qt::LeftButton, {},
                                   rowCentre(form->Dir1, row));
                break;
            }
            }
            // Comes before the report is built. After the rebuild, a row's text has 29 characters
            // of two bytes, so rowsOf would need 5.8 MB for 100,000 rows, far more than Headroom.
            releaseAddressSpace();

            seen["prepared"] = prepared;
            seen["messages"] = messages;
            seen["List3 as it was"] = rowsOf(form->List3Rows) == list3;
            seen["List3 rows"] = form->List3->count();
            // In the cases that put nothing into List3 the count is 0, and count - 1 would ask for
            // row -1.
            if (form->List3->count() > 0)
                seen["List3 last row"] = form->List3Rows->text(form->List3->count() - 1);
            seen["File1 as it was"] = namesOf(form->File1) == file1;
            seen["Dir1 as it was"] = form->Dir1->path() == dir1;
            seen["File1 where Dir1 is"] = form->File1->path() == form->Dir1->path();
            seen["OFile as it was"] = namesOf(copymode.OFile) == ofile;
            seen["windows enabled"] = !form->isDisabled() && !copymode.isDisabled();
            seen["a window left modal"] = QApplication::activeModalWidget() != nullptr;
            return seen;
        });

        QVERIFY2(end.exited, qPrintable(QString("the program ended by signal %1").arg(end.status)));
        QCOMPARE(end.status, 0);
        const QVariantMap &seen = end.report;
        // An exception that leaves the command would end the real program.
        QCOMPARE(seen.value("escaped").toString(), QString());
        // If the preparation failed, unchanged lists would prove nothing about the command.
        QVERIFY(seen["prepared"].toBool());
        QStringList shown = seen["messages"].toStringList();
        // A delete may report twice. The second message is checked and taken off here, so the
        // comparison below sees one message either way.
        if (command == Command::Delete && shown.size() == 2)
            QCOMPARE(shown.takeLast(), QString("TAMUNE メモリが不足しています。"));
        QCOMPARE(shown, expected);
        // The keystroke is the one command that must change List3. The leading P gives way to "Nx"
        // and the digits stay, so P100000.JPG becomes Nx100000.JPG.
        if (command == Command::Rebuild) {
            QCOMPARE(seen["List3 rows"].toInt(), Many);
            QCOMPARE(seen["List3 last row"].toString(), "P100000.JPG     >Nx100000.JPG");
        } else
            QVERIFY(seen["List3 as it was"].toBool());
        QVERIFY(seen["File1 as it was"].toBool());
        QVERIFY(seen["Dir1 as it was"].toBool());
        QVERIFY(seen["File1 where Dir1 is"].toBool());
        QVERIFY(seen["OFile as it was"].toBool());
        QVERIFY(seen["windows enabled"].toBool());
        QVERIFY(!seen["a window left modal"].toBool());
        QCOMPARE(tree(), before);
        // The variable before is read anew for each data row, while created dates from
        // initTestCase, so this also catches damage left by an earlier row.
        QCOMPARE(fs::listFiles(files), created);
    }
};

QTEST_MAIN(TestMemory)
#include "tst_memory.moc"
