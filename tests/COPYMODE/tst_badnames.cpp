// Hostile names in the file operations window: each one copied, moved and deleted byte for
// byte, links as sources and as destinations, and a canary tree beside that nothing touches.
// A copy reads through a link to a file; a dangling link is no file to copy; a move takes a
// link along as a link, dangling or not; deleting a link
// deletes the link, never what it points to; a link in the way at the destination is replaced
// only when the user agrees, and never written through.

#include <QTemporaryDir>
#include <QtTest>

#include "COPYMODE/COPYMODE.h"
#include "DOUMEI/DOUMEI.h"
#include "KILLFILE/KILLFILE.h"
#include "NOWDOING/NOWDOING.h"
#include "RENAME/Form1.h"
#include "common/shared.h"
#include "support/badnames.h"
#include "support/lists.h"
#include "support/menus.h"
#include "support/windows.h"
#include "ui/msgbox.h"

namespace {
// One message box as the hook saw it. The tests want exactly one per command, so a command that
// ends silently or reports twice fails.
struct Shown {
    QString text;
    QString title;
};

// Travels through the data tables as an int column. The enumerators are unscoped, so the fetched
// int compares with them directly.
enum Operation { Copy, Move, DeleteHere, DeleteFromMainWindow };
} // namespace

// Lets addColumn and QFETCH carry a bad::Name in a QVariant; the macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(bad::Name)

class TestBadNames : public QObject {
    Q_OBJECT
    Form1 *form = nullptr;
    QList<Shown> shown;
    std::unique_ptr<QTemporaryDir> tmp;
    // Kept as bytes, since a name such as "\xff" is not valid UTF-8. They go to the system calls
    // unchanged and through path() only where a window takes them.
    QByteArray root, src, dst;

    // Asked for at each use, never stored: once the window has been unloaded, window<T>() makes a
    // new instance and an old reference would be stale.
    COPYMODE &copymode() { return ui::window<COPYMODE>(); }
    static QString path(const QByteArray &bytes) { return fs::decodeName(bytes); }

    // Matches on the encoded bytes, not on the text the list shows, so two names that look alike
    // cannot be confused. A name missing from the list fails the test, but QVERIFY2 returns only
    // from this helper and the caller goes on to its next line.
    static void select(ui::FileList *list, const QByteArray &name) {
        list->clearSelection();
        for (int i = 0; i < list->count(); ++i)
            if (fs::encodeName(list->name(i)) == name)
                selectRow(list, i, true);
        QVERIFY2(!list->selectedRows().isEmpty(), name.toPercentEncoding().constData());
    }

    // The main window on src, then the file operations window with dst as its destination.
    void open() {
        // The main window has to be on src before the menu item is triggered: no test sets the
        // source directory of the file operations window, which takes it from here.
        QCOMPARE(form->Dir1->setPath(path(src)), 0);
        menuItem(form->FILEITEM, Form1::FileOperationsItem)->trigger();
        QVERIFY(copymode().isVisible());
        QCOMPARE(copymode().NDir->setPath(path(dst)), 0);
    }

private slots:
    void initTestCase() {
        ui::initLook();
        form = &ui::window<Form1>();
        form->showModeless();
        // Collects each message for the test to compare after the command has returned.
        ui::setMsgBoxHook([this](const QString &text, ui::MsgStyle, const QString &title) {
            shown.append({text, title});
        });
    }

    void init() {
        shown.clear();
        tmp = std::make_unique<QTemporaryDir>();
        // The three paths are set anew for each row, because hostileDirectories() appends its name
        // to src and dst.
        root = QFile::encodeName(tmp->path());
        src = root + "/src";
        dst = root + "/dst";
        QVERIFY(::mkdir(src.constData(), 0755) == 0);
        QVERIFY(::mkdir(dst.constData(), 0755) == 0);
        bad::makeCanary(root);
    }

    void cleanup() {
        // Item 4 closes the file operations window. copymode() would create a hidden one if none
        // existed, which does no harm here.
        if (copymode().isVisible())
            copymode().FILEITEM_Click(4);
        // The main window leaves the tree before the tree is removed.
        QCOMPARE(form->Dir1->setPath(QDir::tempPath()), 0);
        // Looks for the trace that a name such as "$(touch pwned)" would leave if a shell ever ran
        // it. It has to come before removeTree(), which would take the trace away.
        QCOMPARE(bad::pwned(tmp->path()), QStringList{});
        bad::removeTree(root);
    }

