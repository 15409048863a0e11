// The new-name rule, the row format and its read-back, the list's rows made when they are asked
// for, and the checks before a run.

#include <QTemporaryDir>
#include <QtTest>

#include "common/fs.h"
#include "common/renamelist.h"
#include "common/renamerows.h"
#include "common/text.h"

// Tests how a renamed file's new name is built, shown in a list row, read back from that row and
// judged before a run. Qt Test calls a slot that has a _data partner once per table row, and
// QFETCH takes the columns by name. ::newName builds a name from the old name, a zero-based
// position and a rule; makeRow and RenameList put it behind a 12-character name field;
// newNameOfRow and newNameForRun cut it to 12 characters; checkRows judges names against a
// destination. The slots share no state: each call makes its own lists and directories.
class TestRenameRows : public QObject {
    Q_OBJECT
private slots:
    // The position is zero-based and the number in the name is position + 1, so position 1 gives
    // 02. It stands between the fixed part and the extension, and the extension comes from the old
    // name when keep is set, otherwise from the fixed text.
    void newName_data() {
        QTest::addColumn<QString>("oldName");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("fixedText");
        QTest::addColumn<QString>("width");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QString>("expected");
        // With keep off, PIC.JPG is split at its dot: PIC, then 01, then .JPG. The TXT of the old
        // name plays no part.
        QTest::newRow("PIC.JPG unchecked takes its extension") << "A.TXT" << 0 << "PIC.JPG"
                                                               << "01" << false << "PIC01.JPG";
        QTest::newRow("PIC unchecked gives no extension") << "A.TXT" << 1 << "PIC"
                                                          << "01" << false << "PIC02";
        QTest::newRow("PIC checked keeps the file's extension") << "A.TXT" << 0 << "PIC"
                                                                << "01" << true << "PIC01.TXT";
        QTest::newRow("PIC checked, file without extension") << "README" << 1 << "PIC"
                                                             << "01" << true << "PIC02";
        QTest::newRow("empty fixed part") << "A.TXT" << 0 << ""
                                          << "01" << true << "01.TXT";
        // With keep on, the part of the fixed text behind its dot is dropped and the asterisk
        // before it goes through unchanged. Building a name refuses nothing; the asterisk is
        // refused later by checkRows, as a row of checks_data shows.
        QTest::newRow("initial *.* passes through") << "A.TXT" << 0 << "*.*"
                                                    << "01" << true << "*01.TXT";
        // The fixed text is split at its first dot, not its last: the fixed part is A and the
        // extension is B.C, which is three characters with its inner dot and so is not cut.
        QTest::newRow("A.B.C unchecked: fixed A, extension B.C") << "X" << 0 << "A.B.C"
                                                                 << "01" << false << "A01.B.C";
        QTest::newRow("PIC.JPEG gives JPE") << "X" << 0 << "PIC.JPEG"
                                            << "01" << false << "PIC01.JPE";
        // A dot that ends the fixed text stays, with an empty extension behind it. The next row is
        // the opposite case: an old name ending in its dot hands on no dot at all.
        QTest::newRow("fixed text ending in its dot") << "X" << 0 << "PIC."
                                                      << "01" << false << "PIC01.";
        QTest::newRow("old name ending in its dot") << "A." << 0 << "PIC"
                                                    << "01" << true << "PIC01";
        QTest::newRow("letter case kept") << "photo.jpeg" << 0 << "Pic"
                                          << "01" << true << "Pic01.jpe";
        QTest::newRow("long real name keeps its extension") << "holiday_photo.jpg" << 0 << "P"
                                                            << "01" << true << "P01.jpg";
        QTest::newRow("spaces pass through") << "A.TXT" << 0 << " P "
                                             << "01" << true << " P 01.TXT";
        // The width text sets the least number of digits, here three, so position 8 becomes 009.
        // The rows below cross each boundary where the number gains a digit.
        QTest::newRow("width 001, row 9") << "X" << 8 << "P"
                                          << "001" << false << "P009";
        QTest::newRow("width 001, row 10") << "X" << 9 << "P"
                                           << "001" << false << "P010";
        QTest::newRow("width 001, row 99") << "X" << 98 << "P"
                                           << "001" << false << "P099";
        QTest::newRow("width 001, row 100") << "X" << 99 << "P"
                                            << "001" << false << "P100";
        // The width only pads. Position 999 gives 1000, and all four digits stay although the
        // width has three; cutting it to 000 or 100 would give names that other rows could have as
        // well.
        QTest::newRow("width 001, row 1000 is never cut") << "X" << 999 << "P"
                                                          << "001" << false << "P1000";
        QTest::newRow("width 01, row 9") << "X" << 8 << "P"
                                         << "01" << false << "P09";
        QTest::newRow("width 01, row 100") << "X" << 99 << "P"
                                           << "01" << false << "P100";
        QTest::newRow("width 1, row 1") << "X" << 0 << "P"
                                        << "1" << false << "P1";
        QTest::newRow("width 1, row 10") << "X" << 9 << "P"
                                         << "1" << false << "P10";
    }
    void newName() {
        QFETCH(QString, oldName);
        QFETCH(int, position);
        QFETCH(QString, fixedText);
        QFETCH(QString, width);
        QFETCH(bool, keep);
        QFETCH(QString, expected);
        // The leading :: picks the function under test; without it the name would be looked up in
        // the class first and find this slot.
        QCOMPARE(::newName(oldName, position, {fixedText, width, keep}), expected);
    }

