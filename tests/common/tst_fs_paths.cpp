// Paths: their clean forms and the entry tests.

#include "support/fsfixture.h"

// Checks what paths are turned into and what the entry tests say about the things they lead to.
// The entry tests ask about one name at a time among files, directories, links and a fifo made
// afresh for each row. The path tests compare cleanPath() and parentDir() with written-out forms,
// after making the fixture's root the current directory so that relative paths have a known base.
// joinPath() is checked on text alone.
class TestFsPaths : public QObject, FsFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // isNotDir is not the opposite of isDir: for a missing entry both are false, so a caller can
    // tell "something else is there" from "nothing is there".
    void entryTests_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("isDir");
        QTest::addColumn<bool>("isNotDir");
        QTest::newRow("file") << "file" << true << false << true;
        QTest::newRow(".hidden file") << ".hidden" << true << false << true;
        QTest::newRow("directory") << "dir" << true << true << false;
        QTest::newRow("link to a directory") << "linkdir" << true << true << false;
        QTest::newRow("link to a file") << "linkfile" << true << false << true;
        // The link itself counts as the entry, so it exists although its target does not.
        QTest::newRow("dangling link") << "dangling" << true << false << true;
        // Opening a fifo to read waits for a writer, so a test that opened the entry to look at it
        // could hang here.
        QTest::newRow("fifo") << "pipe" << true << false << true;
        QTest::newRow("missing") << "missing" << false << false << false;
        // The system reports this as "not a directory" rather than "no such file"; both must come
        // out as missing.
        QTest::newRow("file/below (not a directory)") << "file/below" << false << false << false;
    }
    void entryTests() {
        QFETCH(QString, name);
        QVERIFY(writeFile(at("file"), "x"));
        QVERIFY(writeFile(at(".hidden"), "x"));
        QVERIFY(QDir(root).mkpath("dir"));
        QVERIFY(makeLink("dir", at("linkdir")));
        QVERIFY(makeLink("file", at("linkfile")));
        QVERIFY(makeLink("nowhere", at("dangling")));
        QVERIFY(::mkfifo(QFile::encodeName(at("pipe")).constData(), 0644) == 0);

        // QTEST compares with the column of that name in the current row.
        QTEST(fs::exists(at(name)), "exists");
        QTEST(fs::isDir(at(name)), "isDir");
        QTEST(fs::isNotDir(at(name)), "isNotDir");
    }

    void paths_data() {
        // "." stands for the current directory, set to the test's directory.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("clean");
        QTest::addColumn<QString>("parent");
        QTest::newRow("/") << "/"
                           << "/"
                           << "";
        QTest::newRow("/a") << "/a"
                            << "/a"
                            << "/";
        // The trailing slash goes before the parent is taken, or the parent would be /a/b.
        QTest::newRow("/a/b/") << "/a/b/"
                               << "/a/b"
                               << "/a";
        QTest::newRow("//a//b") << "//a//b"
                                << "/a/b"
                                << "/a";
        QTest::newRow("/a/./b/../c") << "/a/./b/../c"
                                     << "/a/c"
                                     << "/a";
        // There is nothing above the root, so .. stays there, and the root's parent is the empty
        // string.
        QTest::newRow("/..") << "/.."
                             << "/"
                             << "";
        QTest::newRow("/../../x") << "/../../x"
                                  << "/x"
                                  << "/";
        QTest::newRow("/a\\b (backslash is a name character)") << "/a\\b"
                                                               << "/a\\b"
                                                               << "/";
        QTest::newRow("relative x/y") << "x/y"
                                      << "./x/y"
                                      << "./x";
        QTest::newRow("relative ..") << ".."
                                     << "./.."
                                     << "./../..";
        // An empty path is taken as the current directory.
        QTest::newRow("empty") << ""
                               << "."
                               << "./..";
    }
    void paths() {
        QFETCH(QString, path);
        QFETCH(QString, clean);
        QFETCH(QString, parent);
        // The current directory belongs to the whole process, so each row sets it again for its
        // own root.
        QVERIFY(::chdir(QFile::encodeName(root).constData()) == 0);
        // Puts root in place of a leading dot: with root /t/r, "./../.." becomes /t/r/../.. and is
        // cleaned to /. Absolute forms are only cleaned.
        auto resolve = [this](QString s) {
            if (s == QLatin1String(".") || s.startsWith(QLatin1String("./")))
                s = root + s.mid(1);
            return s.isEmpty() ? s : QDir::cleanPath(s);
        };
        QCOMPARE(fs::cleanPath(path), resolve(clean));
        QCOMPARE(fs::parentDir(path), resolve(parent));
    }

    // Exactly one slash goes between the two parts, also when the directory already ends in one,
    // as / and /a/ do.
    void joinPath_data() {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("joined");
        QTest::newRow("/ + x") << "/"
                               << "x"
                               << "/x";
        QTest::newRow("/a + x") << "/a"
                                << "x"
                                << "/a/x";
        QTest::newRow("/a/ + x") << "/a/"
                                 << "x"
                                 << "/a/x";
    }
    void joinPath() {
        QFETCH(QString, dir);
        QFETCH(QString, name);
        QTEST(fs::joinPath(dir, name), "joined");
    }
};

QTEST_GUILESS_MAIN(TestFsPaths)
#include "tst_fs_paths.moc"