    void eachName_data() {
        QTest::addColumn<bad::Name>("name");
        QTest::addColumn<int>("operation");
        const std::pair<Operation, const char *> operations[] = {
            {Copy, "copy"},
            {Move, "move"},
            {DeleteHere, "delete"},
            {DeleteFromMainWindow, "delete from the main window"}};
        for (const bad::Name &name : bad::names(false))
            for (const auto &[operation, text] : operations)
                QTest::addRow("%s, %s", name.row, text) << name << int(operation);
    }
    void eachName() {
        QFETCH(bad::Name, name);
        QFETCH(int, operation);
        bad::make(src, name);
        // Bystanders, one on each side. They stay in the expected trees throughout, so a command
        // that takes more than the selected name is noticed.
        bad::makeFile(src + "/other.txt", "other");
        bad::makeFile(dst + "/kept.txt", "kept");
        const bad::Tree canary = bad::snapshot(root + "/canary");
        open();
        QStringList listed;
        // Set up before the command, as the dialog opens and is answered while trigger() is still
        // running. The rows are read before the click, because the list belongs to a window that
        // the click closes.
        Answerer<KILLFILE> confirm("KILLFILE", {[&](KILLFILE &k) {
                                       for (int i = 0; i < k.List1->count(); ++i)
                                           listed << k.List1->text(i);
                                       click(k.Command2);
                                   }});

        switch (operation) {
        case Copy:
        case Move:
            select(copymode().OFile, name.bytes);
            // Items of the file operations menu by index: 0 copies, 1 moves, 2 deletes.
            menuItem(copymode().FILEITEM, operation == Copy ? 0 : 1)->trigger();
            break;
        case DeleteHere:
            select(copymode().OFile, name.bytes);
            menuItem(copymode().FILEITEM, 2)->trigger();
            break;
        case DeleteFromMainWindow:
            // The same deletion through the other route: the file operations window is closed and
            // the name picked in the main window's own list.
            copymode().FILEITEM_Click(4);
            select(form->File1, name.bytes);
            menuItem(form->FILEITEM, Form1::DeleteItem)->trigger();
            break;
        }

        // Both trees start as they were before the command, and each branch below changes only
        // what its operation should. A copy of a dangling link changes neither.
        bad::Tree inSrc{{"other.txt", bad::file("other")}, {name.bytes, bad::original(name)}};
        bad::Tree inDst{{"kept.txt", bad::file("kept")}};
        QCOMPARE(shown.size(), 1);
        if (operation == DeleteHere || operation == DeleteFromMainWindow) {
            QCOMPARE(confirm.opened(), 1);
            // The dialog lists the one selected file under its full path in display form, so
            // control characters appear as name.shown gives them and not raw.
            QCOMPARE(listed, QStringList{fs::displayPath(path(src)) + "/" + name.shown});
            QCOMPARE(shown[0].text, QString("ファイルの削除が終了しました。"));
            inSrc.erase(name.bytes);
        } else if (name.kind == bad::Dangling && operation == Copy) {
            QCOMPARE(shown[0].text, fs::errorText(fs::FileNotFound) +
                                        (operation == Copy ? "\nコピーを中止します。"
                                                           : "\nファイルの移動を中止します。"));
        } else {
            // A plain file holds its own name as content and a link's target holds "target", so
            // the content tells which file arrived. For a link to a file, a copy must leave a
            // regular file with "target", while a move must leave the link itself.
            QCOMPARE(shown[0].text, operation == Copy ? "コピーが終了しました。"
                                                      : "ファイルの移動が終了しました。");
            // A move takes a link along as a link; a copy reads through it.
            inDst[name.bytes] = operation == Move && name.kind != bad::File
                                    ? bad::original(name)
                                    : bad::file(name.kind == bad::File ? name.bytes : "target");
            if (operation == Move)
                inSrc.erase(name.bytes);
        }
        // Whole directories are compared, so a leftover temporary file or a second, altered name
        // fails as surely as a missing file.
        COMPARE_TREE(bad::holding(src), inSrc);
        COMPARE_TREE(bad::holding(dst), inDst);
        COMPARE_TREE(bad::snapshot(root + "/canary"), canary);
    }