    // A row is the shown name fitted to 12 characters, four spaces, ">" and the new name at full
    // length. Reading it back gives the new name fitted to 12 characters, so a short one comes
    // back with blanks behind it.
    void rowFormatAndReadBack_data() {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("A.TXT padded by seven spaces") << "A.TXT"
                                                      << "PIC01.TXT"
                                                      << "A.TXT       "
                                                         "    >"
                                                         "PIC01.TXT"
                                                      << "A.TXT       "
                                                      << "PIC01.TXT   ";
        QTest::newRow("12 characters fill the field") << "ABCDEFGH.TXT"
                                                      << "P01.TXT"
                                                      << "ABCDEFGH.TXT    >P01.TXT"
                                                      << "ABCDEFGH.TXT"
                                                      << "P01.TXT     ";
        // The 17 characters of the shown name are cut to holiday_phot, so the field no longer
        // tells the extension. The new name still ends in .jpg because it is made from the whole
        // name.
        QTest::newRow("longer name cut to 12") << "holiday_photo.jpg"
                                               << "P01.jpg"
                                               << "holiday_phot    >P01.jpg"
                                               << "holiday_phot"
                                               << "P01.jpg     ";
        // The row itself carries all 13 characters of the new name; the cut happens on reading
        // back, where ABCDEFGHI.TXT loses its last T.
        QTest::newRow("new name of 13 read back as its first 12")
            << "A"
            << "ABCDEFGHI.TXT"
            << "A               >ABCDEFGHI.TXT"
            << "A           "
            << "ABCDEFGHI.TX";
        QTest::newRow("full-width characters count as one") << "写真写真写真写真.JPG"
                                                            << "写01.JPG"
                                                            << "写真写真写真写真.JPG    >写01.JPG"
                                                            << "写真写真写真写真.JPG"
                                                            << "写01.JPG     ";
        // QString stores this character as two UTF-16 units. The name is 5 characters but 6 units,
        // and it needs seven blanks to fill the field; padding by size() would add only six and
        // shift the ">".
        QTest::newRow("a character beyond the basic plane counts as one") << "😀.TXT"
                                                                          << "😀01.TXT"
                                                                          << "😀.TXT       "
                                                                             "    >😀01.TXT"
                                                                          << "😀.TXT       "
                                                                          << "😀01.TXT     ";
    }
    void rowFormatAndReadBack() {
        QFETCH(QString, shown);
        QFETCH(QString, newName);
        QFETCH(QString, row);
        QFETCH(QString, field);
        QFETCH(QString, readBack);
        QCOMPARE(makeRow(shown, newName), row);
        // A row made when it is asked for keeps the name field and builds the new name anew.
        RenameList list;
        // Ten equal names, so that the same list can be asked for its first row and for its tenth,
        // where the number has two digits.
        list.append(std::vector<QString>(10, shown));
        list.setRule({"Q", "01", false});
        QCOMPARE(list.text(0), field + "    >Q01");
        // Changing the rule after the rows were added must change what text() returns. With keep
        // on, the Z of the fixed text is ignored: for A.TXT, row 9 ends in Q010.TXT.
        list.setRule({"Q.Z", "001", true});
        QCOMPARE(list.text(9), field + "    >Q010" + NEWEXT(shown, list.rule()));
        QCOMPARE(newNameOfRow(row), readBack);
        // The name for the run is cut to 12 characters like the one read back, but without the
        // padding: PIC01.TXT has no blanks, and ABCDEFGHI.TXT becomes ABCDEFGHI.TX.
        QCOMPARE(newNameForRun(newName), text::withoutTrailingBlanks(readBack));
    }

