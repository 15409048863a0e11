/*
 * Holds NAMETOOLONG, GETEXT, MAKEPATH and FILEEXIST to tables of expected results, one data
 * function feeding each test function. The name limits are counted in characters, so many rows use
 * text where bytes, UTF-16 units and characters give different counts. Tests whose names end in
 * Bytes start from raw file name bytes and go through fs::decodeName, and for extensions back
 * through fs::encodeName. Only the existence test touches the disk, reading entries that
 * initTestCase made beforehand.
 */
#include "common/fs.h"
#include "common/names.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

// The one temporary directory lives as long as the object and is shared by the rows of fileExist.
// No test function changes it, so rows can be added or reordered freely.
class TestNames : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;

private slots:
    // Qt Test runs this once before the tests and runs none of them if a check here fails, so
    // fileExist can rely on each entry being there.
    void initTestCase() {
        QVERIFY(tmp.isValid());
        // Kept as bytes because one of the names appended below is not valid UTF-8 and has to
        // reach the system calls unchanged.
        const QByteArray root = QFile::encodeName(tmp.path());
        for (const QByteArray &name :
             {QByteArray("/plain.txt"), QByteArray("/.hidden"), QByteArray("/NOEXT"),
              QByteArray("/\x83\x65\x83\x58\x83\x67.TXT")}) {
            // The files stay empty: only their existence and type matter to FILEEXIST.
            const int fd = ::open((root + name).constData(), O_WRONLY | O_CREAT, 0644);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        QVERIFY(QDir(tmp.path()).mkpath("dir"));
        // Link targets are relative, so they resolve inside the temporary directory; nothing there
        // is called nowhere, which leaves this link dangling.
        QVERIFY(::symlink("nowhere", (root + "/dangling").constData()) == 0);
        QVERIFY(::symlink("dir", (root + "/linkdir").constData()) == 0);
        QVERIFY(::symlink("plain.txt", (root + "/linkfile").constData()) == 0);
    }

    // Runs while tmp still exists, so the directory can be emptied before tmp's destructor tries
    // to remove it.
    void cleanupTestCase() {
        // QTemporaryDir cannot see this name to remove it.
        ::unlink((QFile::encodeName(tmp.path()) + "/\x83\x65\x83\x58\x83\x67.TXT").constData());
    }

    // A name fits, result 0, with at most eight characters before the first dot and at most three
    // after it; either part may be empty. A.B.C fits because B.C is three characters, while A.B.CD
    // does not because B.CD is four.
    void nameTooLong_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("result");
        QTest::newRow("ABCDEFGH.TXT") << "ABCDEFGH.TXT" << 0;
        QTest::newRow("ABCDEFGHI.TXT") << "ABCDEFGHI.TXT" << 1;
        QTest::newRow("A.TEXT") << "A.TEXT" << 1;
        QTest::newRow("ABCDEFGH") << "ABCDEFGH" << 0;
        QTest::newRow("ABCDEFGHI") << "ABCDEFGHI" << 1;
        QTest::newRow("A.B.C") << "A.B.C" << 0;
        QTest::newRow("A.B.CD (all after the first dot counts)") << "A.B.CD" << 1;
        QTest::newRow("ABCDEFGH.") << "ABCDEFGH." << 0;
        QTest::newRow(".TXT") << ".TXT" << 0;
        QTest::newRow("empty") << "" << 0;
        // Eight characters here are 24 bytes in UTF-8, so a limit applied to bytes would wrongly
        // refuse the name. The next row adds a ninth character and is too long.
        QTest::newRow("8 full-width + .TXT") << QStringLiteral("日本語のファイル.TXT") << 0;
        QTest::newRow("9 full-width + .TXT") << QStringLiteral("日本語のファイル名.TXT") << 1;
        // Each of these takes two UTF-16 units, so the stem has a QString length of 16 but counts
        // as eight.
        QTest::newRow("8 characters outside the BMP + .TXT")
            << QStringLiteral("\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"
                              "\U0001F600\U0001F600.TXT")
            << 0;
        QTest::newRow("A + 3 characters outside the BMP as extension")
            << QStringLiteral("A.\U0001F600\U0001F600\U0001F600") << 0;
        // Their UTF-8 reads as Shift-JIS too (f0 90, 82 a0), but they hold no undecodable byte.
        QTest::newRow("5 characters outside the BMP ending in DCA0 + .TXT")
            << QStringLiteral("\U000100A0\U000100A0\U000100A0\U000100A0\U000100A0.TXT") << 0;
    }
    void nameTooLong() {
        QFETCH(QString, name);
        // QTEST fetches the expected value by column name, so the column's type must be the type
        // of the tested expression.
        QTEST(NAMETOOLONG(name), "result");
    }

    // The extension is what follows the first dot, cut to three characters and without trailing
    // spaces. Case and leading spaces stay, and a name without a dot gives an empty string.
    void getExt_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ext");
        QTest::newRow("README") << "README"
                                << "";
        QTest::newRow("A.") << "A."
                            << "";
        QTest::newRow("A.TXT") << "A.TXT"
                               << "TXT";
        QTest::newRow("A.B.C") << "A.B.C"
                               << "B.C";
        QTest::newRow("'A.TXT       ' (padded to 12)") << "A.TXT       "
                                                       << "TXT";
        QTest::newRow("'A.C         ' (padded to 12)") << "A.C         "
                                                       << "C";
        QTest::newRow("PIC.JPEG") << "PIC.JPEG"
                                  << "JPE";
        QTest::newRow("a.txt keeps case") << "a.txt"
                                          << "txt";
        QTest::newRow("'A. X' (inner space kept)") << "A. X"
                                                   << " X";
        // The dot may come first: the stem is then empty and profile is cut to pro.
        QTest::newRow(".profile") << ".profile"
                                  << "pro";
        QTest::newRow("empty") << ""
                               << "";
        // The expected three characters are six UTF-16 units; a cut after three units would split
        // the second surrogate pair.
        QTest::newRow("A + 4 characters outside the BMP")
            << QStringLiteral("A.\U0001F600\U0001F601\U0001F602\U0001F603")
            << QStringLiteral("\U0001F600\U0001F601\U0001F602");
        QTest::newRow("full-width extension")
            << QStringLiteral("写真.画像ファイル") << QStringLiteral("画像フ");
        // Two characters in four UTF-16 units: below the limit of three, so nothing is cut.
        QTest::newRow("characters outside the BMP ending in DCA0, kept whole")
            << QStringLiteral("A.\U000100A0\U000100A0") << QStringLiteral("\U000100A0\U000100A0");
    }
    void getExt() {
        QFETCH(QString, name);
        QTEST(GETEXT(name), "ext");
    }

    // Names as bytes from the disk: escaped bytes count one character each and come back
    // exactly, never as U+FFFD.
    void nameTooLongBytes_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<int>("result");
        // The byte ff never occurs in UTF-8, so each one counts as a character of its own: eight
        // fit and nine do not.
        QTest::newRow("8 invalid bytes ff + .TXT") << QByteArray(8, '\xff') + ".TXT" << 0;
        QTest::newRow("9 invalid bytes ff + .TXT") << QByteArray(9, '\xff') + ".TXT" << 1;
        QTest::newRow("A. + ff fe fd") << QByteArray("A.\xff\xfe\xfd") << 0;
        QTest::newRow("A. + ff fe fd fc") << QByteArray("A.\xff\xfe\xfd\xfc") << 1;
        QTest::newRow("shift-jis テスト.TXT (six bytes)")
            << QByteArray("\x83\x65\x83\x58\x83\x67.TXT") << 0;
        // Ten bytes before the dot but five two-byte characters, so the name fits; counting each
        // byte would make it too long.
        QTest::newRow("shift-jis テストテス.TXT, five characters")
            << QByteArray("\x83\x65\x83\x58\x83\x67\x83\x65\x83\x58.TXT") << 0;
        QTest::newRow("shift-jis テストテストテス.TXT, nine characters")
            << QByteArray("\x83\x65\x83\x58\x83\x67").repeated(3) + ".TXT" << 1;
        // Valid UTF-8 and an undecodable byte in one stem: seven characters of four bytes plus one
        // for ff make exactly eight.
        QTest::newRow("U+1F600 x7 + ff + .TXT")
            << QByteArray("\xf0\x9f\x98\x80").repeated(7) + "\xff.TXT" << 0;
    }
    void nameTooLongBytes() {
        QFETCH(QByteArray, name);
        // The name is decoded first, so this also checks that NAMETOOLONG understands the escapes
        // fs::decodeName produces.
        QTEST(NAMETOOLONG(fs::decodeName(name)), "result");
    }

    void getExtBytes_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("ext");
        // Both columns need an explicit QByteArray, since Qt Test stores a bare string literal as
        // a QString.
        QTest::newRow("q.ff") << QByteArray("q.\xff") << QByteArray("\xff");
        QTest::newRow("A.ff fe fd fc")
            << QByteArray("A.\xff\xfe\xfd\xfc") << QByteArray("\xff\xfe\xfd");
        QTest::newRow("'A.ff  ' (padded)") << QByteArray("A.\xff  ") << QByteArray("\xff");
        QTest::newRow("ff.TXT (escape before the dot)")
            << QByteArray("\xff.TXT") << QByteArray("TXT");
        QTest::newRow("shift-jis 写真.JPG")
            << QByteArray("\x8e\xca\x90\x5e.JPG") << QByteArray("JPG");
        // The second byte, 65, is also the ASCII letter e, yet it belongs to the character begun
        // by 83 and must stay with it.
        QTest::newRow("shift-jis extension テ")
            << QByteArray("A.\x83\x65") << QByteArray("\x83\x65");
        // Half-width katakana take one byte each, so three bytes are already three characters.
        QTest::newRow("shift-jis half-width extension ｱｲｳ")
            << QByteArray("A.\xb1\xb2\xb3") << QByteArray("\xb1\xb2\xb3");
        QTest::newRow("shift-jis extension テスト, each character whole")
            << QByteArray("A.\x83\x65\x83\x58\x83\x67") << QByteArray("\x83\x65\x83\x58\x83\x67");
        // Eight bytes are four characters; the first three keep six bytes, so the cut falls
        // between pairs.
        QTest::newRow("shift-jis extension テストテ, cut after three characters")
            << QByteArray("A.\x83\x65\x83\x58\x83\x67\x83\x65")
            << QByteArray("\x83\x65\x83\x58\x83\x67");
        // The bytes c3 a9 count as one character, which leaves room for ff and x and drops only y.
        // Taken as two, they would push x out.
        QTest::newRow("utf-8 é, ff, x, y")
            << QByteArray("A.\xc3\xa9\xffxy") << QByteArray("\xc3\xa9\xffx");
        QTest::newRow("U+1F600 then ff fe fd") << QByteArray("A.\xf0\x9f\x98\x80\xff\xfe\xfd")
                                               << QByteArray("\xf0\x9f\x98\x80\xff\xfe");
    }
    void getExtBytes() {
        QFETCH(QByteArray, name);
        // Encoding the result again shows that the cut has not damaged an escape: the bytes must
        // equal those at the start of the original extension.
        QTEST(fs::encodeName(GETEXT(fs::decodeName(name))), "ext");
    }

    // The two After columns hold what the arguments must contain after the call, since MAKEPATH
    // strips trailing spaces from them in place.
    void makePath_data() {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("dirAfter");
        QTest::addColumn<QString>("nameAfter");
        // A directory that already ends in a slash gets no second one.
        QTest::newRow("/ + A.TXT") << "/"
                                   << "A.TXT"
                                   << "/A.TXT"
                                   << "/"
                                   << "A.TXT";
        QTest::newRow("/work + A.TXT") << "/work"
                                       << "A.TXT"
                                       << "/work/A.TXT"
                                       << "/work"
                                       << "A.TXT";
        QTest::newRow("/work/ + A.TXT") << "/work/"
                                        << "A.TXT"
                                        << "/work/A.TXT"
                                        << "/work/"
                                        << "A.TXT";
        QTest::newRow("/work + 'A.TXT     '") << "/work"
                                              << "A.TXT     "
                                              << "/work/A.TXT"
                                              << "/work"
                                              << "A.TXT";
        QTest::newRow("'/work   ' + A.TXT") << "/work   "
                                            << "A.TXT"
                                            << "/work/A.TXT"
                                            << "/work"
                                            << "A.TXT";
        // The spaces go before the slash is looked for: the directory becomes /work/, whose own
        // slash then serves as the separator.
        QTest::newRow("'/work/  ' + A.TXT") << "/work/  "
                                            << "A.TXT"
                                            << "/work/A.TXT"
                                            << "/work/"
                                            << "A.TXT";
        QTest::newRow("/work + ' A.TXT' (leading space kept)") << "/work"
                                                               << " A.TXT"
                                                               << "/work/ A.TXT"
                                                               << "/work"
                                                               << " A.TXT";
        QTest::newRow("/work + 'A.TXT<tab>' (only spaces go)") << "/work"
                                                               << "A.TXT\t"
                                                               << "/work/A.TXT\t"
                                                               << "/work"
                                                               << "A.TXT\t";
        QTest::newRow("/a/../b + A.TXT (not normalised)") << "/a/../b"
                                                          << "A.TXT"
                                                          << "/a/../b/A.TXT"
                                                          << "/a/../b"
                                                          << "A.TXT";
        // An empty directory still gets the separator, so the result is an absolute path under the
        // root, not a relative one.
        QTest::newRow("empty dir + A.TXT") << ""
                                           << "A.TXT"
                                           << "/A.TXT"
                                           << ""
                                           << "A.TXT";
    }
    void makePath() {
        QFETCH(QString, dir);
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QString, dirAfter);
        QFETCH(QString, nameAfter);
        // This comparison has to come first, because the two after it look at what the call did to
        // dir and name, the local copies made by QFETCH.
        QCOMPARE(MAKEPATH(dir, name), path);
        QCOMPARE(dir, dirAfter);
        QCOMPARE(name, nameAfter);
    }

    // Anything that exists and is not a directory gives 1, hidden files included.
    void fileExist_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("result");
        QTest::newRow("plain.txt") << "plain.txt" << 1;
        QTest::newRow(".hidden") << ".hidden" << 1;
        QTest::newRow("NOEXT") << "NOEXT" << 1;
        QTest::newRow("shift-jis name") << fs::decodeName("\x83\x65\x83\x58\x83\x67.TXT") << 1;
        // The link itself counts, even though following it finds nothing.
        QTest::newRow("dangling link") << "dangling" << 1;
        QTest::newRow("link to a file") << "linkfile" << 1;
        QTest::newRow("directory") << "dir" << 0;
        // Here the target decides: a link leading to a directory is treated like the directory.
        QTest::newRow("link to a directory") << "linkdir" << 0;
        QTest::newRow("missing") << "missing.txt" << 0;
        // Looking below a regular file fails with a different error from a missing name, but the
        // answer must also be 0.
        QTest::newRow("below a file") << "plain.txt/x" << 0;
        QTest::newRow("empty path") << "" << 0;
    }
    void fileExist() {
        QFETCH(QString, name);
        // An empty name is passed on as an empty path; joined to the directory it would no longer
        // test that case.
        const QString path = name.isEmpty() ? QString() : fs::joinPath(tmp.path(), name);
        QTEST(FILEEXIST(path), "result");
    }
};

QTEST_GUILESS_MAIN(TestNames)
#include "tst_names.moc"
