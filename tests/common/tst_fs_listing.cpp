// Directory listings: what they hold, their order, the directory they read.

#include "support/fsfixture.h"

class TestFsListing : public QObject, FsFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // A listing gives the identity of the directory it read, and the path opened with it
    // finds that directory again, also through a link the user took. A path that leads to
    // another directory now (the listed one put aside and a link to elsewhere in its place, or
    // a new directory) is refused as a missing path before anything in it is reached.
    void listedDirectory_data() {
        QTest::addColumn<QString>("opened"); // what the path is opened as
        QTest::addColumn<QString>("change"); // what becomes of the listed directory first
        QTest::addColumn<int>("code");
        QTest::newRow("unchanged") << "listed"
                                   << "" << 0;
        QTest::newRow("unchanged, through the link listed") << "link"
                                                            << "" << 0;
        QTest::newRow("unchanged, by another spelling") << "listed/sub/.."
                                                        << "" << 0;
        QTest::newRow("renamed, at its new name") << "aside"
                                                  << "aside" << 0;
        QTest::newRow("swapped for a link") << "listed"
                                            << "link" << 76;
        QTest::newRow("swapped for a link, through the link") << "link"
                                                              << "link" << 76;
        QTest::newRow("replaced by a new directory") << "listed"
                                                     << "new" << 76;
        QTest::newRow("removed") << "listed"
                                 << "aside" << 76;
    }
    void listedDirectory() {
        QFETCH(QString, opened);
        QFETCH(QString, change);
        QFETCH(int, code);
        QVERIFY(QDir(root).mkpath("listed/sub"));
        QVERIFY(QDir(root).mkpath("home"));
        QVERIFY(writeFile(at("listed/notes.txt"), "listed"));
        QVERIFY(writeFile(at("home/notes.txt"), "home"));
        QVERIFY(makeLink("listed", at("link")));
        fs::Identity files, dirs, throughLink;
        QCOMPARE(fs::listFiles(at("listed"), false, &files), QStringList{"notes.txt"});
        QCOMPARE(fs::listDirs(at("listed"), &dirs), QStringList{"sub"});
        QCOMPARE(fs::listFiles(at("link"), false, &throughLink), QStringList{"notes.txt"});
        QCOMPARE(dirs, files);
        QCOMPARE(throughLink, files);
        QCOMPARE(fs::Directory(at("listed")).identity(), files);
        QVERIFY(!(fs::Directory(at("home")).identity() == files));

        if (!change.isEmpty())
            QVERIFY(::rename(QFile::encodeName(at("listed")).constData(),
                             QFile::encodeName(at("aside")).constData()) == 0);
        if (change == QLatin1String("link"))
            QVERIFY(makeLink(at("home"), at("listed")));
        if (change == QLatin1String("new"))
            QVERIFY(QDir(root).mkpath("listed/sub"));
        QCOMPARE(codeOf([&] {
                     const fs::Directory dir(at(opened), files);
                     QCOMPARE(dir.identity(), files);
                     fs::removeFile(dir, "notes.txt");
                 }),
                 code);
        QCOMPARE(readFile(at("home/notes.txt")), QByteArray("home"));
        const QString kept = change.isEmpty() ? at("listed/notes.txt") : at("aside/notes.txt");
        QCOMPARE(fs::exists(kept), code != 0);
    }

    void listing_data() { addKinds(); }
    void listing() {
        QFETCH(QString, kind);
        const Workspace workspace(kind, root);
        MOUNT_OR_SKIP(workspace);
        enter(workspace);
        QDir d(base);
        for (const char *name : {"b.txt", "a.txt", "A.txt", "B.TXT", ".hidden", "c.txt"})
            QVERIFY(writeFile(at(name), "x"));
        QVERIFY(d.mkpath("Sub"));
        QVERIFY(d.mkpath("apple"));
        QVERIFY(d.mkpath(".hiddendir"));
        QVERIFY(::mkfifo(QFile::encodeName(at("pipe")).constData(), 0644) == 0);
        QVERIFY(makeLink("apple", at("linkdir")));
        QVERIFY(makeLink("c.txt", at("linkfile")));
        QVERIFY(makeLink("nowhere", at("dangling")));

        QCOMPARE(fs::listDirs(base), (QStringList{"apple", "linkdir", "Sub"}));
        QCOMPARE(fs::listFiles(base), (QStringList{"A.txt", "a.txt", "B.TXT", "b.txt", "c.txt",
                                                   "dangling", "linkfile", "pipe"}));
        QCOMPARE(fs::listFiles(base, true),
                 (QStringList{".hidden", "A.txt", "a.txt", "B.TXT", "b.txt", "c.txt", "dangling",
                              "linkfile", "pipe"}));
        QCOMPARE(fs::listFiles(at("apple"), true), QStringList{});
        // One reading gives both, and the directory it read.
        const fs::Listing both = fs::listDirectory(base);
        QCOMPARE(both.dirs, fs::listDirs(base));
        QCOMPARE(both.files, fs::listFiles(base));
        QCOMPARE(both.identity, fs::Directory(base).identity());
        QCOMPARE(codeOf([&] { fs::listDirectory(at("missing")); }), int(fs::PathNotFound));
    }

    // A directory whose mount does not answer (a share whose server is gone) is given up
    // after a while, as a drive that cannot be reached: the window that shows it waits no
    // longer. Its parent, on a volume that answers, is listed as ever.
    void hungMountFailsAsAnUnreachableDrive() {
        HungFuseMount hung(at("hung.backing"), at("hung"));
        MOUNT_OR_SKIP(hung);
        QCOMPARE(codeOf([&] { fs::listDirs(at("hung")); }), int(fs::DeviceIO));
        QCOMPARE(codeOf([&] { fs::listDirectory(at("hung")); }), int(fs::DeviceIO));
        QVERIFY2(!hung.wokenByWatchdog(), "the listing waited for the hung mount");
        QVERIFY(fs::listDirs(root).contains("hung"));
    }

    // The order must be QString's case-insensitive order, ties broken case-sensitively, also
    // for long shared beginnings, letters beyond ASCII and undecodable bytes.
    void sortOrder() {
        QRandomGenerator gen(99);
        const QStringList parts{"a", "A",          "b", "B",  "z",  "_", "0", "9",
                                "ä", "Ä",          "ｱ", "ａ", "Ａ", "ß", "Σ", "σ",
                                "ς", "\U0001F600", ".", "-",  "~",  "é", "É"};
        QSet<QByteArray> made;
        for (int i = 0; i < 400; ++i) {
            // Shared beginnings up to, at and past eight units.
            QByteArray name = QList<QByteArray>{"", "PICTURE_", "PICTURE_0", "picture_0a"}[i % 4];
            const int length = gen.bounded(1, 12);
            for (int k = 0; k < length; ++k)
                name += parts.at(gen.bounded(parts.size())).toUtf8();
            if (i % 7 == 0)
                name += "\x83\x65";
            if (name.startsWith('.') || made.contains(name))
                continue;
            made.insert(name);
            QVERIFY(writeFile(fs::joinPath(root, fs::decodeName(name)), "x"));
        }
        QStringList expected;
        for (const QByteArray &name : std::as_const(made))
            expected.append(fs::decodeName(name));
        std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
            const int c = QString::compare(a, b, Qt::CaseInsensitive);
            return c != 0 ? c < 0 : a < b;
        });
        QCOMPARE(fs::listFiles(root), expected);
    }
};

QTEST_GUILESS_MAIN(TestFsListing)
#include "tst_fs_listing.moc"
