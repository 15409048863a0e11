// Hostile names and texts in the main window: every name is listed, shown and renamed byte for
// byte through the window's own controls, a fixed part of the new names never puts a file
// outside its directory, and a canary tree beside the files is never touched.

#include <QTemporaryDir>
#include <QtTest>
#include <optional>

#include "RENAME/Form1.h"
#include "common/names.h"
#include "common/renamerows.h"
#include "common/shared.h"
#include "support/badnames.h"
#include "support/lists.h"
#include "support/tmpfs.h"
#include "support/windows.h"
#include "ui/msgbox.h"

namespace {
struct Shown {
    QString text;
    QString title;
};

enum Mode { InPlace, IntoAnotherDirectory, CopiedBeside, MovedToAnotherVolume };

const QString Abandoned = QStringLiteral("\nリネームを中止します。");
} // namespace

Q_DECLARE_METATYPE(bad::Name)

class TestBadInput : public QObject {
    Q_OBJECT
    Form1 *form = nullptr;
    QList<Shown> shown;
    std::unique_ptr<QTemporaryDir> tmp;
    QByteArray root, src;

    QString path(const QByteArray &bytes) const { return fs::decodeName(bytes); }

    int rowOf(const QByteArray &name) const {
        for (int i = 0; i < form->File1->count(); ++i)
            if (fs::encodeName(form->File1->name(i)) == name)
                return i;
        return -1;
    }

    // The main window on src, the named files selected in File1 and added with "＞".
    void addToList(const QList<QByteArray> &names) {
        QCOMPARE(form->Dir1->setPath(path(src)), 0);
        form->File1->clearSelection();
        for (const QByteArray &name : names) {
            const int i = rowOf(name);
            QVERIFY2(i >= 0, name.toPercentEncoding().constData());
            selectRow(form->File1, i, true);
        }
        click(form->Command1);
        QCOMPARE(form->List3->count(), names.size());
    }

    // The run, as the user starts it: the picture button pressed and released.
    void runByPictureButton() {
        QWindow *win = form->windowHandle();
        const QPoint at = form->RGO1->mapTo(form, form->RGO1->rect().center());
        QTest::mousePress(win, Qt::LeftButton, {}, at);
        QTest::mouseRelease(win, Qt::LeftButton, {}, at);
        QVERIFY(!form->isDisabled());
    }

private slots:
    void initTestCase() {
        ui::initLook();
        form = &ui::window<Form1>();
        form->showModeless();
        ui::setMsgBoxHook([this](const QString &text, ui::MsgStyle, const QString &title) {
            shown.append({text, title});
        });
    }

    void init() {
        shown.clear();
        RENAMEDIR = "";
        form->Check1->setChecked(true);
        form->Check2->setChecked(false);
        form->Combo1->setCurrentIndex(1);
        form->Text2->setText("N");
        tmp = std::make_unique<QTemporaryDir>();
        root = QFile::encodeName(tmp->path());
        src = root + "/src";
        QVERIFY(::mkdir(src.constData(), 0755) == 0);
        bad::makeCanary(root);
    }

    void cleanup() {
        QCOMPARE(form->Dir1->setPath(QDir::tempPath()), 0);
        QCOMPARE(bad::pwned(tmp->path()), QStringList{});
        bad::removeTree(root);
    }

    // Each name is listed by its bytes and shown decoded, in File1 and in its rename row; a
    // link to a directory is a directory, not a file.
    void listedAndShown_data() {
        QTest::addColumn<bad::Name>("name");
        for (const bad::Name &name : bad::names())
            QTest::newRow(name.row) << name;
    }
    void listedAndShown() {
        QFETCH(bad::Name, name);
        bad::make(src, name);
        bad::makeFile(src + "/other.txt", "other");
        QCOMPARE(form->Dir1->setPath(path(src)), 0);
        const int i = rowOf(name.bytes);
        if (name.kind == bad::LinkToDir) {
            QCOMPARE(i, -1);
            QCOMPARE(form->File1->count(), 1);
            QStringList dirs;
            for (int d = 0; d < form->Dir1->count(); ++d)
                dirs << form->Dir1->entryPath(d);
            QVERIFY(dirs.contains(path(src + "/linkdir")));
            return;
        }
        QVERIFY(i >= 0);
        QCOMPARE(form->File1->count(), 2);
        QCOMPARE(form->File1->model()->index(i, 0).data().toString(), name.shown);
        form->File1->clearSelection();
        selectRow(form->File1, i, true);
        click(form->Command1);
        QCOMPARE(form->List3->count(), 1);
        // The row keeps the new name's bytes for the run and shows it as the lists show names:
        // nothing undecoded, no lone surrogate, on screen.
        const QString ext = GETEXT(fs::decodeName(name.bytes));
        const QString newName = "N01" + (ext.isEmpty() ? "" : "." + ext);
        QCOMPARE(form->List3Rows->text(0), makeRow(name.shown, newName));
        const QString row = form->List3->model()->index(0, 0).data().toString();
        QCOMPARE(row, makeRow(name.shown, fs::displayName(newName)));
        QVERIFY(std::none_of(row.begin(), row.end(), [](QChar c) {
            return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
        }));
        if (name.bytes == "x.\x83\x65\x83\x4c")
            QVERIFY(row.endsWith(">N01.テキ"));
        QCOMPARE(fs::encodeName(form->OLDNAMEOF(0)), name.bytes);
    }

