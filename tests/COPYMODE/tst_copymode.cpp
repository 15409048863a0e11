// The file operations window on real files: opening and leaving it, its lists, copy and move
// with the same-name question, stop, failures, and delete through the confirmation dialog.

#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

#include "COPYMODE/COPYMODE.h"
#include "DOUMEI/DOUMEI.h"
#include "KILLFILE/KILLFILE.h"
#include "NOWDOING/NOWDOING.h"
#include "RENAME/Form1.h"
#include "common/shared.h"
#include "support/files.h"
#include "support/tmpfs.h"
#include "support/windows.h"
#include "ui/msgbox.h"

namespace {
struct Shown {
    QString text;
    ui::MsgStyle style;
    QString title;
    bool progressShown;
};

QStringList names(const ui::FileList *list) {
    QStringList n;
    for (int i = 0; i < list->count(); ++i)
        n << list->name(i);
    return n;
}
} // namespace

class TestCopymode : public QObject {
    Q_OBJECT
    Form1 *form = nullptr;
    QList<Shown> shown;
    std::unique_ptr<QTemporaryDir> tmp;
    QString src, dst;

    COPYMODE &copymode() { return ui::window<COPYMODE>(); }

    // The main window on src, then its file operations command; the destination side opened
    // on dir.
    void open(const QString &destination = {}) {
        QCOMPARE(form->Dir1->setPath(src), 0);
        form->FILEITEM->item(4)->trigger();
        QVERIFY(copymode().isVisible());
        if (!destination.isEmpty())
            QCOMPARE(copymode().NDir->setPath(destination), 0);
    }

    void select(const QStringList &wanted) {
        ui::FileList *list = copymode().OFile;
        list->clearSelection();
        for (int i = 0; i < list->count(); ++i)
            if (wanted.contains(list->name(i)))
                list->setSelected(i, true);
    }

    void recordMessages() {
        ui::setMsgBoxHook([this](const QString &text, ui::MsgStyle style, const QString &title) {
            shown.append({text, style, title, visibleWindow("NOWDOING") != nullptr});
        });
    }

    void files(const QString &dir, const QStringList &names) {
        for (const QString &name : names)
            write(dir + "/" + name, name.toUtf8());
    }

private slots:
    void initTestCase() {
        ui::initLook();
        form = &ui::window<Form1>();
        form->showModeless();
        recordMessages();
    }

    void init() {
        shown.clear();
        tmp = std::make_unique<QTemporaryDir>();
        src = tmp->filePath("src");
        dst = tmp->filePath("dst");
        QDir().mkpath(src);
        QDir().mkpath(dst);
    }

    void cleanup() {
        if (copymode().isVisible())
            copymode().FILEITEM_Click(4);
        QVERIFY(form->isVisible());
    }

    void openingStartsBothSidesOnTheMainWindowsDirectory() {
        files(src, {"A.TXT", "B.TXT"});
        QDir(src).mkpath("sub");
        open();
        QVERIFY(form->isHidden());
        QCOMPARE(copymode().ODir->path(), src);
        QCOMPARE(copymode().NDir->path(), src);
        QCOMPARE(copymode().NDIRLABEL->caption(), src);
        QCOMPARE(names(copymode().OFile), (QStringList{"A.TXT", "B.TXT"}));

        // Opening a directory on either side moves what follows it; returning and opening
        // again starts from the main window's directory once more.
        QCOMPARE(copymode().ODir->setPath(src + "/sub"), 0);
        QCOMPARE(copymode().OFile->count(), 0);
        QCOMPARE(copymode().NDir->setPath(dst), 0);
        QCOMPARE(copymode().NDIRLABEL->caption(), dst);
        copymode().RCMAIN1->setFocus();
        QTest::mousePress(copymode().RCMAIN1, Qt::LeftButton);
        QTest::mouseRelease(copymode().RCMAIN1, Qt::LeftButton);
        QVERIFY(form->isVisible());
        QVERIFY(copymode().isHidden());
        open();
        QCOMPARE(copymode().ODir->path(), src);
        QCOMPARE(copymode().NDIRLABEL->caption(), src);
    }