    // Directories of hostile names on either side, each with a decoy of the name it would
    // have with its blanks or control characters lost: the files go exactly where the lists
    // say, and the progress window and the delete dialog show the paths decoded.
    void hostileDirectories_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("decoy");
        QTest::addColumn<int>("operation");
        // An empty decoy means that none is made: those names have no blank or control character
        // at risk of being lost.
        const std::pair<QByteArray, QByteArray> names[] = {
            {"new\nline", "newline"},         {"trail ", "trail"}, {" lead", "lead"},
            {"\x83\x65\x83\x58\x83\x67", ""}, {"\xff", ""},        {"-rf", ""},
            {"$(touch pwned)", ""},           {"日本語", ""}};
        const std::pair<Operation, const char *> operations[] = {
            {Copy, "copy"}, {Move, "move"}, {DeleteHere, "delete"}};
        // Percent-encoded so that the row names stay printable: "new\nline" gives "new%0Aline,
        // copy", while the characters passed to the call stay as they are.
        for (const auto &[name, decoy] : names)
            for (const auto &[operation, text] : operations)
                QTest::addRow("%s, %s", name.toPercentEncoding(" $()-").constData(), text)
                    << name << decoy << int(operation);
    }
    void hostileDirectories() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, decoy);
        QFETCH(int, operation);
        // Both sides named alike: the source below src, the destination below dst.
        src += '/' + name;
        dst += '/' + name;
        QVERIFY(::mkdir(src.constData(), 0755) == 0);
        QVERIFY(::mkdir(dst.constData(), 0755) == 0);
        // Built from root, since src and dst already end in the hostile name. For "trail " the
        // decoy is root/src/trail, right beside "root/src/trail ".
        if (!decoy.isEmpty()) {
            QVERIFY(::mkdir((root + "/src/" + decoy).constData(), 0755) == 0);
            QVERIFY(::mkdir((root + "/dst/" + decoy).constData(), 0755) == 0);
        }
        bad::makeFile(src + "/a.txt", "a");
        const bad::Tree canary = bad::snapshot(root + "/canary");
        open();
        // The caption must keep the path without loss, so that encoding it gives back the exact
        // bytes; text() is the readable form on screen.
        QCOMPARE(fs::encodeName(copymode().NDIRLABEL->caption()), dst);
        QCOMPARE(copymode().NDIRLABEL->text(), fs::displayPath(path(dst)));
        QStringList listed, progress;
        Answerer<KILLFILE> confirm("KILLFILE", {[&](KILLFILE &k) {
                                       listed << k.List1->text(0);
                                       click(k.Command2);
                                   }});
        // With an interval of 0 the timer fires whenever the running command lets events through,
        // which is the only time the progress window can be seen.
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (auto *now = qobject_cast<NOWDOING *>(visibleWindow("NOWDOING")))
                if (progress.isEmpty() && !now->Label1->caption().isEmpty())
                    progress << now->Label1->text() << now->Label2->text();
        });
        watch.start(0);
        select(copymode().OFile, "a.txt");
        menuItem(copymode().FILEITEM, operation == DeleteHere ? 2
                                      : operation == Move     ? 1
                                                              : 0)
            ->trigger();
        watch.stop();

        QCOMPARE(shown.size(), 1);
        // The destination starts empty here, with no bystander, so the moved or copied file must
        // be the only entry.
        bad::Tree inSrc{{"a.txt", bad::file("a")}}, inDst;
        if (operation == DeleteHere) {
            QCOMPARE(listed, QStringList{fs::displayPath(path(src + "/a.txt"))});
            inSrc.clear();
        } else {
            QCOMPARE(shown[0].text, operation == Copy ? "コピーが終了しました。"
                                                      : "ファイルの移動が終了しました。");
            QCOMPARE(progress, (QStringList{fs::displayPath(path(src + "/a.txt")),
                                            fs::displayPath(path(dst + "/a.txt"))}));
            // Copied before the source is cleared, as the file must arrive unchanged in either
            // case.
            inDst = inSrc;
            if (operation == Move)
                inSrc.clear();
        }
        COMPARE_TREE(bad::holding(src), inSrc);
        COMPARE_TREE(bad::holding(dst), inDst);
        // The decoys must still be empty: a file in one would mean that the path lost its blank or
        // control character on the way.
        if (!decoy.isEmpty()) {
            COMPARE_TREE(bad::holding(root + "/src/" + decoy), bad::Tree{});
            COMPARE_TREE(bad::holding(root + "/dst/" + decoy), bad::Tree{});
        }
        COMPARE_TREE(bad::snapshot(root + "/canary"), canary);
    }

    // A link to a directory is no file of either list, so no command can take it.
    void aLinkToADirectoryIsNoFileToTake() {
        bad::make(src, {"", "linkdir", bad::LinkToDir, {}});
        open();
        QCOMPARE(copymode().OFile->count(), 0);
        // With nothing to select, the copy command only asks for a file to be chosen and leaves
        // the destination empty.
        menuItem(copymode().FILEITEM, 0)->trigger();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QString("ファイルを選択して下さい｡"));
        COMPARE_TREE(bad::holding(dst), bad::Tree{});
    }

    // A link already at the destination under the file's name.
    void aLinkInTheWay_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("move");
        QTest::addColumn<bool>("overwrite"); // the answer to the same-name question
        for (const bool move : {false, true}) {
            const char *op = move ? "move" : "copy";
            QTest::addRow("%s over a link to a file, 上書き", op)
                << int(bad::LinkToFile) << move << true;
            QTest::addRow("%s over a link to a file, 中止", op)
                << int(bad::LinkToFile) << move << false;
            QTest::addRow("%s over a dangling link, 上書き", op)
                << int(bad::Dangling) << move << true;
            QTest::addRow("%s over a dangling link, 中止", op)
                << int(bad::Dangling) << move << false;
            // One answer is enough here, as the question is never asked for a link to a directory.
            QTest::addRow("%s over a link to a directory", op)
                << int(bad::LinkToDir) << move << true;
        }
    }
    void aLinkInTheWay() {
        QFETCH(int, kind);
        QFETCH(bool, move);
        QFETCH(bool, overwrite);
        bad::makeFile(src + "/a.txt", "a");
        const bad::Name inTheWay{"", "a.txt", bad::Kind(kind), {}};
        bad::make(dst, inTheWay);
        const bad::Tree canary = bad::snapshot(root + "/canary");
        open();
        QString asked;
        // Command1 overwrites and Command3 stops the run. The caption is noted first, to check
        // which path the question named.
        Answerer<DOUMEI> answer("DOUMEI", {[&](DOUMEI &d) {
                                    asked = d.Label->caption();
                                    click(overwrite ? d.Command1 : d.Command3);
                                }});
        select(copymode().OFile, "a.txt");
        menuItem(copymode().FILEITEM, move ? 1 : 0)->trigger();

        bad::Tree inSrc{{"a.txt", bad::file("a")}};
        // The link itself is the starting expectation, and it stays in every case but an agreed
        // overwrite.
        bad::Tree inDst{{"a.txt", bad::link(bad::Kind(kind))}};
        QCOMPARE(shown.size(), 1);
        if (kind == bad::LinkToDir) {
            // Not a file of the same name, so not asked; the copy refuses to replace it.
            QCOMPARE(answer.opened(), 0);
            QCOMPARE(shown[0].text,
                     fs::errorText(fs::FileAlreadyExists) +
                         (move ? "\nファイルの移動を中止します。" : "\nコピーを中止します。"));
        } else {
            // A dangling link counts as a file in the way too, although a check that followed it
            // would find nothing there.
            QCOMPARE(answer.opened(), 1);
            QCOMPARE(asked, path(dst) + "/a.txt");
            if (overwrite) {
                QCOMPARE(shown[0].text,
                         move ? "ファイルの移動が終了しました。" : "コピーが終了しました。");
                // A regular file must now stand in the link's place; writing through the link
                // would have left a link here.
                inDst["a.txt"] = bad::file("a");
                if (move)
                    inSrc.clear();
            } else {
                // A stop chosen by the user has its own wording, "中止しました", unlike the "中止します" that
                // follows an error text. Neither tree changes.
                QCOMPARE(shown[0].text,
                         move ? "ファイルの移動を中止しました。" : "コピーを中止しました。");
            }
        }
        COMPARE_TREE(bad::holding(src), inSrc);
        COMPARE_TREE(bad::holding(dst), inDst);
        COMPARE_TREE(bad::snapshot(root + "/canary"), canary);
    }
};

QTEST_MAIN(TestBadNames)
#include "tst_badnames.moc"
