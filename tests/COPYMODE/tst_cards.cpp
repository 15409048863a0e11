// Memory cards and Windows disks: FAT, exFAT and NTFS images through the kernel's drivers where
// the kernel has them, else through the FUSE ones (CardImage in support/mounts.h), beside a
// tmpfs as the computer's own disk. The rename run, copies and moves both ways with overwrites,
// and the delete dialog on them: names the card refuses, names that differ only in letter case,
// the permission bits the drivers make up and the times they keep.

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
#include "support/mounts.h"
#include "support/windows.h"
#include "ui/msgbox.h"

namespace {

void select(ui::FileList *list, const QStringList &wanted) {
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i)
        if (wanted.contains(list->name(i)))
            selectRow(list, i, true);
}

// Sorted as filesIn() sorts.
QStringList sorted(QStringList names) {
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

} // namespace

class TestCards : public QObject {
    Q_OBJECT
    Form1 *form = nullptr;
    QStringList shown;
    std::unique_ptr<QTemporaryDir> tmp;
    std::unique_ptr<Scratch> diskVolume, cardVolume;
    QString disk; // a folder on the computer's own disk
    QString card; // a folder on the card

    COPYMODE &copymode() { return ui::window<COPYMODE>(); }

    // The disk and a card of the kind, each with an empty folder; false when the card cannot be
    // mounted, with the reason.
    bool mountBoth(const QString &kind) {
        diskVolume = std::make_unique<Scratch>("tmpfs", tmp->filePath("disk"), 64);
        cardVolume = std::make_unique<Scratch>(kind, tmp->filePath(kind), 64);
        if (!diskVolume->ok() || !cardVolume->ok())
            return false;
        disk = tmp->filePath("disk/photos");
        card = tmp->filePath(kind + "/DCIM");
        return QDir().mkpath(disk) && QDir().mkpath(card);
    }
    const char *why() const { return !diskVolume->ok() ? diskVolume->why() : cardVolume->why(); }

    // The rename list of the main window on dir: these files, in this order.
    void list(const QString &dir, const QStringList &names, const QString &fixedText) {
        QCOMPARE(form->Dir1->setPath(dir), 0);
        form->Drive1->refresh();
        form->FILEITEM_Click(0);
        form->Text2->setText(fixedText);
        for (const QString &name : names) {
            select(form->File1, {name});
            form->Command1_Click();
        }
        QCOMPARE(form->List3->count(), names.size());
    }

    void files(const QString &dir, const QStringList &names) {
        for (const QString &name : names)
            write(dir + "/" + name, name.toUtf8());
    }

private slots:
    void initTestCase() {
        // What a copy from a card is to get: 0640, none of the modes the drivers make up.
        ::umask(027);
        ui::initLook();
        form = &ui::window<Form1>();
        form->showModeless();
        ui::setMsgBoxHook(
            [this](const QString &text, ui::MsgStyle, const QString &) { shown.append(text); });
    }

    void init() {
        shown.clear();
        RENAMEDIR = "";
        form->Check1->setChecked(true);
        form->Check2->setChecked(false);
        form->Combo1->setCurrentIndex(1);
        tmp = std::make_unique<QTemporaryDir>();
    }

    void cleanup() {
        if (copymode().isVisible())
            copymode().FILEITEM_Click(4);
        form->List3Rows->clear();
        // Out of the mounts before they go.
        QCOMPARE(form->Dir1->setPath(tmp->path()), 0);
        cardVolume.reset();
        diskVolume.reset();
        tmp.reset();
    }