    void closingDestroysItAndTheNextOpeningCreatesItAnew() {
        open(dst);
        QPointer<COPYMODE> first = &copymode();
        first->close();
        QVERIFY(form->isVisible());
        QVERIFY(first.isNull() || first->isUnloaded());
        open();
        QVERIFY(&copymode() != first.data());
        QCOMPARE(copymode().NDIRLABEL->caption(), src);
    }

    void copyAndMoveTakeTheSelectionOnly_data() {
        QTest::addColumn<int>("menuIndex");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("leftInSource");
        QTest::newRow("copy") << 0 << "コピーが終了しました。"
                              << "FILEのコピー" << QStringList{"A.TXT", "B.TXT", "C.TXT"};
        QTest::newRow("move") << 1 << "ファイルの移動が終了しました。"
                              << "FILEの移動" << QStringList{"B.TXT"};
    }
    void copyAndMoveTakeTheSelectionOnly() {
        QFETCH(int, menuIndex);
        QFETCH(QString, message);
        QFETCH(QString, title);
        QFETCH(QStringList, leftInSource);
        files(src, {"A.TXT", "B.TXT", "C.TXT"});
        write(dst + "/B.TXT", "kept"); // clashes, but is not selected
        open(dst);
        select({"A.TXT", "C.TXT"});
        copymode().FILEITEM->item(menuIndex)->trigger();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, message);
        QCOMPARE(shown[0].style, ui::MsgStyle::OkOnly);
        QCOMPARE(shown[0].title, title);
        QVERIFY(shown[0].progressShown);
        QCOMPARE(fs::listFiles(src), leftInSource);
        QCOMPARE(fs::listFiles(dst), (QStringList{"A.TXT", "B.TXT", "C.TXT"}));
        QCOMPARE(read(dst + "/B.TXT"), QByteArray("kept"));
        QCOMPARE(read(dst + "/C.TXT"), QByteArray("C.TXT"));
        // The source side now shows the destination with the new files.
        QCOMPARE(copymode().ODir->path(), dst);
        QCOMPARE(names(copymode().OFile), (QStringList{"A.TXT", "B.TXT", "C.TXT"}));
        QVERIFY(!visibleWindow("NOWDOING"));
        QVERIFY(!copymode().isDisabled());
    }

    void theSameDirectoryIsRefused_data() {
        QTest::addColumn<bool>("throughLink");
        QTest::addColumn<int>("menuIndex");
        QTest::addColumn<QString>("message");
        QTest::newRow("copy, same path")
            << false << 0 << "同じディレクトリーにコピーしようとしています。";
        QTest::newRow("move, through a link")
            << true << 1 << "同じディレクトリーに移動しようとしています。";
    }
    void theSameDirectoryIsRefused() {
        QFETCH(bool, throughLink);
        QFETCH(int, menuIndex);
        QFETCH(QString, message);
        files(src, {"A.TXT"});
        QVERIFY(QFile::link(src, tmp->filePath("link")));
        open(throughLink ? tmp->filePath("link") : QString());
        select({"A.TXT"});
        copymode().FILEITEM->item(menuIndex)->trigger();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, message);
        QCOMPARE(shown[0].style, ui::MsgStyle::OkExclamation);
        QCOMPARE(shown[0].title, QString("警告"));
        QVERIFY(!shown[0].progressShown);
        QCOMPARE(fs::listFiles(src), QStringList{"A.TXT"});
    }

    void overwriteAllAsksOnceAndTheNextRunAsksAgain() {
        files(src, {"A", "B", "C"});
        write(dst + "/B", "old B");
        write(dst + "/C", "old C");
        open(dst);
        QString asked;
        {
            Answerer<DOUMEI> answers("DOUMEI", {[&](DOUMEI &d) {
                                         asked = d.Label->caption();
                                         click(d.Command2);
                                     }});
            select({"A", "B", "C"});
            copymode().COPYBT_Click();
            QCOMPARE(answers.opened(), 1);
        }
        QCOMPARE(asked, dst + "/B");
        QCOMPARE(read(dst + "/B"), QByteArray("B"));
        QCOMPARE(read(dst + "/C"), QByteArray("C"));
        QCOMPARE(shown.last().text, QString("コピーが終了しました。"));
        QCOMPARE(DOUMEIANSWER, qint16(0));

        // Back on the source and the same run again: the first clash is asked, and "中止"
        // leaves the rest untouched.
        write(dst + "/A", "old A");
        write(dst + "/B", "old B");
        QCOMPARE(copymode().ODir->setPath(src), 0);
        shown.clear();
        Answerer<DOUMEI> answers("DOUMEI", {[](DOUMEI &d) { click(d.Command3); }});
        select({"A", "B"});
        copymode().COPYBT_Click();
        QCOMPARE(answers.opened(), 1);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QString("コピーを中止しました。"));
        QCOMPARE(shown[0].title, QString("警告"));
        QCOMPARE(read(dst + "/A"), QByteArray("old A"));
        QCOMPARE(read(dst + "/B"), QByteArray("old B"));
    }

    void overwriteThisOneAsksAtTheNextClash() {
        files(src, {"A", "B"});
        write(dst + "/A", "old A");
        write(dst + "/B", "old B");
        open(dst);
        Answerer<DOUMEI> answers(
            "DOUMEI", {[](DOUMEI &d) { click(d.Command1); }, [](DOUMEI &d) { click(d.Command1); }});
        select({"A", "B"});
        copymode().IDOBT_Click();
        QCOMPARE(answers.opened(), 2);
        QCOMPARE(read(dst + "/A"), QByteArray("A"));
        QCOMPARE(read(dst + "/B"), QByteArray("B"));
        QCOMPARE(fs::listFiles(src), QStringList());
        QCOMPARE(shown.last().text, QString("ファイルの移動が終了しました。"));
    }

    void stopDuringTheFirstOfThreeFiles() {
        files(src, {"A", "B", "C"});
        open(dst);
        select({"A", "B", "C"});
        QString inHand;
        auto restore = qScopeGuard([this] { recordMessages(); });
        ui::setMsgBoxHook([&](const QString &text, ui::MsgStyle style, const QString &title) {
            auto *now = visibleWindow<NOWDOING>("NOWDOING");
            inHand = now ? now->Label1->caption() : QString();
            shown.append({text, style, title, now != nullptr});
        });
        QTimer press;
        connect(&press, &QTimer::timeout, this, [&] {
            auto *now = visibleWindow<NOWDOING>("NOWDOING");
            if (now && now->Label1->caption() == src + "/A")
                click(now->Command1);
        });
        press.start(0);
        copymode().COPYBT_Click();
        press.stop();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QString("コピーを中止しました。"));
        QCOMPARE(shown[0].style, ui::MsgStyle::OkExclamation);
        QCOMPARE(shown[0].title, QString("INFOMATION"));
        QCOMPARE(inHand, src + "/B");
        QCOMPARE(fs::listFiles(dst), QStringList{"A"});
        QCOMPARE(CANCELFLAG, qint16(0));
    }

    void nothingSelectedIsSaidWhileTheProgressWindowIsOpen() {
        files(src, {"A"});
        open(dst);
        select({});
        copymode().COPYBT_Click();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QString("ファイルを選択して下さい｡"));
        QCOMPARE(shown[0].style, ui::MsgStyle::OkOnly);
        QCOMPARE(shown[0].title, QString("FILEのコピー／移動"));
        QVERIFY(shown[0].progressShown);
        QCOMPARE(copymode().ODir->path(), dst);
    }

    // A destination that cannot be written (75) or is gone (76) keeps both sides.
    void unreachableDestinationKeepsBothSides_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<int>("code");
        QTest::newRow("a read-only volume") << true << 75;
        QTest::newRow("a removed directory") << false << 76;
    }
    void unreachableDestinationKeepsBothSides() {
        QFETCH(bool, readOnly);
        QFETCH(int, code);
        files(src, {"A", "B"});
        std::optional<Mount> mount;
        if (readOnly) {
            mount.emplace(dst, "size=1m");
            MOUNT_OR_SKIP(*mount);
        }
        open(dst);
        if (readOnly)
            QVERIFY(mount->remountReadOnly());
        else
            QVERIFY(QDir(dst).removeRecursively());
        select({"A", "B"});
        copymode().IDOBT_Click();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, fs::errorText(code) + "\nファイルの移動を中止します。");
        QCOMPARE(shown[0].title, QString("警告"));
        QCOMPARE(copymode().ODir->path(), src);
        QCOMPARE(copymode().NDIRLABEL->caption(), dst);
        QCOMPARE(fs::listFiles(src), (QStringList{"A", "B"}));
        QCOMPARE(DOUMEIANSWER, qint16(0));
    }

    void unreadableDriveIsReportedAndTheDestinationKept() {
        QTemporaryDir other;
        std::optional<Mount> mount(std::in_place, other.path(), "size=1m");
        MOUNT_OR_SKIP(*mount);
        open(dst);
        ui::DriveList *drive = copymode().NDrive;
        drive->refresh();
        mount.reset();
        QDir().rmdir(other.path());
        int gone = drive->findText(other.path(), Qt::MatchStartsWith);
        QVERIFY(gone >= 0);
        drive->setCurrentIndex(gone);
        emit drive->activated(gone);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, fs::errorText(76));
        QCOMPARE(shown[0].title, QString("TAMUNE"));
        QCOMPARE(copymode().NDir->path(), dst);
        QCOMPARE(copymode().NDIRLABEL->caption(), dst);
        QCOMPARE(drive->drive(), fs::volumeOf(dst).root);
    }

    void oneShotHelp() {
        open();
        copymode().menucHELP->trigger();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text,
                 QString("左側でファイルを選択  右側でコピー先ディレクトリを選択して下さい。"));
        QCOMPARE(shown[0].title, QString("一発ヘルプ"));
    }

    // The delete dialog lists the caller's selection by full path and re-reads the lists.
    void deleteFromEitherWindow_data() {
        QTest::addColumn<bool>("fromCopymode");
        QTest::addColumn<bool>("confirm");
        QTest::newRow("file operations window, すべて削除") << true << true;
        QTest::newRow("file operations window, キャンセル") << true << false;
        QTest::newRow("main window, すべて削除") << false << true;
    }
    void deleteFromEitherWindow() {
        QFETCH(bool, fromCopymode);
        QFETCH(bool, confirm);
        files(src, {"A", "B", "C"});
        open(src);
        QStringList listed;
        Answerer<KILLFILE> answers("KILLFILE", {[&](KILLFILE &k) {
                                       for (int i = 0; i < k.List1->count(); ++i)
                                           listed << k.List1->text(i);
                                       click(confirm ? k.Command2 : k.Command1);
                                   }});
        // A file that appears behind the lists' back shows only in the lists re-read.
        write(src + "/NEW", "");
        if (fromCopymode) {
            select({"A", "C"});
            copymode().KILLBT_Click();
        } else {
            copymode().FILEITEM_Click(4);
            QCOMPARE(form->File1->setPath(src), 0);
            for (int i = 0; i < form->File1->count(); ++i)
                form->File1->setSelected(i, form->File1->name(i) != "B");
            write(src + "/NEWER", "");
            form->FILEITEM->item(3)->trigger();
        }
        QCOMPARE(answers.opened(), 1);
        QStringList expected = fromCopymode ? QStringList{src + "/A", src + "/C"}
                                            : QStringList{src + "/A", src + "/C", src + "/NEW"};
        QCOMPARE(listed, expected);
        QCOMPARE(KILLSOURCE, qint16(3));
        if (confirm) {
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].text, QString("ファイルの削除が終了しました。"));
            QCOMPARE(shown[0].title, QString("ファイル削除"));
        } else {
            QVERIFY(shown.isEmpty());
        }
        QStringList left = fs::listFiles(src);
        QCOMPARE(left.contains("A"), !confirm);
        QVERIFY(left.contains("B"));
        QCOMPARE(names(form->File1), left);
        QCOMPARE(names(copymode().OFile).contains("NEW"), fromCopymode);
    }

    void aFileThatCannotBeDeletedIsNamedAndTheOthersGo() {
        files(src, {"A", "B", "C"});
        QVERIFY(::chmod(QFile::encodeName(src + "/B").constData(), 0444) == 0);
        open(src);
        Answerer<KILLFILE> answers("KILLFILE", {[](KILLFILE &k) { click(k.Command2); }});
        select({"A", "B", "C"});
        copymode().KILLBT_Click();
        QCOMPARE(fs::listFiles(src), QStringList{"B"});
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, "エラーが発生しました。\n" + src + "/B  " + fs::errorText(75));
        QCOMPARE(shown[0].style, ui::MsgStyle::OkExclamation);
        QCOMPARE(shown[0].title, QString("警告"));
        QCOMPARE(names(copymode().OFile), QStringList{"B"});
    }

    void hintsNameThePictureButtons_data() {
        QTest::addColumn<bool>("inCopymode");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("hint");
        QTest::newRow("RCMAIN1") << true << "RCMAIN1"
                                 << "メイン画面へ戻る";
        QTest::newRow("RCCOPY1") << true << "RCCOPY1"
                                 << "ファイル の コピー";
        QTest::newRow("RCIDO1, a blank at the end") << true << "RCIDO1"
                                                    << "ファイル の 移動 ";
        QTest::newRow("RCKILL1") << true << "RCKILL1"
                                 << "ファイル の 削除";
        QTest::newRow("RCHELP1") << true << "RCHELP1"
                                 << "一発ヘルプ";
        QTest::newRow("RFILE1") << false << "RFILE1"
                                << "ファイル の コピー／移動";
        QTest::newRow("RKILL1") << false << "RKILL1"
                                << "ファイル削除";
    }
    void hintsNameThePictureButtons() {
        QFETCH(bool, inCopymode);
        QFETCH(QString, picture);
        QFETCH(QString, hint);
        if (inCopymode)
            open();
        ui::Window &w = inCopymode ? static_cast<ui::Window &>(copymode()) : *form;
        ui::Label *line = w.findChild<ui::Label *>(inCopymode ? "UNDERBARCOPY" : "UNDERBAR");
        auto *strip = w.findChild<ui::ToolbarStrip *>("Picture1");
        auto *button = w.findChild<ui::Picture *>(picture);
        QTest::mouseMove(w.windowHandle(), button->mapTo(&w, button->rect().center()));
        QCOMPARE(line->caption(), hint);
        QPoint bare(button->geometry().right() + 3, 3);
        QVERIFY(!strip->childAt(bare));
        QTest::mouseMove(w.windowHandle(), strip->mapTo(&w, bare));
        QCOMPARE(line->caption(), QString());
    }

    // Delete restores its picture only after the dialog has closed.
    void deletePictureStaysPressedWhileTheDialogIsOpen() {
        files(src, {"A"});
        open(src);
        select({"A"});
        bool pressedMeanwhile = false;
        Answerer<KILLFILE> answers("KILLFILE", {[&](KILLFILE &k) {
                                       pressedMeanwhile = copymode().RCKILL2->isVisible() &&
                                                          copymode().RCKILL1->isHidden();
                                       click(k.Command1);
                                   }});
        QWindow *win = copymode().windowHandle();
        QPoint at = copymode().RCKILL1->mapTo(&copymode(), copymode().RCKILL1->rect().center());
        QTest::mousePress(win, Qt::LeftButton, {}, at);
        QTest::mouseRelease(win, Qt::LeftButton, {}, at + QPoint(200, 150)); // dragged off
        QCOMPARE(answers.opened(), 1);
        QVERIFY(pressedMeanwhile);
        QVERIFY(copymode().RCKILL1->isVisible());
        QVERIFY(copymode().RCKILL2->isHidden());
    }

    void deleteWithNothingSelected() {
        open();
        select({});
        KILLSOURCE = 0;
        copymode().KILLBT_Click();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QString("ファイルを選択して下さい｡"));
        QCOMPARE(shown[0].title, QString("FILE削除"));
        QCOMPARE(KILLSOURCE, qint16(1));
        QVERIFY(!visibleWindow("KILLFILE"));
    }
};

QTEST_MAIN(TestCopymode)
#include "tst_copymode.moc"
