// The manual and the double-clicks of the main window, against a desktop association of a
// fixture whose program records what it was given.

#include <QTemporaryDir>
#include <QtTest>

#include "RENAME/Form1.h"
#include "common/names.h"
#include "common/shared.h"
#include "support/badnames.h"
#include "support/lists.h"
#include "support/menus.h"
#include "support/windows.h"
#include "ui/msgbox.h"

namespace {
// At file scope, so that the free helpers and the lambda without captures in
// missingProgramIsReported can build paths from it.
QTemporaryDir fixture;

QString fx(const QString &path = {}) {
    return path.isEmpty() ? fixture.path() : fixture.filePath(path);
}

// Creates missing parent directories and replaces an existing file. A QVERIFY that fails in here
// returns from this helper only, so the calling test goes on with its next line.
void write(const QString &path, const QByteArray &text, bool runnable = false) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    if (runnable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

// One NUL-terminated record per argument, then the working directory.
QStringList recorded() {
    // An empty list means that the recorder has not finished, or has not been started, which is
    // what the tests poll for.
    QFile f(fx("record"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList list;
    for (const QByteArray &part : f.readAll().split('\0'))
        list << QString::fromUtf8(part);
    // Each record ends with a NUL, so split leaves an empty part at the end: "--open", a file and
    // a directory give four parts, of which three are kept.
    list.removeLast();
    return list;
}

// The same, by bytes.
QList<QByteArray> recordedBytes() {
    // A name that is not valid UTF-8 would be altered by the decoding in recorded(), so names of
    // that kind can only be compared as raw bytes.
    QFile f(fx("record"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> list = f.readAll().split('\0');
    list.removeLast();
    return list;
}
} // namespace

// QTest::addColumn and QFETCH need the type known to the meta-type system, and the macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(bad::Name)

class TestOpenWith : public QObject {
    Q_OBJECT
    Form1 *form = nullptr;
    QStringList shown;

    // Rewrites the whole file, so only one type is associated at a time.
    void associate(const QByteArray &type) {
        write(fx("config/mimeapps.list"),
              "[Default Applications]\n" + type + "=fixture-recorder.desktop\n");
    }

private slots:
    void initTestCase() {
        // The lookup reads these once. Only the system's MIME database is kept, not the
        // machine's own applications, so that nothing here depends on what is installed.
        QDir().mkpath(fx("system"));
        // Without the MIME database the lookup could not tell that .txt is text/plain or .jpg is
        // image/jpeg.
        QFile::link("/usr/share/mime", fx("system/mime"));
        qputenv("XDG_CONFIG_HOME", fx("config").toUtf8());
        qputenv("XDG_CONFIG_DIRS", fx("etc").toUtf8());
        qputenv("XDG_DATA_HOME", fx("data").toUtf8());
        qputenv("XDG_DATA_DIRS", fx("system").toUtf8());
        qputenv("XDG_CURRENT_DESKTOP", "FIXTURE");
        // The recorder is found through PATH: the program takes an association's text only up
        // to its 199th character, and the fixture lies in the temporary directory.
        qputenv("PATH", fx("bin").toUtf8() + ':' + qgetenv("PATH"));
        // The script writes to a temporary name and renames it at the end, so a polling test sees
        // either no record or a whole one. The newline from pwd is removed and a NUL put in its
        // place, so the directory reads like one more argument.
        write(fx("bin/fixture-recorder"),
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$0.tmp\"\n"
              "pwd | tr -d '\\n' >> \"$0.tmp\"; printf '\\0' >> \"$0.tmp\"\n"
              "mv \"$0.tmp\" \"" +
                  fx("record").toUtf8() + "\"\n",
              true);
        write(
            fx("data/applications/fixture-recorder.desktop"),
            "[Desktop Entry]\nType=Application\nName=Recorder\nExec=fixture-recorder --open %F\n");
        ui::initLook();
        form = &ui::window<Form1>();
        form->showModeless();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // Each box adds three entries: text, style number and title. A second, unexpected box
        // would therefore make the list six long and fail the comparison.
        ui::setMsgBoxHook([this](const QString &text, ui::MsgStyle style, const QString &title) {
            shown << text << QString::number(int(style)) << title;
        });
        QDir().mkpath(fx("docs"));
    }

    // Runs before every test function and every data row. A leftover record would satisfy the next
    // wait at once, and a leftover association would break the tests that need none.
    void init() {
        shown.clear();
        QFile::remove(fx("record"));
        QFile::remove(fx("config/mimeapps.list"));
        QCOMPARE(form->Dir1->setPath(fx("docs")), 0);
    }

    void manualOpensInTheTextEditorWhereTheManualLies() {
        associate("text/plain");
        menuItem(form->HELPITEM, 1)->trigger();
        // The recorder is a separate process that finishes some time after trigger() returns,
        // hence the wait of up to ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!recorded().isEmpty(), 10000);
        QStringList got = recorded();
        QCOMPARE(got.mid(0, 2), (QStringList{"--open", "MANUAL.TXT"}));
        // The manual is passed by its bare name, so it can be found only if the program was
        // started in the manual's directory. The third entry, got[2], is that directory.
        QVERIFY(QFile::exists(got[2] + "/MANUAL.TXT"));
        QVERIFY(shown.isEmpty());
        QCOMPARE(QDir::currentPath(), fs::currentDir());
    }

    void manualWithoutAssociationSaysSo() {
        menuItem(form->HELPITEM, 1)->trigger();
        QCOMPARE(shown, (QStringList{"マニュアルの表示ができません。\n.TXT "
                                     "が関連づけられたファイルになっているか確認して下さい。",
                                     "0", "TAMUNE"}));
    }

    void fileListDoubleClickPassesTheWholeName() {
        associate("text/plain");
        // If a shell read this name, the part in $( ) would create a file called pwned, which is
        // looked for below.
        const QString name = "a b;$(touch pwned) long name.txt";
        write(fx("docs/" + name), "x");
        // The file was written after init() had set the directory, so the list has to be read
        // again to show it.
        QCOMPARE(form->File1->refresh(), 0);
        int row = form->File1->count() - 1;
        QCOMPARE(form->File1->name(row), name);
        QRect rect = form->File1->visualRect(form->File1->model()->index(row, 0));
        QTest::mouseDClick(form->File1->viewport(), Qt::LeftButton, {}, rect.center());
        QTRY_VERIFY_WITH_TIMEOUT(!recorded().isEmpty(), 10000);
        QCOMPARE(recorded().mid(0, 2), (QStringList{"--open", fx("docs/" + name)}));
        QVERIFY(!QFile::exists(fx("docs/pwned")));
        QVERIFY(shown.isEmpty());
        // The tests share docs and address files by row, so each one removes what it wrote there.
        QFile::remove(fx("docs/" + name));
    }

    // Every hostile name double-clicked in File1 and in its rename row: the program gets the
    // document as one argument, byte for byte, and no shell reads the name. A name without an
    // associated extension opens nothing; from the rename list that is reported.
    void hostileNamesOpenWhole_data() {
        QTest::addColumn<bad::Name>("name");
        QTest::addColumn<bool>("fromRenameList");
        for (const bad::Name &name : bad::names(false))
            for (const bool fromRenameList : {false, true})
                QTest::addRow("%s, %s", name.row, fromRenameList ? "List3" : "File1")
                    << name << fromRenameList;
    }
    void hostileNamesOpenWhole() {
        QFETCH(bad::Name, name);
        QFETCH(bool, fromRenameList);
        associate("text/plain");
        const QByteArray docs = QFile::encodeName(fx("hostile"));
        // A row that failed halfway returns before its own clean-up, so the tree is cleared at the
        // start as well.
        bad::removeTree(docs);
        // The canary lies beside the listed directory but inside the snapshot, so a name that
        // leads out of docs and changes something there is noticed.
        QVERIFY(QDir().mkpath(fx("hostile/canary")));
        bad::makeFile(docs + "/canary/target.txt", "target");
        QVERIFY(::mkdir((docs + "/docs").constData(), 0755) == 0);
        bad::make(docs + "/docs", name);
        const bad::Tree before = bad::snapshot(docs);
        QCOMPARE(form->Dir1->setPath(fs::decodeName(docs + "/docs")), 0);
        ui::ListView *list = form->File1;
        // The rename list is filled the way a user does it: the file is selected in File1 and
        // added with Command1.
        if (fromRenameList) {
            selectRow(form->File1, 0, true);
            click(form->Command1);
            list = form->List3;
        }
        QRect rect = list->visualRect(list->model()->index(0, 0));
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        // Only .txt is associated; the others have no extension, or one of no type.
        const bool associated =
            GETEXT(fs::decodeName(name.bytes)).compare("txt", Qt::CaseInsensitive) == 0;
        if (associated) {
            QTRY_VERIFY_WITH_TIMEOUT(!recordedBytes().isEmpty(), 10000);
            QCOMPARE(recordedBytes().mid(0, 2),
                     (QList<QByteArray>{"--open", docs + "/docs/" + name.bytes}));
            QVERIFY(shown.isEmpty());
        } else {
            // There is no event to wait for when nothing should start, so the test allows a fixed
            // 200 ms for a wrong start to show itself.
            QTest::qWait(200);
            QVERIFY(recordedBytes().isEmpty());
            const QStringList said{"エラーが発生しました。\n" + fs::errorText(5), "1", "ｴﾗｰ"};
            QCOMPARE(shown, fromRenameList ? said : QStringList{});
        }
        COMPARE_TREE(bad::snapshot(docs), before);
        QCOMPARE(bad::pwned(fx()), QStringList{});
        // Leaves the directory before it is deleted, so that the lists do not stay on a path that
        // is gone.
        QCOMPARE(form->Dir1->setPath(fx("docs")), 0);
        bad::removeTree(docs);
    }

    void fileWithoutAssociationOpensNothingQuietly() {
        write(fx("docs/README"), "x");
        QCOMPARE(form->File1->refresh(), 0);
        setCurrentRow(form->File1, 0);
        form->File1_DblClick();
        QTest::qWait(200);
        QVERIFY(recorded().isEmpty());
        QVERIFY(shown.isEmpty());
        QFile::remove(fx("docs/README"));
    }

    void renameListDoubleClickOpensTheOriginal() {
        associate("image/jpeg");
        write(fx("docs/holiday picture.jpg"), "x");
        QCOMPARE(form->File1->refresh(), 0);
        selectRow(form->File1, 0, true);
        form->Command1_Click();
        QRect rect = form->List3->visualRect(form->List3->model()->index(0, 0));
        QTest::mouseDClick(form->List3->viewport(), Qt::LeftButton, {}, rect.center());
        QTRY_VERIFY_WITH_TIMEOUT(!recorded().isEmpty(), 10000);
        // The row must open the file under the name it still has on disk, since no rename has been
        // run.
        QCOMPARE(recorded().mid(0, 2), (QStringList{"--open", fx("docs/holiday picture.jpg")}));
        QFile::remove(fx("docs/holiday picture.jpg"));
    }

    void renameListRowWithoutAssociationReportsIt() {
        write(fx("docs/NOTES"), "x");
        QCOMPARE(form->File1->refresh(), 0);
        selectRow(form->File1, 0, true);
        form->Command1_Click();
        setCurrentRow(form->List3, 0);
        form->List3_DblClick();
        QCOMPARE(shown, (QStringList{"エラーが発生しました。\n" + fs::errorText(5), "1", "ｴﾗｰ"}));
        QFile::remove(fx("docs/NOTES"));
    }

    void missingProgramIsReported() {
        associate("text/plain");
        // Only Name differs from the entry written in initTestCase. Exec is the same, so the
        // association works again once the script is back.
        write(fx("data/applications/fixture-recorder.desktop"),
              "[Desktop Entry]\nType=Application\nName=Gone\nExec=fixture-recorder --open %F\n");
        QFile::rename(fx("bin/fixture-recorder"), fx("bin/recorder.away"));
        // A failing QCOMPARE returns at once, and the guard puts the recorder back in that case
        // too.
        auto back =
            qScopeGuard([] { QFile::rename(fx("bin/recorder.away"), fx("bin/fixture-recorder")); });
        write(fx("docs/A.TXT"), "x");
        QCOMPARE(form->File1->refresh(), 0);
        setCurrentRow(form->File1, 0);
        form->File1_DblClick();
        // The association exists here but its program does not, so the error is 53 under the title
        // 警告, and a double-click in File1 reports it. With no association at all File1 stays
        // silent.
        QCOMPARE(shown, (QStringList{"エラーが発生しました。\n" + fs::errorText(53), "1", "警告"}));
        QFile::remove(fx("docs/A.TXT"));
    }
};

QTEST_MAIN(TestOpenWith)
#include "tst_openwith.moc"