    // The rows of the list, made when they are asked for, are the rows "＞" made and every
    // keystroke made anew: the row the run reads back and the row the list shows.
    void rowsOnDemand_data() {
        QTest::addColumn<QByteArray>("name"); // the file's real name
        QTest::addColumn<int>("number");      // the row's number: the list holds as many rows
        QTest::addColumn<QString>("fixedText");
        QTest::addColumn<QString>("width");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("shown"); // empty: as the row
        // A.TXT and seven blanks make the 12-character field, then come the four spaces and the
        // ">". Rows with other names spell their field out.
        const QString a = QStringLiteral("A.TXT       "
                                         "    >");
        QTest::newRow("width 1, row 10") << QByteArray("A.TXT") << 10 << "P"
                                         << "1" << true << a + "P10.TXT"
                                         << "";
        QTest::newRow("width 01, row 9") << QByteArray("A.TXT") << 9 << "P"
                                         << "01" << true << a + "P09.TXT"
                                         << "";
        QTest::newRow("width 01, row 100") << QByteArray("A.TXT") << 100 << "P"
                                           << "01" << true << a + "P100.TXT"
                                           << "";
        QTest::newRow("width 001, row 10") << QByteArray("A.TXT") << 10 << "P"
                                           << "001" << true << a + "P010.TXT"
                                           << "";
        QTest::newRow("width 001, row 1000") << QByteArray("A.TXT") << 1000 << "P"
                                             << "001" << true << a + "P1000.TXT"
                                             << "";
        QTest::newRow("extension from the fixed text, 3 characters")
            << QByteArray("A.TXT") << 1 << "PIC.JPEG"
            << "01" << false << a + "PIC01.JPE"
            << "";
        QTest::newRow("fixed text without a dot, extension not kept")
            << QByteArray("A.TXT") << 1 << "PIC"
            << "01" << false << a + "PIC01"
            << "";
        QTest::newRow("fixed text A.B.C") << QByteArray("X") << 1 << "A.B.C"
                                          << "01" << false << "X               >A01.B.C"
                                          << "";
        QTest::newRow("file without extension, kept") << QByteArray("README") << 1 << "PIC"
                                                      << "01" << true << "README          >PIC01"
                                                      << "";
        QTest::newRow("12 characters fill the field") << QByteArray("ABCDEFGH.TXT") << 1 << "P"
                                                      << "01" << true << "ABCDEFGH.TXT    >P01.TXT"
                                                      << "";
        QTest::newRow("characters beyond the basic plane count as one")
            << QStringLiteral("😀😀.TXT").toUtf8() << 1 << QStringLiteral("😀") << "01" << true
            << QStringLiteral("😀😀.TXT      "
                              "    >😀01.TXT")
            << "";
        // Thirteen characters are 26 UTF-16 units; the field must hold twelve whole characters,
        // which are 24 units. The name has no dot, so the new name gets no extension although keep
        // is on.
        QTest::newRow("13 characters beyond the basic plane cut to 12")
            << QStringLiteral("😀").repeated(13).toUtf8() << 1 << "P"
            << "01" << true << QStringLiteral("😀").repeated(12) + "    >P01"
            << "";
        // The extension is cut to three characters, not to three UTF-16 units, which would end in
        // the middle of the second one and leave half a surrogate pair in the new name.
        QTest::newRow("an extension beyond the basic plane, 3 characters of it")
            << QStringLiteral("A.😀😀😀😀").toUtf8() << 1 << "P"
            << "01" << true
            << QStringLiteral("A.😀😀😀😀      "
                              "    >P01.😀😀😀")
            << "";
        QTest::newRow("a Shift-JIS name shown decoded")
            << QByteArray("\x8e\xca\x90\x5e.JPG") << 1 << "P"
            << "01" << true
            << QStringLiteral("写真.JPG      "
                              "    >P01.JPG")
            << "";
        QTest::newRow("undecodable bytes shown as U+FFFD")
            << QByteArray("\xff\xfe.TXT") << 1 << "P"
            << "01" << true
            << QStringLiteral("\uFFFD\uFFFD.TXT      "
                              "    >P01.TXT")
            << "";
        // Here the row and what the view shows differ. U+FFFD can stand for one undecodable byte
        // as well as another, so a new name built from the shown text could not give back ff fe;
        // text() therefore keeps the decoded bytes and only the display role has the replacement
        // characters.
        QTest::newRow("an undecodable extension kept as its bytes, shown as U+FFFD")
            << QByteArray("A.\xff\xfe") << 1 << "P"
            << "01" << true
            << QStringLiteral("A.\uFFFD\uFFFD        "
                              "    >P01.") +
                   fs::decodeName("\xff\xfe")
            << QStringLiteral("A.\uFFFD\uFFFD        "
                              "    >P01.\uFFFD\uFFFD");
        // The new name holds the extension's bytes (ca 90 read as UTF-8, U+0290); the row shows
        // them decoded.
        QTest::newRow("a Shift-JIS extension kept as its bytes, shown decoded")
            << QByteArray("A.\x8e\xca\x90\x5e") << 1 << "P"
            << "01" << true
            << QStringLiteral("A.写真        "
                              "    >P01.") +
                   fs::decodeName("\x8e\xca\x90\x5e")
            << QStringLiteral("A.写真        "
                              "    >P01.写真");
        QTest::newRow("a real name's trailing blanks") << QByteArray("A.TXT  ") << 1 << "P"
                                                       << "01" << true << a + "P01.TXT"
                                                       << "";
        // Only blanks at the end go. The extension of "AB. C " is a blank and C, and that leading
        // blank stays in P01. C.
        QTest::newRow("an extension's inner blank kept, its trailing one not")
            << QByteArray("AB. C ") << 1 << "P"
            << "01" << true << "AB. C           >P01. C"
            << "";
        QTest::newRow("the fixed part's trailing blanks pass through")
            << QByteArray("A.TXT") << 1 << "P  "
            << "01" << true << a + "P  01.TXT"
            << "";
        QTest::newRow("the fixed text's extension without its trailing blanks")
            << QByteArray("A.TXT") << 1 << "P.J  "
            << "01" << false << a + "P01.J"
            << "";
    }
    void rowsOnDemand() {
        QFETCH(QByteArray, name);
        QFETCH(int, number);
        QFETCH(QString, fixedText);
        QFETCH(QString, width);
        QFETCH(bool, keep);
        QFETCH(QString, row);
        QFETCH(QString, shown);
        const QString real = fs::decodeName(name);
        const NameRule rule{fixedText, width, keep};
        // The table counts rows from 1, as the numbers in the names do, while the list and
        // ::newName count from 0.
        const int i = number - 1;
        // Added under another setting and told of this one, as a keystroke does; or added
        // under this one, as "＞" does.
        RenameList typed, added;
        // Every part of this first rule differs or may differ from the tested one, and keep is its
        // opposite. A list that stored its rows when they were added would still answer with names
        // such as OTHER10.X after the second setRule.
        typed.setRule({"OTHER.X", "1", !keep});
        typed.append(std::vector<QString>(size_t(number), real));
        typed.setRule(rule);
        added.setRule(rule);
        added.append(std::vector<QString>(size_t(number), real));
        for (const RenameList *list : {&typed, &added}) {
            QCOMPARE(list->count(), number);
            // name() gives back the real name as it was added, not the fitted field: "A.TXT  "
            // keeps its two blanks and a long name is not cut.
            QCOMPARE(list->name(i), real);
            QCOMPARE(list->text(i), row);
            // The view's text is compared on its own, because it differs from text() where an
            // extension holds bytes that are not shown as they are stored. An empty shown column
            // means that both are the same.
            QCOMPARE(list->data(list->index(i), Qt::DisplayRole).toString(),
                     shown.isEmpty() ? row : shown);
            // The strings a row was stored as before: the shown name and the new name.
            QCOMPARE(list->text(i), makeRow(fs::displayName(real), ::newName(real, i, rule)));
            QCOMPARE(newNameOfRow(list->text(i)), text::fitted(::newName(real, i, rule), 12));
            // newName() is the full name before any cut to 12 characters; newNameForRun makes the
            // cut afterwards.
            QCOMPARE(list->newName(i), ::newName(real, i, rule));
            QCOMPARE(newNameForRun(list->newName(i)),
                     text::withoutTrailingBlanks(newNameOfRow(list->text(i))));
        }
    }