    // A name the card would refuse, or alter so that the file gets another name than the one
    // shown, ends the run before any file is touched, whether the files go to the card or are
    // renamed on it; the computer's disk takes those characters. A name that would end in a dot
    // is refused on every volume.
    void namesTheVolumeRefuses_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("fixedText");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("onDisk"); // else the card's
        QTest::addColumn<bool>("toCard"); // else renamed where they are
        QTest::addColumn<bool>("refused");
        for (const char *kind : {"vfat", "exfat", "ntfs"}) {
            for (const char *fixed : {"TRIP:", "A<B", "A>B", "A|B", "A\"B"}) {
                QTest::addRow("%s, %s, to the card", kind, fixed)
                    << kind << fixed << "DSC0001.JPG" << true << true << true;
                QTest::addRow("%s, %s, on the card", kind, fixed)
                    << kind << fixed << "DSC0001.JPG" << false << false << true;
            }
            QTest::addRow("%s, an extension kept as MP., to the card", kind)
                << kind << "TRIP"
                << "PXL_20240501_093000123.MP.jpg" << true << true << true;
            QTest::addRow("%s, plain, to the card", kind) << kind << "TRIP"
                                                          << "DSC0001.JPG" << true << true << false;
        }
        QTest::newRow("disk, colon") << ""
                                     << "TRIP:"
                                     << "DSC0001.JPG" << true << false << false;
        QTest::newRow("disk, an extension kept as MP.")
            << ""
            << "TRIP"
            << "PXL_20240501_093000123.MP.jpg" << true << false << true;
    }
    void namesTheVolumeRefuses() {
        QFETCH(QString, kind);
        QFETCH(QString, fixedText);
        QFETCH(QString, file);
        QFETCH(bool, onDisk);
        QFETCH(bool, toCard);
        QFETCH(bool, refused);
        if (!mountBoth(kind.isEmpty() ? QStringLiteral("tmpfs") : kind))
            QSKIP(why());
        const QString from = onDisk ? disk : card;
        files(from, {file, "DSC0002.JPG"});
        list(from, {"DSC0002.JPG", file}, fixedText);
        if (toCard)
            RENAMEDIR = card;
        form->Command3_Click();
        const QString to = toCard ? card : from;
        const QString second = fixedText + "02" + (file.endsWith(".jpg") ? ".MP." : ".JPG");
        if (refused) {
            QCOMPARE(shown, QStringList{"不正なファイル名があります。\nリネームを中止します。"});
            QCOMPARE(filesIn(from), sorted({"DSC0002.JPG", file}));
            if (toCard)
                QCOMPARE(filesIn(card), QStringList());
        } else {
            QCOMPARE(shown, QStringList());
            QCOMPARE(filesIn(to), sorted({fixedText + "01.JPG", second}));
            QCOMPARE(read(to + "/" + second), file.toUtf8());
        }
    }

    // The drivers make up the permission bits of every file (0777 from ntfs-3g, world-writable
    // in the user's home): copies from the card get the user's defaults for a new file instead,
    // as cp gives them. Copies to the card get what the card makes up, and copies between the
    // disk's own folders keep their bits.
    void permissionBitsTheCardMakesUp_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("command");
        for (const char *kind : {"vfat", "exfat", "ntfs"})
            for (const char *command : {"copy", "move", "rename run", "rename run, keeping them"})
                QTest::addRow("%s, %s", kind, command) << kind << command;
    }
    void permissionBitsTheCardMakesUp() {
        QFETCH(QString, kind);
        QFETCH(QString, command);
        if (!mountBoth(kind))
            QSKIP(why());
        files(card, {"DSC0001.JPG"});
        files(disk, {"NOTES.TXT"});
        QVERIFY(::chmod(QFile::encodeName(disk + "/NOTES.TXT").constData(), 0604) == 0);
        const QString other = tmp->filePath("disk/other");
        QVERIFY(QDir().mkpath(other));

        // From the card to the disk.
        QString copied = disk + "/DSC0001.JPG";
        if (command.startsWith("rename run")) {
            list(card, {"DSC0001.JPG"}, "TRIP");
            form->Check2->setChecked(command.endsWith("keeping them"));
            RENAMEDIR = disk;
            form->Command3_Click();
            QCOMPARE(shown, QStringList());
            copied = disk + "/TRIP01.JPG";
            QCOMPARE(form->Dir1->setPath(disk), 0);
            menuItem(form->FILEITEM, 4)->trigger();
        } else {
            QCOMPARE(form->Dir1->setPath(card), 0);
            menuItem(form->FILEITEM, 4)->trigger();
            QCOMPARE(copymode().NDir->setPath(disk), 0);
            select(copymode().OFile, {"DSC0001.JPG"});
            if (command == "copy")
                copymode().COPYBT_Click();
            else
                copymode().IDOBT_Click();
            QCOMPARE(shown, QStringList{command == "copy" ? "コピーが終了しました。"
                                                          : "ファイルの移動が終了しました。"});
            shown.clear();
        }
        QCOMPARE(read(copied), QByteArray("DSC0001.JPG"));
        QCOMPARE(filesIn(card).size(), command == "copy" || command.endsWith("keeping them"));

        // From the disk to the card and to another folder of the disk.
        QCOMPARE(copymode().ODir->setPath(disk), 0);
        for (const QString &to : {card, other}) {
            QCOMPARE(copymode().NDir->setPath(to), 0);
            select(copymode().OFile, {"NOTES.TXT"});
            copymode().COPYBT_Click();
            QCOMPARE(copymode().ODir->setPath(disk), 0);
            QCOMPARE(read(to + "/NOTES.TXT"), QByteArray("NOTES.TXT"));
        }
        QCOMPARE(shown, QStringList(2, "コピーが終了しました。"));
        auto mode = [](const QString &path) {
            struct stat st;
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777
                                                                         : 01000000;
        };
        QCOMPARE(QString::number(mode(copied), 8), "640");
        QCOMPARE(QString::number(mode(other + "/NOTES.TXT"), 8), "604");
    }

    // Whether the card takes a name for another letter case of it (FAT and exFAT do).
    bool ignoresCase() const {
        write(card + "/case.tmp", "");
        const bool ignores = QFileInfo::exists(card + "/CASE.TMP");
        QFile::remove(card + "/case.tmp");
        return ignores;
    }

    // Hidden entries the runs left on the card, and none of their folders either.
    QStringList leftOn(const QString &dir) const {
        return QDir(dir)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
            .filter(QRegularExpression("^\\."));
    }

    // Two names that differ only in case, x.jpg and X.JPG, taken to the card: where it ignores
    // case the second row's destination is the copy just made, which is never replaced, whatever
    // was answered before; the row fails before anything of it is touched, and every original
    // whose content is not on the card stays.
    void namesThatDifferOnlyInCase_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("moves");
        QTest::addColumn<bool>("all"); // else "上書き"
        for (const char *kind : {"vfat", "exfat", "ntfs"})
            for (const bool moves : {false, true})
                for (const bool all : {false, true})
                    QTest::addRow("%s, %s, %s", kind, moves ? "move" : "copy",
                                  all ? "すべて上書き" : "上書き")
                        << kind << moves << all;
    }
    void namesThatDifferOnlyInCase() {
        QFETCH(QString, kind);
        QFETCH(bool, moves);
        QFETCH(bool, all);
        if (!mountBoth(kind))
            QSKIP(why());
        write(disk + "/A.JPG", "new A");
        write(disk + "/X.JPG", "UPPER X");
        write(disk + "/x.jpg", "lower x");
        write(card + "/A.JPG", "old A");
        const bool folds = ignoresCase();
        QCOMPARE(form->Dir1->setPath(disk), 0);
        menuItem(form->FILEITEM, 4)->trigger();
        QCOMPARE(copymode().NDir->setPath(card), 0);
        Answerer<DOUMEI> question("DOUMEI",
                                  {[all](DOUMEI &d) { click(all ? d.Command2 : d.Command1); }});
        select(copymode().OFile, {"A.JPG", "X.JPG", "x.jpg"});
        if (moves)
            copymode().IDOBT_Click();
        else
            copymode().COPYBT_Click();
        QCOMPARE(question.opened(), 1);
        const QString ended = moves ? "ファイルの移動" : "コピー";
        if (folds) {
            QCOMPARE(shown, QStringList{fs::errorText(fs::FileAlreadyExists) + "\n" + ended +
                                        "を中止します。"});
            QCOMPARE(filesIn(card), (QStringList{"A.JPG", "X.JPG"}));
            QCOMPARE(read(card + "/X.JPG"), QByteArray("UPPER X"));
            const QStringList left =
                moves ? QStringList{"x.jpg"} : QStringList{"A.JPG", "X.JPG", "x.jpg"};
            QCOMPARE(filesIn(disk), left);
            QCOMPARE(read(disk + "/x.jpg"), QByteArray("lower x"));
        } else {
            QCOMPARE(shown, QStringList{moves ? "ファイルの移動が終了しました。"
                                              : "コピーが終了しました。"});
            QCOMPARE(filesIn(card), (QStringList{"A.JPG", "X.JPG", "x.jpg"}));
            QCOMPARE(read(card + "/x.jpg"), QByteArray("lower x"));
        }
        QCOMPARE(read(card + "/A.JPG"), QByteArray("new A"));
        QCOMPARE(leftOn(card), QStringList());
        QCOMPARE(leftOn(disk), QStringList());
    }

    // A rename that changes only the letter case, on the card: where it ignores case the file
    // gets the new spelling (in two steps, through a hidden folder that goes again); a new name
    // that is another file still ends the run at its row.
    void caseOnlyRenames_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("another"); // the first new name is another file's, in its case
        for (const char *kind : {"vfat", "exfat", "ntfs"}) {
            QTest::addRow("%s, its own name", kind) << kind << false;
            QTest::addRow("%s, another file's name", kind) << kind << true;
        }
    }
    void caseOnlyRenames() {
        QFETCH(QString, kind);
        QFETCH(bool, another);
        if (!mountBoth(kind))
            QSKIP(why());
        const bool folds = ignoresCase();
        const QStringList names = another ? QStringList{"x.jpg", "dsc0001.jpg"}
                                          : QStringList{"dsc0001.jpg", "dsc0002.jpg"};
        files(card, names);
        form->Check1->setChecked(false);
        list(card, names, "DSC00.JPG");
        form->Command3_Click();
        if (another && folds) {
            QCOMPARE(shown, QStringList{fs::errorText(fs::FileAlreadyExists) +
                                        "\nリネームを中止します。"});
            QCOMPARE(filesIn(card), sorted(names));
        } else {
            QCOMPARE(shown, QStringList());
            QCOMPARE(filesIn(card), (QStringList{"DSC0001.JPG", "DSC0002.JPG"}));
            QCOMPARE(read(card + "/DSC0001.JPG"), names[0].toUtf8());
            QCOMPARE(read(card + "/DSC0002.JPG"), names[1].toUtf8());
        }
        QCOMPARE(leftOn(card), QStringList());
    }

    // Moves to the card and back keep the modification time within the card's steps (2 s on
    // FAT), and a move back is not taken for an original changed after its copy; the delete
    // dialog deletes on the card; no hidden temporary is left on either side.
    void timesKeptAndDeletesThere_data() {
        QTest::addColumn<QString>("kind");
        for (const char *kind : {"vfat", "exfat", "ntfs"})
            QTest::newRow(kind) << QString(kind);
    }
    void timesKeptAndDeletesThere() {
        QFETCH(QString, kind);
        if (!mountBoth(kind))
            QSKIP(why());
        files(disk, {"DSC0001.JPG", "DSC0002.JPG"});
        const QDateTime taken = QDateTime::fromSecsSinceEpoch(1714555801); // an odd second
        for (const char *name : {"DSC0001.JPG", "DSC0002.JPG"}) {
            QFile f(disk + "/" + QLatin1String(name));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(taken.addMSecs(123), QFileDevice::FileModificationTime));
        }
        auto mtime = [](const QString &path) {
            return QFileInfo(path).lastModified().toMSecsSinceEpoch();
        };
        QCOMPARE(form->Dir1->setPath(disk), 0);
        menuItem(form->FILEITEM, 4)->trigger();
        for (const QString &to : {card, disk}) {
            const QString from = to == card ? disk : card;
            QCOMPARE(copymode().ODir->setPath(from), 0);
            QCOMPARE(copymode().NDir->setPath(to), 0);
            select(copymode().OFile, {"DSC0001.JPG", "DSC0002.JPG"});
            copymode().IDOBT_Click();
            QCOMPARE(shown, QStringList{"ファイルの移動が終了しました。"});
            shown.clear();
            QCOMPARE(filesIn(from), QStringList());
            QCOMPARE(filesIn(to), (QStringList{"DSC0001.JPG", "DSC0002.JPG"}));
            QCOMPARE(read(to + "/DSC0002.JPG"), QByteArray("DSC0002.JPG"));
            const qint64 off = mtime(to + "/DSC0001.JPG") - taken.addMSecs(123).toMSecsSinceEpoch();
            QVERIFY2(off <= 0 && off > -2000, qPrintable(QString::number(off)));
        }

        // Back on the card, deleted there through the dialog.
        QCOMPARE(copymode().ODir->setPath(disk), 0);
        QCOMPARE(copymode().NDir->setPath(card), 0);
        select(copymode().OFile, {"DSC0001.JPG"});
        copymode().COPYBT_Click();
        shown.clear();
        QCOMPARE(copymode().ODir->setPath(card), 0);
        Answerer<KILLFILE> deletion("KILLFILE", {[](KILLFILE &k) { click(k.Command2); }});
        select(copymode().OFile, {"DSC0001.JPG"});
        copymode().KILLBT_Click();
        QCOMPARE(deletion.opened(), 1);
        QCOMPARE(shown, QStringList{"ファイルの削除が終了しました。"});
        QCOMPARE(filesIn(card), QStringList());
        QCOMPARE(leftOn(card), QStringList());
        QCOMPARE(leftOn(disk), QStringList());
    }
};

QTEST_MAIN(TestCards)
#include "tst_cards.moc"