    // The rename run on each name: in place (a rename), into another directory of the volume
    // (a rename too), copied beside the original, and moved to another volume. A link is
    // renamed, or moved, as a link, dangling or not; a copy reads through a link to a file,
    // and a dangling link is no file to copy.
    void renameRun_data() {
        QTest::addColumn<bad::Name>("name");
        QTest::addColumn<int>("mode");
        const std::pair<Mode, const char *> modes[] = {{InPlace, "in place"},
                                                       {IntoAnotherDirectory, "into dest"},
                                                       {CopiedBeside, "copied"},
                                                       {MovedToAnotherVolume, "to another volume"}};
        for (const bad::Name &name : bad::names(false))
            for (const auto &[mode, text] : modes)
                QTest::addRow("%s, %s", name.row, text) << name << int(mode);
    }
    void renameRun() {
        QFETCH(bad::Name, name);
        QFETCH(int, mode);
        bad::make(src, name);
        bad::makeFile(src + "/other.txt", "other");
        const QByteArray dest = root + "/dest";
        QVERIFY(::mkdir(dest.constData(), 0755) == 0);
        std::optional<Mount> volume;
        if (mode == MovedToAnotherVolume) {
            volume.emplace(path(dest), "size=1m");
            MOUNT_OR_SKIP(*volume);
            form->Drive1->refresh();
        }
        const bad::Tree canary = bad::snapshot(root + "/canary");
        addToList({name.bytes});
        if (mode == IntoAnotherDirectory || mode == MovedToAnotherVolume)
            RENAMEDIR = path(dest);
        form->Check2->setChecked(mode == CopiedBeside);
        const QByteArray ext = fs::encodeName(GETEXT(fs::decodeName(name.bytes)));
        const QByteArray newName = "N01" + (ext.isEmpty() ? "" : "." + ext);

        runByPictureButton();

        bad::Tree inSrc{{"other.txt", bad::file("other")}}, inDest;
        const bad::Entry copy = bad::file(name.kind == bad::File ? name.bytes : "target");
        if (mode == CopiedBeside && name.kind == bad::Dangling) {
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].text, fs::errorText(fs::FileNotFound) + Abandoned);
            inSrc[name.bytes] = bad::original(name);
        } else {
            QCOMPARE(shown.size(), 0);
            if (mode == CopiedBeside) {
                inSrc[name.bytes] = bad::original(name);
                inSrc[newName] = copy;
            } else if (mode == MovedToAnotherVolume) {
                inDest[newName] = name.kind == bad::File ? copy : bad::original(name);
            } else {
                (mode == InPlace ? inSrc : inDest)[newName] = bad::original(name);
            }
        }
        COMPARE_TREE(bad::holding(src), inSrc);
        COMPARE_TREE(bad::holding(dest), inDest);
        COMPARE_TREE(bad::snapshot(root + "/canary"), canary);
        QCOMPARE(form->List3->count(), 0);
        QCOMPARE(form->Dir1->setPath(path(src)), 0); // off the volume before it goes
    }

    // Directories of hostile names as the files' directory and as the destination, each
    // beside a decoy of the name it would have with its controls or a leading blank lost.
    void hostileDirectories_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("decoy");
        QTest::addColumn<int>("mode");
        const std::pair<QByteArray, QByteArray> names[] = {{"new\nline", "newline"},
                                                           {" lead", "lead"},
                                                           {"\x83\x65\x83\x58\x83\x67", ""},
                                                           {"\xff", ""},
                                                           {"-rf", ""},
                                                           {"$(touch pwned)", ""},
                                                           {"日本語", ""}};
        const std::pair<Mode, const char *> modes[] = {
            {InPlace, "in place"}, {IntoAnotherDirectory, "into dest"}, {CopiedBeside, "copied"}};
        for (const auto &[name, decoy] : names)
            for (const auto &[mode, text] : modes)
                QTest::addRow("%s, %s", name.toPercentEncoding(" $()-").constData(), text)
                    << name << decoy << int(mode);
    }
    void hostileDirectories() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, decoy);
        QFETCH(int, mode);
        // The files in src/NAME, the destination dest/NAME.
        const QByteArray dest = root + "/dest/" + name;
        QVERIFY(::mkdir((root + "/dest").constData(), 0755) == 0);
        QVERIFY(::mkdir(dest.constData(), 0755) == 0);
        if (!decoy.isEmpty()) {
            QVERIFY(::mkdir((src + '/' + decoy).constData(), 0755) == 0);
            QVERIFY(::mkdir((root + "/dest/" + decoy).constData(), 0755) == 0);
        }
        src += '/' + name;
        QVERIFY(::mkdir(src.constData(), 0755) == 0);
        bad::makeFile(src + "/a.txt", "a");
        addToList({"a.txt"});
        if (mode == IntoAnotherDirectory)
            RENAMEDIR = path(dest);
        form->Check2->setChecked(mode == CopiedBeside);
        runByPictureButton();
        QCOMPARE(shown.size(), 0);
        bad::Tree inSrc, inDest;
        if (mode == InPlace)
            inSrc = {{"N01.txt", bad::file("a")}};
        else if (mode == CopiedBeside)
            inSrc = {{"a.txt", bad::file("a")}, {"N01.txt", bad::file("a")}};
        else
            inDest = {{"N01.txt", bad::file("a")}};
        COMPARE_TREE(bad::holding(src), inSrc);
        COMPARE_TREE(bad::holding(dest), inDest);
        if (!decoy.isEmpty()) {
            COMPARE_TREE(bad::holding(root + "/src/" + decoy), bad::Tree{});
            COMPARE_TREE(bad::holding(root + "/dest/" + decoy), bad::Tree{});
        }
        QCOMPARE(fs::encodeName(form->Dir1->path()), mode == IntoAnotherDirectory ? dest : src);
    }

    // A new name that is taken by a link stops the run at that row and never writes through
    // the link: neither its target nor a file where a dangling link points appears or changes.
    void newNameTakenByALink_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("elsewhere");
        for (const bool elsewhere : {false, true}) {
            const char *where = elsewhere ? "in dest" : "in place";
            QTest::addRow("link to a file, %s", where) << int(bad::LinkToFile) << elsewhere;
            QTest::addRow("link to a directory, %s", where) << int(bad::LinkToDir) << elsewhere;
            QTest::addRow("dangling link, %s", where) << int(bad::Dangling) << elsewhere;
        }
    }
    void newNameTakenByALink() {
        QFETCH(int, kind);
        QFETCH(bool, elsewhere);
        const QByteArray dest = elsewhere ? root + "/dest" : src;
        if (elsewhere)
            QVERIFY(::mkdir(dest.constData(), 0755) == 0);
        bad::makeFile(src + "/a.txt", "a");
        const bad::Name taken{"", "N01.txt", bad::Kind(kind), {}};
        bad::make(dest, taken);
        const bad::Tree canary = bad::snapshot(root + "/canary");
        const bad::Tree before = bad::holding(dest);
        addToList({"a.txt"});
        if (elsewhere)
            RENAMEDIR = path(dest);

        runByPictureButton();

        QCOMPARE(shown.size(), 1);
        // In another directory the check before the run finds any entry but a directory; in
        // place the rename itself refuses to replace it.
        const bool checked = elsewhere && kind != bad::LinkToDir;
        QCOMPARE(shown[0].text, checked ? "同名のファイルがありました。" + Abandoned
                                        : fs::errorText(fs::FileAlreadyExists) + Abandoned);
        COMPARE_TREE(bad::holding(dest), before);
        QVERIFY(bad::holding(src).count("a.txt"));
        COMPARE_TREE(bad::snapshot(root + "/canary"), canary);
    }

    // The fixed part of the new names, whatever is typed: the run refuses the names with a
    // wildcard, a separator or more than 8.3 characters, and any other name stays inside the
    // directory as one name.
    void fixedPartNeverLeavesTheDirectory_data() {
        QTest::addColumn<QString>("text2");
        QTest::addColumn<bool>("keepExtension");
        QTest::addColumn<QList<QByteArray>>("renamedTo"); // empty: the invalid-name end
        const QList<QByteArray> refused;
        QTest::newRow("/") << "/" << true << refused;
        QTest::newRow("../x, extension from the text") << "../x" << false << refused;
        QTest::newRow("../x, extension kept")
            << "../x" << true << QList<QByteArray>{"01.txt", "02.txt"};
        QTest::newRow("x/../../y") << "x/../../y" << true << refused;
        QTest::newRow("/tmp/y") << "/tmp/y" << true << refused;
        QTest::newRow("back\\slash") << "a\\b" << true << refused;
        // A name ending in a dot would lose it on a Windows disk.
        QTest::newRow(".., extension from the text") << ".." << false << refused;
        QTest::newRow(".., extension kept")
            << ".." << true << QList<QByteArray>{"01.txt", "02.txt"};
        QTest::newRow(". alone") << "." << false << refused;
        QTest::newRow("*") << "*" << true << refused;
        QTest::newRow("?") << "?" << true << refused;
        QTest::newRow("*.* with the extension from the text") << "*.*" << false << refused;
        QTest::newRow("x.? extension wildcard") << "x.?" << false << refused;
        QTest::newRow("1,000 characters") << QString(1000, 'A') << true << refused;
        QTest::newRow("1,000 characters after the dot")
            << "A." + QString(999, 'B') << false << QList<QByteArray>{"A01.BBB", "A02.BBB"};
        // The box drops control characters as it takes them.
        QTest::newRow("newline") << "A\nB" << true << QList<QByteArray>{"AB01.txt", "AB02.txt"};
        QTest::newRow("tab and escape")
            << "\t\x1b" << true << QList<QByteArray>{"01.txt", "02.txt"};
        QTest::newRow("U+0000") << QString("A") + QChar(0) + "B" << true
                                << QList<QByteArray>{"AB01.txt", "AB02.txt"};
        QTest::newRow("leading blank") << " A" << true << QList<QByteArray>{" A01.txt", " A02.txt"};
        QTest::newRow("leading -") << "-rf" << true << QList<QByteArray>{"-rf01.txt", "-rf02.txt"};
        QTest::newRow("$(id)") << "$(id)" << true
                               << QList<QByteArray>{"$(id)01.txt", "$(id)02.txt"};
        QTest::newRow("`id`") << "`id`" << true << QList<QByteArray>{"`id`01.txt", "`id`02.txt"};
        QTest::newRow("a;b") << "a;b" << true << QList<QByteArray>{"a;b01.txt", "a;b02.txt"};
        QTest::newRow("quotes") << "'\"" << true << QList<QByteArray>{"'\"01.txt", "'\"02.txt"};
        QTest::newRow("Japanese") << "写真" << true
                                  << QList<QByteArray>{"写真01.txt", "写真02.txt"};
    }
    void fixedPartNeverLeavesTheDirectory() {
        QFETCH(QString, text2);
        QFETCH(bool, keepExtension);
        QFETCH(QList<QByteArray>, renamedTo);
        bad::makeFile(src + "/a.txt", "a");
        bad::makeFile(src + "/b.txt", "b");
        const bad::Tree outside = bad::snapshot(root + "/canary");
        bad::Tree parent = bad::snapshot(root);
        form->Check1->setChecked(keepExtension);
        addToList({"a.txt", "b.txt"});
        form->Text2->setText(text2);

        runByPictureButton();

        bad::Tree expected;
        if (renamedTo.isEmpty()) {
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].text, "不正なファイル名があります。" + Abandoned);
            expected = {{"a.txt", bad::file("a")}, {"b.txt", bad::file("b")}};
        } else {
            QCOMPARE(shown.size(), 0);
            expected = {{renamedTo[0], bad::file("a")}, {renamedTo[1], bad::file("b")}};
        }
        COMPARE_TREE(bad::holding(src), expected);
        // Above the directory only src itself may differ (its times).
        bad::Tree now = bad::snapshot(root);
        for (bad::Tree *tree : {&now, &parent}) {
            for (auto it = tree->begin(); it != tree->end();)
                it = it->first == "src" || it->first.startsWith("src/") ? tree->erase(it)
                                                                        : std::next(it);
        }
        COMPARE_TREE(now, parent);
        COMPARE_TREE(bad::snapshot(root + "/canary"), outside);
    }
};

QTEST_MAIN(TestBadInput)
#include "tst_badinput.moc"