    // A change of the rule tells the views of every row, so that they repaint what they show;
    // the same rule again tells them nothing. Removing rows numbers the rest anew.
    void rowsFollowTheRuleAndTheirPositions() {
        RenameList list;
        // The spy is connected before the first setRule, so that it also catches a signal sent for
        // an empty list, which would name rows that do not exist.
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        list.setRule({"P", "01", true});
        QCOMPARE(changed.count(), 0); // no rows
        list.append({"A.TXT", "B.TXT", "C.TXT"});
        list.setRule({"Q", "01", true});
        // One signal covers the whole change, and adding the three rows has sent no dataChanged of
        // its own. Its first two arguments are the first and last index, checked below as rows 0
        // and 2.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed[0][0].toModelIndex().row(), 0);
        QCOMPARE(changed[0][1].toModelIndex().row(), 2);
        list.setRule({"Q", "01", true});
        QCOMPARE(changed.count(), 1);
        // Taking out B.TXT moves C.TXT from index 2 to index 1, so its number falls from 03 to 02:
        // numbers follow the present position and are not kept with the file.
        list.remove({1});
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.text(1), "C.TXT           >Q02.TXT");
        list.clear();
        QCOMPARE(list.rowCount(), 0);
    }

    // leaves and copies are handed on to checkRows. An existing target counts as SameName when
    // either is set; with both off, a rename within one directory, it does not.
    void checks_data() {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("leaves");
        QTest::addColumn<bool>("copies");
        QTest::addColumn<int>("expected");
        const int ok = int(RowCheck::Ok), invalid = int(RowCheck::InvalidName),
                  same = int(RowCheck::SameName);
        QTest::newRow("valid name") << "NEW01.TXT"
                                    << "" << false << false << ok;
        QTest::newRow("asterisk") << "*01.TXT"
                                  << "" << false << false << invalid;
        QTest::newRow("question mark") << "A?01.TXT"
                                       << "" << false << false << invalid;
        QTest::newRow("question mark in the destination path")
            << "A01.TXT"
            << "dir?" << true << false << invalid;
        QTest::newRow("slash would move the file elsewhere") << "../A01"
                                                             << "" << false << false << invalid;
        QTest::newRow("backslash") << "A\\01"
                                   << "" << false << false << invalid;
        QTest::newRow("base of 9") << "ABCDEFGH01"
                                   << "" << false << false << invalid;
        QTest::newRow("extension of 4") << "A01.JPEG"
                                        << "" << false << false << invalid;
        // This check lets the clash pass. The run meets it instead: a rename does not replace a
        // file, and it ends at that row with FileAlreadyExists.
        QTest::newRow("existing target, same directory, rename") << "EXISTS.TXT"
                                                                 << "" << false << false << ok;
        QTest::newRow("existing target, other directory") << "EXISTS.TXT"
                                                          << "" << true << false << same;
        QTest::newRow("existing target, copy") << "EXISTS.TXT"
                                               << "" << false << true << same;
        QTest::newRow("invalid comes before same-name") << "EXISTS.TXT*"
                                                        << "" << true << false << invalid;
    }
    void checks() {
        QFETCH(QString, newName);
        QFETCH(QString, destination);
        QFETCH(bool, leaves);
        QFETCH(bool, copies);
        QFETCH(int, expected);
        QTemporaryDir tmp;
        // Opening for writing creates the empty file, and the temporary QFile closes it at the end
        // of the statement. Only its presence matters to the same-name check.
        QFile(tmp.filePath("EXISTS.TXT")).open(QIODevice::WriteOnly);
        QString dir = destination.isEmpty() ? tmp.path() : tmp.filePath(destination);
        // The first row is valid in each case, so a fault in the tested name is found only if the
        // check goes on past the first row.
        const std::vector<run::Row> rows{{"A.TXT", "FIRST.TXT"}, {"B.TXT", newName}};
        QCOMPARE(int(checkRows(dir, rows, leaves, copies, false)), expected);
    }

    // Names that a volume formatted for Windows refuses or alters, and names that every volume
    // would leave with another name than the one shown.
    void namesOfTheDestinationVolume_data() {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<bool>("invalid");
        QTest::newRow("plain, Windows") << "TRIP01.JPG" << true << false;
        QTest::newRow("extension kept as MP.") << "TRIP03.MP." << false << true;
        // ::newName gives exactly this form for the fixed text "PIC.". Building the name lets it
        // through, and this check refuses it on any volume, as windows is false here.
        QTest::newRow("an empty extension from the fixed part") << "PIC01." << false << true;
        QTest::newRow("ending in a full-width blank")
            << QStringLiteral("PIC01.\u3000") << false << true;
        QTest::newRow("ending in a tab") << "PIC01.A\t" << false << true;
        QTest::newRow("a dot inside") << "A.B.C" << false << false;
        // Printable characters that Windows reserves, then 01 and 1f, the two ends of the control
        // characters above zero. Each is tried twice: refused for a Windows volume, accepted
        // elsewhere.
        for (const char *c : {":", "<", ">", "|", "\"", "\x01", "\x1f"}) {
            const QString name = QString("A%1B01.TXT").arg(QLatin1String(c));
            // The label gives the character as hex, 3a for the colon, since control characters
            // would be unreadable in the test output.
            QTest::addRow("%s, Windows", qPrintable(QString(c).toUtf8().toHex()))
                << name << true << true;
            QTest::addRow("%s, elsewhere", qPrintable(QString(c).toUtf8().toHex()))
                << name << false << false;
        }
        // U+FF1A looks like a colon but is another character, so the Windows rule must compare
        // characters exactly and let it pass.
        QTest::newRow("full-width colon, Windows")
            << QStringLiteral("A\uFF1A01.TXT") << true << false;
    }
    void namesOfTheDestinationVolume() {
        QFETCH(QString, newName);
        QFETCH(bool, windows);
        QFETCH(bool, invalid);
        QTemporaryDir tmp;
        const std::vector<run::Row> rows{{"A.TXT", "FIRST.TXT"}, {"B.TXT", newName}};
        // leaves is true, so an existing target would be reported as SameName; the directory is
        // new and empty, which leaves the name itself as the only thing that can decide the
        // result.
        QCOMPARE(checkRows(tmp.path(), rows, true, false, windows),
                 invalid ? RowCheck::InvalidName : RowCheck::Ok);
    }
};

// The class is declared in a .cpp file, so the moc output has to be included here, after the
// class; without it the meta-object that Q_OBJECT declares would have no definition.
QTEST_MAIN(TestRenameRows)
#include "tst_renamerows.moc"
