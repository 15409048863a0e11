// Names as bytes: the lossless codec, and names as they are shown.

#include "support/fsfixture.h"

// Checks how file names pass from bytes to QString, back to the same bytes, and on to text fit to
// be shown. A byte that is no part of valid UTF-8 is expected as a lone unit at U+DC00 plus the
// byte, so 83 becomes U+DC83 and can be turned back. The display tests hand such decoded names to
// displayName() and displayPath(), whose results can lose bytes to U+FFFD. The last two tests put
// such names on disk and reach the files by the listed name, not the shown one.
class TestFsNames : public QObject, FsFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // Byte strings, what decodeName must make of them, all of which must come back exactly.
    void names_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("ascii README.TXT") << QByteArray("README.TXT") << "README.TXT";
        QTest::newRow("utf-8 テスト.txt") << QByteArray("\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88.txt")
                                          << QStringLiteral("テスト.txt");
        QTest::newRow("utf-8 4-byte U+1F600")
            << QByteArray("\xf0\x9f\x98\x80") << fromUnits({0xD83D, 0xDE00});
        // Only the 83 bytes are escaped. The second bytes 65, 58 and 67 are plain ASCII and come
        // out as e, X and g.
        QTest::newRow("shift-jis 83 65 83 58 83 67 .TXT")
            << QByteArray("\x83\x65\x83\x58\x83\x67.TXT")
            << fromUnits({0xDC83, 'e', 0xDC83, 'X', 0xDC83, 'g', '.', 'T', 'X', 'T'});
        QTest::newRow("lone continuation 80") << QByteArray("A\x80") << fromUnits({'A', 0xDC80});
        QTest::newRow("truncated e3 81 at end")
            << QByteArray("A\xe3\x81") << fromUnits({'A', 0xDCE3, 0xDC81});
        // The lead byte alone is escaped; the A after it must not be swallowed as part of a broken
        // sequence.
        QTest::newRow("lead byte before ascii e3 41")
            << QByteArray("\xe3\x41") << fromUnits({0xDCE3, 'A'});
        // A lax decoder would read c0 af as a slash, and encoding that gives the single byte 2f,
        // so both bytes are escaped instead.
        QTest::newRow("overlong slash c0 af")
            << QByteArray("\xc0\xaf") << fromUnits({0xDCC0, 0xDCAF});
        QTest::newRow("overlong e0 80 af")
            << QByteArray("\xe0\x80\xaf") << fromUnits({0xDCE0, 0xDC80, 0xDCAF});
        QTest::newRow("encoded surrogate ed a0 80")
            << QByteArray("\xed\xa0\x80") << fromUnits({0xDCED, 0xDCA0, 0xDC80});
        // Read as a character, these three bytes would be U+DC80, which is also the escape for the
        // single byte 80. Encoding would then return one byte for three, so each byte gets its own
        // escape.
        QTest::newRow("encoded escape U+DC80 ed b2 80")
            << QByteArray("\xed\xb2\x80") << fromUnits({0xDCED, 0xDCB2, 0xDC80});
        QTest::newRow("past U+10FFFF f4 90 80 80")
            << QByteArray("\xf4\x90\x80\x80") << fromUnits({0xDCF4, 0xDC90, 0xDC80, 0xDC80});
        QTest::newRow("never valid f5 fe ff")
            << QByteArray("\xf5\xfe\xff") << fromUnits({0xDCF5, 0xDCFE, 0xDCFF});
        // The low half of U+1F480 is DC80, the same unit as the escape for byte 80. The encoder
        // has to take the surrogate pair first and treat only the lone DC81 after it as an escaped
        // byte.
        QTest::newRow("U+1F480 then escape 81")
            << QByteArray("\xf0\x9f\x92\x80\x81") << fromUnits({0xD83D, 0xDC80, 0xDC81});
    }
    void names() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, decoded);
        QCOMPARE(fs::decodeName(bytes), decoded);
        QCOMPARE(fs::encodeName(decoded), bytes);
    }

    // The seed is fixed, so a round that fails comes up again on the next run.
    void randomNamesRoundTrip() {
        QRandomGenerator gen(20240601);
        for (int round = 0; round < 20000; ++round) {
            QByteArray bytes(gen.bounded(0, 24), Qt::Uninitialized);
            for (char &c : bytes) {
                // Mostly high bytes, so that valid and broken sequences both turn up often.
                const quint32 r = gen.bounded(0, 256);
                // About one byte in four is from 20 to 7f, the others from 80 to ff.
                c = char(r < 64 ? gen.bounded(0x20, 0x80) : gen.bounded(0x80, 0x100));
            }
            // The random bytes end up both before and after the valid text, so a sequence cut off
            // at the end of the first copy runs straight into a valid lead byte.
            if (round % 4 == 0) // whole valid characters mixed in
                bytes += QStringLiteral("名前\U0001F600").toUtf8() + bytes;
            const QString name = fs::decodeName(bytes);
            QCOMPARE(fs::encodeName(name), bytes);
            // Where nothing had to be escaped, the result is what a strict decoder gives.
            bool escaped = false;
            // Pairs are stepped over as a whole, or the low half of a character such as U+1F480
            // would count as an escape.
            for (qsizetype i = 0; i < name.size(); ++i) {
                if (name[i].isHighSurrogate() && i + 1 < name.size() &&
                    name[i + 1].isLowSurrogate())
                    ++i;
                else if (name[i].unicode() >= 0xDC80 && name[i].unicode() <= 0xDCFF)
                    escaped = true;
            }
            if (!escaped) {
                QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
                // decode() returns a proxy that converts when it becomes a QString, so this string
                // must be made before hasError() is asked.
                const QString strict = utf8.decode(bytes);
                QVERIFY(!utf8.hasError());
                QCOMPARE(name, strict);
            }
        }
    }

    // Valid UTF-8 is shown as it is, other bytes are read as Shift-JIS where they fit, and what
    // fits neither becomes U+FFFD.
    void displayName_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("utf-8 テスト.txt") << QByteArray("\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88.txt")
                                          << QStringLiteral("テスト.txt");
        QTest::newRow("shift-jis テスト.TXT")
            << QByteArray("\x83\x65\x83\x58\x83\x67.TXT") << QStringLiteral("テスト.TXT");
        QTest::newRow("shift-jis half-width ｱｲｳ.TXT")
            << QByteArray("\xb1\xb2\xb3.TXT") << QStringLiteral("ｱｲｳ.TXT");
        QTest::newRow("shift-jis 漢字 with ascii")
            << QByteArray("A\x8a\xbf\x8e\x9a_1.DOC") << QStringLiteral("A漢字_1.DOC");
        // 83 needs a second byte to make a character, and the name ends before one comes.
        QTest::newRow("lone lead byte at end AB 83")
            << QByteArray("AB\x83") << QStringLiteral("AB\uFFFD");
        // The literal is split because B is a hex digit and would otherwise be read into the \x80
        // escape.
        QTest::newRow("80 is not shift-jis") << QByteArray("A\x80"
                                                           "B")
                                             << QStringLiteral("A\uFFFDB");
        // The ff breaks the name as a whole, yet the valid sequence before it stays an emoji and
        // is not read again as Shift-JIS.
        QTest::newRow("utf-8 U+1F600 then ff")
            << QByteArray("\xf0\x9f\x98\x80\xff") << QStringLiteral("\U0001F600\uFFFD");
        QTest::newRow("newline a<LF>b") << QByteArray("a\nb") << QStringLiteral("a\u240Ab");
        // A control character is shown at U+2400 plus its code, so 1b gives U+241B. DEL, 7f, lies
        // outside that run and has its own picture, U+2421.
        QTest::newRow("tab, escape, DEL")
            << QByteArray("\t\x1b\x7f") << QStringLiteral("\u2409\u241B\u2421");
        // The length is given because the constructor would otherwise stop at the zero byte.
        QTest::newRow("U+0000 (never from the system)")
            << QByteArray("x\0", 2) << QStringLiteral("x\u2400");
        // 1f is the last code below the space to get a picture; the space itself stays.
        QTest::newRow("0x1f and space") << QByteArray("\x1f ") << QStringLiteral("\u241F ");
        QTest::newRow("shift-jis テ then CR LF")
            << QByteArray("\x83\x65\r\n") << QStringLiteral("テ\u240D\u240A");
        QTest::newRow("ff then tab") << QByteArray("\xff\t") << QStringLiteral("\uFFFD\u2409");
        // These are valid UTF-8, but Unicode has no pictures for them as it has for the codes
        // below 20, so U+FFFD is expected.
        QTest::newRow("C1 controls a<U+0085>b<U+009F>") << QByteArray("a\xc2\x85"
                                                                      "b\xc2\x9f")
                                                        << QStringLiteral("a\uFFFDb\uFFFD");
    }
    void displayName() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QCOMPARE(fs::displayName(fs::decodeName(bytes)), shown);
    }

    // A path is shown name by name, so that each is decoded on its own.
    void displayPath_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("/") << QByteArray("/") << QStringLiteral("/");
        QTest::newRow("/home/user/a.txt")
            << QByteArray("/home/user/a.txt") << QStringLiteral("/home/user/a.txt");
        // Slashes are kept as they came: a trailing one is not dropped, nor is a double one merged
        // in the next row.
        QTest::newRow("/a/ (trailing slash)") << QByteArray("/a/") << QStringLiteral("/a/");
        QTest::newRow("//a (double slash)") << QByteArray("//a") << QStringLiteral("//a");
        QTest::newRow("shift-jis /ディレ/テスト.TXT")
            << QByteArray("/\x83\x66\x83\x42\x83\x8c/\x83\x65\x83\x58\x83\x67.TXT")
            << QStringLiteral("/ディレ/テスト.TXT");
        // A single encoding picked for the whole path would garble one of these two names.
        QTest::newRow("utf-8 /テスト/ and shift-jis テスト.TXT")
            << QByteArray("/\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88/\x83\x65\x83\x58\x83\x67.TXT")
            << QStringLiteral("/テスト/テスト.TXT");
        // The name ends at the slash, so the lone 83 is replaced and the slash still separates.
        QTest::newRow("lead byte before a slash /83/x")
            << QByteArray("/\x83/x") << QStringLiteral("/\uFFFD/x");
        QTest::newRow("relative sub/a<LF>b")
            << QByteArray("sub/a\nb") << QStringLiteral("sub/a\u240Ab");
    }
    void displayPath() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        QCOMPARE(fs::displayPath(fs::decodeName(bytes)), shown);
    }

    // Control characters are shown as pictures; the names handed out still reach the files.
    void controlCharactersInNamesOnDisk() {
        // Each file holds its own name as content, which later tells which file a rename moved.
        for (const char *name : {"line1\nline2.txt", "tab\there", "bell\a"})
            QVERIFY(writeFile(at(name), name));
        const QStringList files = fs::listFiles(root);
        QCOMPARE(files, (QStringList{"bell\a", "line1\nline2.txt", "tab\there"}));
        QStringList shown;
        for (const QString &name : files)
            shown.append(fs::displayName(name));
        QCOMPARE(shown,
                 (QStringList{QStringLiteral("bell\u2407"), QStringLiteral("line1\u240Aline2.txt"),
                              QStringLiteral("tab\u2409here")}));
        // The indexes rest on the order compared above: 1 is the name with the newline, 2 the one
        // with the tab.
        fs::renameNoReplace(fs::joinPath(root, files[1]), at("renamed.txt"));
        QCOMPARE(readFile(at("renamed.txt")), QByteArray("line1\nline2.txt"));
        fs::removeFile(fs::joinPath(root, files[2]));
        QCOMPARE(fs::listFiles(root), (QStringList{"bell\a", "renamed.txt"}));
    }

    // A Shift-JIS name on disk is listed, reached, renamed, copied and deleted through the
    // names the layer hands out.
    void byteNamesOnDisk() {
        // The directory and file are made with raw bytes and system calls, so the setup does not
        // lean on the codec under test.
        const QByteArray dirBytes = QFile::encodeName(root) + "/\x83\x66\x83\x42\x83\x8c"; // ディレ
        const QByteArray fileBytes = dirBytes + "/\x83\x65\x83\x58\x83\x67.TXT";
        QVERIFY(::mkdir(dirBytes.constData(), 0755) == 0);
        const int fd = ::open(fileBytes.constData(), O_WRONLY | O_CREAT, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "sjis", 4), ssize_t(4));
        ::close(fd);

        QCOMPARE(fs::listDirs(root), QStringList{bytesAsName("\x83\x66\x83\x42\x83\x8c")});
        const QString dir = fs::joinPath(root, fs::listDirs(root).constFirst());
        const QStringList files = fs::listFiles(dir);
        QCOMPARE(files, QStringList{bytesAsName("\x83\x65\x83\x58\x83\x67.TXT")});
        QCOMPARE(fs::displayName(files.constFirst()), QStringLiteral("テスト.TXT"));

        const QString file = fs::joinPath(dir, files.constFirst());
        QVERIFY(fs::exists(file));
        QVERIFY(fs::isNotDir(file));

        const QString renamed = fs::joinPath(dir, bytesAsName("\x83\x65\x83\x58\x83\x67_2.TXT"));
        fs::renameNoReplace(file, renamed);
        struct stat st;
        // lstat() is given the bytes themselves: a rename that wrote the name in another encoding
        // would pass a check made through the layer but fails here.
        QVERIFY(::lstat((dirBytes + "/\x83\x65\x83\x58\x83\x67_2.TXT").constData(), &st) == 0);
        QVERIFY(::lstat(fileBytes.constData(), &st) != 0);

        // The copy goes back to the first name, which the rename left free.
        fs::copyFile(renamed, file);
        QCOMPARE(readFile(file), QByteArray("sjis"));
        fs::removeFile(renamed);
        // Hidden entries are listed too, so a dot file left behind by the copy would show up.
        QCOMPARE(fs::listFiles(dir, true), QStringList{files.constFirst()});
    }
};

// The main it makes runs without a GUI. The moc output is included below because the Q_OBJECT
// class is defined in this source file.
QTEST_GUILESS_MAIN(TestFsNames)
#include "tst_fs_names.moc"
