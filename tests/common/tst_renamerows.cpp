// The new-name rule, the row format and its read-back, and the checks before a run.

#include <QTemporaryDir>
#include <QtTest>

#include "common/renamerows.h"

class TestRenameRows : public QObject {
    Q_OBJECT
private slots:
    void newName_data() {
        QTest::addColumn<QString>("oldName");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("fixedText");
        QTest::addColumn<QString>("width");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QString>("expected");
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
        QTest::newRow("initial *.* passes through") << "A.TXT" << 0 << "*.*"
                                                    << "01" << true << "*01.TXT";
        QTest::newRow("A.B.C unchecked: fixed A, extension B.C") << "X" << 0 << "A.B.C"
                                                                 << "01" << false << "A01.B.C";
        QTest::newRow("PIC.JPEG gives JPE") << "X" << 0 << "PIC.JPEG"
                                            << "01" << false << "PIC01.JPE";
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
        QTest::newRow("width 001, row 9") << "X" << 8 << "P"
                                          << "001" << false << "P009";
        QTest::newRow("width 001, row 10") << "X" << 9 << "P"
                                           << "001" << false << "P010";
        QTest::newRow("width 001, row 99") << "X" << 98 << "P"
                                           << "001" << false << "P099";
        QTest::newRow("width 001, row 100") << "X" << 99 << "P"
                                            << "001" << false << "P100";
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
        QCOMPARE(::newName(oldName, position, {fixedText, width, keep}), expected);
    }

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
        QTest::newRow("longer name cut to 12") << "holiday_photo.jpg"
                                               << "P01.jpg"
                                               << "holiday_phot    >P01.jpg"
                                               << "holiday_phot"
                                               << "P01.jpg     ";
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
        // A rebuild keeps the row's name field and builds the new name anew.
        QCOMPARE(RowBuilder({"Q", "01", false}).rebuilt(row, "X", 0), field + "    >Q01");
        QCOMPARE(RowBuilder({"Q.Z", "001", true}).rebuilt(row, "x.jpg", 9),
                 field + "    >Q010.jpg");
        QCOMPARE(newNameOfRow(row), readBack);
    }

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
        QFile(tmp.filePath("EXISTS.TXT")).open(QIODevice::WriteOnly);
        QString dir = destination.isEmpty() ? tmp.path() : tmp.filePath(destination);
        std::vector<PlannedRow> rows{{"FIRST.TXT", dir + "/FIRST.TXT"},
                                     {newName, dir + "/" + newName}};
        QCOMPARE(int(checkRows(rows, leaves, copies, false)), expected);
    }

    // Names that a volume formatted for Windows refuses or alters, and names that every volume
    // would leave with another name than the one shown.
    void namesOfTheDestinationVolume_data() {
        QTest::addColumn<QString>("newName");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<bool>("invalid");
        QTest::newRow("plain, Windows") << "TRIP01.JPG" << true << false;
        QTest::newRow("extension kept as MP.") << "TRIP03.MP." << false << true;
        QTest::newRow("an empty extension from the fixed part") << "PIC01." << false << true;
        QTest::newRow("ending in a full-width blank")
            << QStringLiteral("PIC01.\u3000") << false << true;
        QTest::newRow("ending in a tab") << "PIC01.A\t" << false << true;
        QTest::newRow("a dot inside") << "A.B.C" << false << false;
        for (const char *c : {":", "<", ">", "|", "\"", "\x01", "\x1f"}) {
            const QString name = QString("A%1B01.TXT").arg(QLatin1String(c));
            QTest::addRow("%s, Windows", qPrintable(QString(c).toUtf8().toHex()))
                << name << true << true;
            QTest::addRow("%s, elsewhere", qPrintable(QString(c).toUtf8().toHex()))
                << name << false << false;
        }
        QTest::newRow("full-width colon, Windows")
            << QStringLiteral("A\uFF1A01.TXT") << true << false;
    }
    void namesOfTheDestinationVolume() {
        QFETCH(QString, newName);
        QFETCH(bool, windows);
        QFETCH(bool, invalid);
        QTemporaryDir tmp;
        const std::vector<PlannedRow> rows{{"FIRST.TXT", tmp.filePath("FIRST.TXT")},
                                           {newName, tmp.path() + "/" + newName}};
        QCOMPARE(checkRows(rows, true, false, windows),
                 invalid ? RowCheck::InvalidName : RowCheck::Ok);
    }
};

QTEST_MAIN(TestRenameRows)
#include "tst_renamerows.moc"
