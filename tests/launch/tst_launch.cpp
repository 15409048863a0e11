/*
 * Checks program association lookup and program starting against a private XDG tree, without
 * touching the user's own settings. The association tests write mimeapps.list and desktop files,
 * ask launch::associationValue for an extension and compare the text returned. The starting tests
 * run a small shell script, the recorder, which writes its arguments and working directory to
 * files that the test then waits for and reads. The last two tests join both halves, from the
 * extension to the started program. The environment is set once for the whole run, while the
 * fixture tree is rebuilt before each test row, so rows do not see each other's files.
 */
#include "common/fs.h"
#include "launch/launch.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <ftw.h>
#include <sys/stat.h>
#include <utility>

// Files to write under the fixture: (path relative to it, content).
using Files = QList<std::pair<QString, QString>>;

namespace {

// Each of these three helpers writes one group of a mimeapps.list. The argument may hold several
// lines joined by "\n", and the newline added at the end lets groups be chained, as in
// defaults(...) + added(...) for a file that holds both.
QString defaults(const QString &lines) {
    return "[Default Applications]\n" + lines + "\n";
}

QString added(const QString &lines) {
    return "[Added Associations]\n" + lines + "\n";
}

QString removed(const QString &lines) {
    return "[Removed Associations]\n" + lines + "\n";
}

// The extra text lands directly after the Exec line, so it still belongs to [Desktop Entry] unless
// it opens a group of its own, as the action row does. It has to bring its own final newline. Exec
// is written as given, so a caller with backslashes in the line must escape them first.
QString app(const QString &exec, const QString &more = {}) {
    return "[Desktop Entry]\nType=Application\nName=App\nExec=" + exec + "\n" + more;
}

// Differs from the set below just in the execute bits, which decide between a program that starts
// and one refused with code 70 in startFailures().
const QFile::Permissions runnable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::ExeOther;
const QFile::Permissions readable =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;

} // namespace

// Qt Test runs initTestCase() once and init() before each row, but calls a _data function before
// the init() of that table's first row. Tables therefore may name fixture paths, but must not
// count on files that init() or the test itself is about to write. Each test writes its row's
// files, makes the call and compares, and leaves the tree for the next init() to remove.
class TestLaunch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void precedence_data();
    void precedence();
    void installed_data();
    void installed();
    void associations_data();
    void associations();
    void parentTypes_data();
    void parentTypes();
    void keys_data();
    void keys();
    void execValue_data();
    void execValue();
    void bufferCut_data();
    void bufferCut();
    void programText_data();
    void programText();

    void startArguments_data();
    void startArguments();
    void programLookup_data();
    void programLookup();
    void workingDirectory_data();
    void workingDirectory();
    void startFailures_data();
    void startFailures();
    void documentBytes_data();
    void documentBytes();
    void associationToStart();
    void hostileExecLines_data();
    void hostileExecLines();

private:
    // Just builds the path and does not look at the disk, so initTestCase() can use it for the
    // environment before the tree exists. An empty argument gives the root of the fixture, without
    // a slash at the end.
    QString fx(const QString &path = {}) const {
        return path.isEmpty() ? base_.filePath("fx") : base_.filePath("fx/" + path);
    }
    // The quotes are needed because the path holds a blank: program text is split into words, and
    // without them "bin" and "dir/recorder" would fall apart into two.
    QString recorder() const { return '"' + fx("bin dir/recorder") + '"'; }
    // The recorder as an association names it: the lookup keeps 199 characters, and the
    // fixture's path in the temporary directory may take more.
    static QString associated() { return QStringLiteral("mirufon-recorder"); }
    // The default mode has no execute bit, so a script that is to be run must be written with
    // runnable.
    void write(const QString &path, const QString &content, QFile::Permissions mode = readable);
    void writeFiles(const Files &files);
    QStringList recorded() const;
    QList<QByteArray> recordedBytes() const;
    QString recordedCwd() const;
    QStringList pwnedFiles() const;

    // Holds the fx tree, which init() deletes and rebuilds, and beside it the system directories
    // with the MIME links, which are made once and must survive that. The directory on disk goes
    // away with this object.
    QTemporaryDir base_;
};

// Creates missing parent directories, so a table can name nested paths such as
// data-a/applications/a/b/c.desktop without further setup. An existing file is cut to nothing
// first, which lets a row replace a file that init() wrote. Content goes out as UTF-8, and the
// byte count is compared rather than the character count because the two differ for names such as
// メモ帳.
void TestLaunch::write(const QString &path, const QString &content, QFile::Permissions mode) {
    const QString full = fx(path);
    QVERIFY(QDir().mkpath(QFileInfo(full).path()));
    QFile file(full);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content.toUtf8()), content.toUtf8().size());
    // Closing flushes the buffered text before another process can read the file. The mode is then
    // set outright, so the umask of the test run has no say in whether the recorder can be
    // executed.
    file.close();
    QVERIFY(file.setPermissions(mode));
}

void TestLaunch::writeFiles(const Files &files) {
    for (const auto &[path, content] : files)
        write(path, content);
}

// The recorder writes one NUL-terminated record per argument.
QStringList TestLaunch::recorded() const {
    // A missing file gives a marker instead of an empty list, because an empty list is what a
    // program started without arguments would leave. A failed comparison then shows which of the
    // two happened.
    QFile file(fx("record.args"));
    if (!file.open(QIODevice::ReadOnly))
        return {"<no record>"};
    QStringList args;
    // Splitting at the terminators leaves one empty piece at the end: "--a\0doc\0" becomes "--a",
    // "doc" and "". Dropping just that last piece keeps a real empty argument, which the row with
    // "\"\" --x" depends on.
    for (const QByteArray &arg : file.readAll().split('\0'))
        args += QString::fromUtf8(arg);
    args.removeLast(); // after the last terminator
    return args;
}

// The same records without decoding. QString::fromUtf8 puts a replacement character for bytes that
// are not UTF-8, so two different wrong names could compare equal in recorded(); names in
// Shift-JIS or Latin-1 have to be compared here.
QList<QByteArray> TestLaunch::recordedBytes() const {
    QFile file(fx("record.args"));
    if (!file.open(QIODevice::ReadOnly))
        return {"<no record>"};
    QList<QByteArray> args = file.readAll().split('\0');
    args.removeLast();
    return args;
}

QString TestLaunch::recordedCwd() const {
    QFile file(fx("record.cwd"));
    if (!file.open(QIODevice::ReadOnly))
        return "<no record>";
    // pwd ends its line with a newline, and just that one character is taken off. Trimming instead
    // would hide a directory name that ends in a blank.
    return QString::fromUtf8(file.readAll()).chopped(1);
}

// Finds what a shell would have left behind had it run "touch pwned" out of an argument or a file
// name. The pattern is anchored at the start of the name, so a document called "a b;$(touch
// pwned).txt" is not counted, while a file such as "pwned);x" is. Paths are returned rather than a
// count so that a failed comparison names them.
QStringList TestLaunch::pwnedFiles() const {
    QStringList found;
    for (const QString &dir : {fx(), QDir::currentPath()}) {
        // The fixture is searched in depth, as programs are started in several of its directories.
        // The current directory, where a program started without a working directory runs, is
        // searched at its top level alone, since it may hold a large unrelated tree.
        QDirIterator it(dir, {"pwned*"}, QDir::AllEntries | QDir::Hidden | QDir::System,
                        dir == fx() ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
        while (it.hasNext())
            found += it.next();
    }
    return found;
}

// Points the XDG variables and PATH at the fixture for the whole run. The MIME directories must be
// looked up before XDG_DATA_DIRS is replaced, because locateAll reads that variable and would
// afterwards find just the fixture.
void TestLaunch::initTestCase() {
    QVERIFY(base_.isValid());
    // Only the fixture's applications may be seen, but the MIME database must stay: its
    // directories are linked into the fixture's data directories.
    const QStringList mimeDirs = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                           "mime", QStandardPaths::LocateDirectory);
    // Without a MIME database no extension has a type, and most tables below would fail for a
    // reason that has nothing to do with the lookup. Stopping here makes the cause plain.
    QVERIFY(!mimeDirs.isEmpty());
    QStringList dataDirs{fx("data-a"), fx("data-b")};
    // Each MIME directory gets a data directory of its own holding nothing but the link, so the
    // applications installed beside the real one stay out of sight. They lie next to fx and not
    // inside it, because init() deletes fx. They are appended after data-a and data-b, which keeps
    // the fixture first and the MIME directories in their original order.
    for (qsizetype i = 0; i < mimeDirs.size(); ++i) {
        const QString system = base_.filePath(QString("system%1").arg(i));
        QVERIFY(QDir().mkpath(system));
        QVERIFY(QFile::link(mimeDirs[i], system + "/mime"));
        dataDirs += system;
    }
    qputenv("XDG_CONFIG_HOME", fx("config-home").toUtf8());
    qputenv("XDG_CONFIG_DIRS", (fx("config-a") + ':' + fx("config-b")).toUtf8());
    qputenv("XDG_DATA_HOME", fx("data-home").toUtf8());
    qputenv("XDG_DATA_DIRS", dataDirs.join(':').toUtf8());
    // Two names, in order of preference. The files that go with them are spelled in lower case,
    // testdesk-mimeapps.list and otherdesk-mimeapps.list, and precedence_data() checks both the
    // order and the spelling.
    qputenv("XDG_CURRENT_DESKTOP", "Testdesk:Otherdesk");
    // The fixture's programs come first, but the rest of PATH has to stay: the recorder script
    // calls mv, and one row expects TryExec=sh to be found.
    qputenv("PATH", fx("path-bin").toUtf8() + ':' + qgetenv("PATH"));

    // The tables take for granted that txt is text/plain and c is text/x-csrc. Checking it once,
    // after the variables are set, also proves that the linked database is the one being read.
    QMimeDatabase db;
    QCOMPARE(db.mimeTypeForFile("x.txt", QMimeDatabase::MatchExtension).name(), "text/plain");
    QCOMPARE(db.mimeTypeForFile("x.c", QMimeDatabase::MatchExtension).name(), "text/x-csrc");
}

// Gives each row the same starting tree: the old one is removed whole, then the directories, three
// applications and the test programs are made again. Record files of the previous row go with it,
// which matters because the tests take the presence of record.args as the sign that their own
// program has run.
void TestLaunch::init() {
    // By bytes: QDir cannot name what is not UTF-8.
    const auto remove = [](const char *path, const struct stat *, int, struct FTW *) {
        // A result other than 0 stops the walk and becomes the result of nftw, so the comparison
        // below catches a single entry that could not be removed.
        return ::remove(path);
    };
    // FTW_DEPTH visits the content of a directory before the directory itself, which remove()
    // needs because it refuses a directory that is not empty. FTW_PHYS takes a symbolic link as
    // itself and does not follow it, so nothing outside the fixture is deleted.
    if (QFile::exists(fx()))
        QCOMPARE(::nftw(QFile::encodeName(fx()).constData(), remove, 16, FTW_DEPTH | FTW_PHYS), 0);
    for (const char *dir :
         {"config-home", "config-a", "config-b", "data-home/applications", "data-a/applications",
          "data-b/applications", "work", "work dir", "docs", "path-bin"})
        QVERIFY(QDir().mkpath(fx(dir)));
    // The three stand in the last of the fixture's data directories, so a list in any higher
    // directory may name them. None has a MimeType= line: they come up just when a mimeapps.list
    // names them, and a row without one that still finds an application must have found its own.
    // Their field codes differ, but each gives the same form of value, such as "one ^.txt".
    write("data-b/applications/one.desktop", app("one %f"));
    write("data-b/applications/two.desktop", app("two %U"));
    write("data-b/applications/three.desktop", app("three %u"));

    // Arguments go to a .part file that is renamed as the very last step, after the working
    // directory has been written. Once record.args exists, both records are complete, so a test
    // may read them without waiting further. pwd -P prints the path with links resolved, which is
    // why the tests compare it with a canonical path.
    const QString script = "#!/bin/sh\n"
                           "rec='" +
                           fx("record") +
                           "'\n"
                           "for arg in \"$@\"; do printf '%s\\000' \"$arg\"; done > \"$rec.part\"\n"
                           "pwd -P > \"$rec.cwd\"\n"
                           "mv \"$rec.part\" \"$rec.args\"\n";
    // One script in two places: reached by its full path, with a blank in it, and by bare name
    // through PATH.
    write("bin dir/recorder", script, runnable);
    write("path-bin/mirufon-recorder", script, runnable);
    // The three files after the recorders are for startFailures(): one that may be executed but
    // has no interpreter line, and two that have one but may not be executed, the first reached by
    // path and the second through PATH.
    write("bin dir/noformat", "just text, no interpreter line\n", runnable);
    write("plain.txt", "#!/bin/sh\n", readable);
    write("path-bin/mirufon-plain", "#!/bin/sh\n", readable);
}

// In each row one.desktop is named where the lookup should look first and two.desktop where it
// should look later or not at all. Both are installed, so nothing but the order of the files
// decides, and precedence() can expect the same value for the whole table.
void TestLaunch::precedence_data() {
    QTest::addColumn<Files>("files");
    const QString one = defaults("text/plain=one.desktop");
    const QString two = defaults("text/plain=two.desktop");

    QTest::newRow("config home before config dirs")
        << Files{{"config-home/mimeapps.list", one}, {"config-a/mimeapps.list", two}};
    QTest::newRow("first config dir before second")
        << Files{{"config-a/mimeapps.list", one}, {"config-b/mimeapps.list", two}};
    QTest::newRow("config dirs before data home")
        << Files{{"config-b/mimeapps.list", one}, {"data-home/applications/mimeapps.list", two}};
    QTest::newRow("data home before data dirs") << Files{
        {"data-home/applications/mimeapps.list", one}, {"data-a/applications/mimeapps.list", two}};
    QTest::newRow("first data dir before second") << Files{
        {"data-a/applications/mimeapps.list", one}, {"data-b/applications/mimeapps.list", two}};
    QTest::newRow("last file alone") << Files{{"data-b/applications/mimeapps.list", one}};
    QTest::newRow("testdesk-mimeapps.list before mimeapps.list")
        << Files{{"config-home/testdesk-mimeapps.list", one}, {"config-home/mimeapps.list", two}};
    QTest::newRow("first current desktop before second") << Files{
        {"config-home/testdesk-mimeapps.list", one}, {"config-home/otherdesk-mimeapps.list", two}};
    QTest::newRow("second current desktop before mimeapps.list")
        << Files{{"config-home/otherdesk-mimeapps.list", one}, {"config-home/mimeapps.list", two}};
    QTest::newRow("desktop-specific file in a data dir")
        << Files{{"data-b/applications/testdesk-mimeapps.list", one},
                 {"data-b/applications/mimeapps.list", two}};
    // Directories rank above the kind of file: both lists of config-home are read before the
    // desktop-specific one of config-a. Desktop names decide just within one directory.
    QTest::newRow("mimeapps.list of a higher dir before desktop-specific of a lower")
        << Files{{"config-home/mimeapps.list", one}, {"config-a/testdesk-mimeapps.list", two}};
    // Here the file to be ignored lies in the highest directory and the valid one lower down, so
    // reading the wrong file would give "two ^.txt" at once.
    QTest::newRow("file of a desktop not current ignored") << Files{
        {"config-home/kde-mimeapps.list", two}, {"data-b/applications/mimeapps.list", one}};
    QTest::newRow("desktop name not lower-cased ignored") << Files{
        {"config-home/Testdesk-mimeapps.list", two}, {"config-a/testdesk-mimeapps.list", one}};
}

void TestLaunch::precedence() {
    QFETCH(Files, files);
    writeFiles(files);
    // The value is the Exec line "one %f" with its field code replaced by "^." and the key. "none"
    // is the default value, so a lookup that finds nothing shows up as that word.
    QCOMPARE(launch::associationValue("Extensions", "txt", "none", 200), "one ^.txt");
}

void TestLaunch::installed_data() {
    QTest::addColumn<Files>("files");
    QTest::addColumn<QString>("expected");
    const QString shadowOrTwo = defaults("text/plain=shadow.desktop;two.desktop");

    QTest::newRow("missing first default skipped")
        << Files{{"config-home/mimeapps.list", defaults("text/plain=missing.desktop;two.desktop")}}
        << "two ^.txt";
    // An entry that is not installed does not end the search at its file: the lists of lower
    // directories are still asked.
    QTest::newRow("missing default in a higher file, installed one in a lower")
        << Files{{"config-home/mimeapps.list", defaults("text/plain=missing.desktop")},
                 {"data-b/applications/mimeapps.list", defaults("text/plain=two.desktop")}}
        << "two ^.txt";
    QTest::newRow("Hidden=true skipped")
        << Files{{"data-a/applications/hid.desktop", app("hid %f", "Hidden=true\n")},
                 {"config-home/mimeapps.list", defaults("text/plain=hid.desktop;two.desktop")}}
        << "two ^.txt";
    QTest::newRow("Hidden=false installed")
        << Files{{"data-a/applications/hid.desktop", app("hid %f", "Hidden=false\n")},
                 {"config-home/mimeapps.list", defaults("text/plain=hid.desktop;two.desktop")}}
        << "hid ^.txt";
    QTest::newRow("Hidden=true of an action group ignored")
        << Files{{"data-a/applications/act.desktop",
                  app("act %f", "\n[Desktop Action new]\nName=New\nExec=act --new\nHidden=true\n")},
                 {"config-home/mimeapps.list", defaults("text/plain=act.desktop;two.desktop")}}
        << "act ^.txt";
    // The copy in the highest directory speaks for its id, even when all it says is that the entry
    // is hidden. The visible copy further down must not come back as "far ^.txt".
    QTest::newRow("hidden copy in data home masks visible copy in a data dir")
        << Files{{"data-home/applications/shadow.desktop", app("near %f", "Hidden=true\n")},
                 {"data-a/applications/shadow.desktop", app("far %f")},
                 {"config-home/mimeapps.list", shadowOrTwo}}
        << "two ^.txt";
    QTest::newRow("copy in data home before copy in a data dir")
        << Files{{"data-home/applications/shadow.desktop", app("near %f")},
                 {"data-a/applications/shadow.desktop", app("far %f")},
                 {"config-home/mimeapps.list", shadowOrTwo}}
        << "near ^.txt";
    QTest::newRow("copy in first data dir before second")
        << Files{{"data-a/applications/shadow.desktop", app("near %f")},
                 {"data-b/applications/shadow.desktop", app("far %f")},
                 {"config-home/mimeapps.list", shadowOrTwo}}
        << "near ^.txt";
    // An id is the path below applications with each slash turned into a hyphen, so a/b/c.desktop
    // is found as a-b-c.desktop. The row for plain foo.desktop checks that the directory part
    // cannot be left out.
    QTest::newRow("sub/foo.desktop is sub-foo.desktop")
        << Files{{"data-a/applications/sub/foo.desktop", app("subfoo %f")},
                 {"config-home/mimeapps.list", defaults("text/plain=sub-foo.desktop")}}
        << "subfoo ^.txt";
    QTest::newRow("a/b/c.desktop is a-b-c.desktop")
        << Files{{"data-a/applications/a/b/c.desktop", app("abc %f")},
                 {"config-home/mimeapps.list", defaults("text/plain=a-b-c.desktop")}}
        << "abc ^.txt";
    QTest::newRow("sub/foo.desktop is not foo.desktop")
        << Files{{"data-a/applications/sub/foo.desktop", app("subfoo %f")},
                 {"config-home/mimeapps.list", defaults("text/plain=foo.desktop;two.desktop")}}
        << "two ^.txt";
    QTest::newRow("Type=Link skipped")
        << Files{{"data-a/applications/link.desktop",
                  "[Desktop Entry]\nType=Link\nName=L\nURL=file:///\nExec=link %f\n"},
                 {"config-home/mimeapps.list", defaults("text/plain=link.desktop;two.desktop")}}
        << "two ^.txt";
    QTest::newRow("no Type skipped")
        << Files{{"data-a/applications/untyped.desktop", "[Desktop Entry]\nName=U\nExec=u %f\n"},
                 {"config-home/mimeapps.list", defaults("text/plain=untyped.desktop;two.desktop")}}
        << "two ^.txt";
    QTest::newRow("no Exec skipped")
        << Files{{"data-a/applications/noexec.desktop",
                  "[Desktop Entry]\nType=Application\nName=N\n"},
                 {"config-home/mimeapps.list", defaults("text/plain=noexec.desktop;two.desktop")}}
        << "two ^.txt";
    QTest::newRow("no [Desktop Entry] group skipped")
        << Files{{"data-a/applications/other.desktop",
                  "[Other Group]\nType=Application\nName=O\nExec=other %f\n"},
                 {"config-home/mimeapps.list", defaults("text/plain=other.desktop;two.desktop")}}
        << "two ^.txt";
    QTest::newRow("TryExec=zqx-no-such-program skipped")
        << Files{{"data-a/applications/try.desktop",
                  app("try %f", "TryExec=zqx-no-such-program\n")},
                 {"config-home/mimeapps.list", defaults("text/plain=try.desktop;two.desktop")}}
        << "two ^.txt";
    QTest::newRow("TryExec with a missing path skipped")
        << Files{{"data-a/applications/try.desktop",
                  app("try %f", "TryExec=" + fx("no-such-program") + "\n")},
                 {"config-home/mimeapps.list", defaults("text/plain=try.desktop;two.desktop")}}
        << "two ^.txt";
    QTest::newRow("TryExec=sh found in PATH")
        << Files{{"data-a/applications/try.desktop", app("try %f", "TryExec=sh\n")},
                 {"config-home/mimeapps.list", defaults("text/plain=try.desktop;two.desktop")}}
        << "try ^.txt";
    // With no default installed the search goes on to the added associations, here in the same
    // file.
    QTest::newRow("no default installed: added association")
        << Files{{"config-home/mimeapps.list",
                  defaults("text/plain=missing.desktop") + added("text/plain=three.desktop")}}
        << "three ^.txt";
}

void TestLaunch::installed() {
    QFETCH(Files, files);
    QFETCH(QString, expected);
    writeFiles(files);
    QCOMPARE(launch::associationValue("Extensions", "txt", "none", 200), expected);
}

// Rows about the three sources of an application for a type: defaults, added associations and
// MimeType= lines, and what a removal does to each. The key is a column because some rows need c,
// whose type has an alias.
void TestLaunch::associations_data() {
    QTest::addColumn<Files>("files");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    const QString mimeLine = "MimeType=image/png;text/plain;\n";

    QTest::newRow("added when there is no default")
        << Files{{"config-home/mimeapps.list", added("text/plain=two.desktop")}} << "txt"
        << "two ^.txt";
    QTest::newRow("added skips an uninstalled entry")
        << Files{{"config-home/mimeapps.list", added("text/plain=missing.desktop;three.desktop")}}
        << "txt"
        << "three ^.txt";
    // Defaults are searched through all the lists before an added association is considered, so a
    // default in the last file wins over an addition in the first.
    QTest::newRow("default of the last file before added of the first")
        << Files{{"config-home/mimeapps.list", added("text/plain=two.desktop")},
                 {"data-b/applications/mimeapps.list", defaults("text/plain=three.desktop")}}
        << "txt"
        << "three ^.txt";
    QTest::newRow("added of a higher file first")
        << Files{{"config-a/mimeapps.list", added("text/plain=three.desktop")},
                 {"data-home/applications/mimeapps.list", added("text/plain=two.desktop")}}
        << "txt"
        << "three ^.txt";
    QTest::newRow("removed in the same file")
        << Files{{"config-home/mimeapps.list", added("text/plain=two.desktop;three.desktop") +
                                                   removed("text/plain=two.desktop")}}
        << "txt"
        << "three ^.txt";
    // A removal holds for its own file and those below it. two.desktop, added lower down, is
    // therefore passed over and three.desktop is taken. The next row turns the files round: the
    // addition comes first and stays.
    QTest::newRow("removed in a higher file")
        << Files{{"config-home/mimeapps.list", removed("text/plain=two.desktop")},
                 {"config-b/mimeapps.list", added("text/plain=two.desktop;three.desktop")}}
        << "txt"
        << "three ^.txt";
    QTest::newRow("removed in a lower file keeps a higher addition")
        << Files{{"config-home/mimeapps.list", added("text/plain=two.desktop")},
                 {"config-b/mimeapps.list", removed("text/plain=two.desktop")}}
        << "txt"
        << "two ^.txt";
    // Removal acts on associations and not on defaults, so the default in the lower file is still
    // used.
    QTest::newRow("removed leaves defaults alone")
        << Files{{"config-home/mimeapps.list", removed("text/plain=two.desktop")},
                 {"data-b/applications/mimeapps.list", defaults("text/plain=two.desktop")}}
        << "txt"
        << "two ^.txt";
    QTest::newRow("added in a desktop-specific file ignored")
        << Files{{"config-home/testdesk-mimeapps.list", added("text/plain=two.desktop")},
                 {"config-b/mimeapps.list", added("text/plain=three.desktop")}}
        << "txt"
        << "three ^.txt";
    QTest::newRow("removed in a desktop-specific file ignored")
        << Files{{"config-home/testdesk-mimeapps.list", removed("text/plain=three.desktop")},
                 {"config-b/mimeapps.list", added("text/plain=three.desktop")}}
        << "txt"
        << "three ^.txt";
    QTest::newRow("MimeType= line")
        << Files{{"data-a/applications/m.desktop", app("m %f", mimeLine)}} << "txt"
        << "m ^.txt";
    QTest::newRow("MimeType= of another type only")
        << Files{{"data-a/applications/m.desktop", app("m %f", "MimeType=image/png;\n")}} << "txt"
        << "none";
    // Within one directory the list's additions come before the MimeType= lines of the
    // applications there. The following row shows that this holds per directory: a MimeType= line
    // in the data home wins over an addition in data-b.
    QTest::newRow("added of a dir before its MimeType= lines")
        << Files{{"data-a/applications/m.desktop", app("m %f", mimeLine)},
                 {"data-a/applications/mimeapps.list", added("text/plain=three.desktop")}}
        << "txt"
        << "three ^.txt";
    QTest::newRow("MimeType= of a higher dir before added of a lower dir")
        << Files{{"data-home/applications/m.desktop", app("m %f", mimeLine)},
                 {"data-b/applications/mimeapps.list", added("text/plain=three.desktop")}}
        << "txt"
        << "m ^.txt";
    QTest::newRow("removed blocks a MimeType= line")
        << Files{{"data-a/applications/m.desktop", app("m %f", mimeLine)},
                 {"config-home/mimeapps.list", removed("text/plain=m.desktop")}}
        << "txt"
        << "none";
    QTest::newRow("MimeType= of a hidden entry ignored")
        << Files{{"data-a/applications/m.desktop", app("m %f", mimeLine + "Hidden=true\n")}}
        << "txt"
        << "none";
    // The masking of an id covers its MimeType= line as well. The copy in the data home says
    // nothing about types, and what the hidden lower copy says no longer counts.
    QTest::newRow("copy without MimeType= masks a lower copy's line")
        << Files{{"data-home/applications/m.desktop", app("m %f")},
                 {"data-a/applications/m.desktop", app("m %f", mimeLine)}}
        << "txt"
        << "none";
    // A list in a data directory can add ids of its own directory or lower ones, but not of a
    // higher one: x.desktop belongs to data-a and the list to data-b. The next row is the
    // permitted direction, a list in the data home naming an id of data-b.
    QTest::newRow("added in a lower dir for an id of a higher dir ignored")
        << Files{{"data-a/applications/x.desktop", app("x %f")},
                 {"data-b/applications/mimeapps.list", added("text/plain=x.desktop")}}
        << "txt"
        << "none";
    QTest::newRow("added in data home for an id of a data dir")
        << Files{{"data-home/applications/mimeapps.list", added("text/plain=two.desktop")}} << "txt"
        << "two ^.txt";
    // The key c has the type text/x-csrc, which the MIME database also knows as text/x-c. A list
    // or a MimeType= line written with the old name has to be found too.
    QTest::newRow("default under the alias text/x-c")
        << Files{{"config-home/mimeapps.list", defaults("text/x-c=two.desktop")}} << "c"
        << "two ^.c";
    QTest::newRow("MimeType= under the alias text/x-c")
        << Files{{"data-a/applications/m.desktop", app("m %f", "MimeType=text/x-c;\n")}} << "c"
        << "m ^.c";
    QTest::newRow("type name in upper case")
        << Files{{"config-home/mimeapps.list", defaults("TEXT/PLAIN=two.desktop")}} << "txt"
        << "two ^.txt";
    QTest::newRow("list with blanks and no final semicolon")
        << Files{{"config-home/mimeapps.list",
                  defaults("text/plain = missing.desktop ; two.desktop")}}
        << "txt"
        << "two ^.txt";
}

void TestLaunch::associations() {
    QFETCH(Files, files);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    writeFiles(files);
    QCOMPARE(launch::associationValue("Extensions", key, "none", 200), expected);
}

// Rows about falling back to a more general type. A type is searched completely, through defaults,
// additions and MimeType= lines, before its parent is tried. That is why a mere addition for
// text/x-csrc in a lower file beats a default for text/plain in the highest one.
void TestLaunch::parentTypes_data() {
    QTest::addColumn<Files>("files");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    const QString plainOne = "text/plain=one.desktop";

    QTest::newRow("c: default of parent text/plain")
        << Files{{"config-home/mimeapps.list", defaults(plainOne)}} << "c"
        << "one ^.c";
    QTest::newRow("c: own default before the parent's")
        << Files{{"config-home/mimeapps.list", defaults(plainOne + "\ntext/x-csrc=two.desktop")}}
        << "c"
        << "two ^.c";
    QTest::newRow("c: own added in a lower file before the parent's default")
        << Files{{"config-home/mimeapps.list", defaults(plainOne)},
                 {"config-b/mimeapps.list", added("text/x-csrc=two.desktop")}}
        << "c"
        << "two ^.c";
    QTest::newRow("c: own MimeType= line before the parent's default")
        << Files{{"config-home/mimeapps.list", defaults(plainOne)},
                 {"data-a/applications/m.desktop", app("m %f", "MimeType=text/x-csrc;\n")}}
        << "c"
        << "m ^.c";
    QTest::newRow("c: parent's default when its own is missing")
        << Files{{"config-home/mimeapps.list",
                  defaults("text/x-csrc=missing.desktop\n" + plainOne)}}
        << "c"
        << "one ^.c";
    QTest::newRow("c: parent's association")
        << Files{{"config-home/mimeapps.list", added(plainOne)}} << "c"
        << "one ^.c";
    // The chain for cpp runs from text/x-c++src over text/x-csrc to text/plain. Both ancestors
    // have a default here, and the nearer one must win.
    QTest::newRow("cpp: nearest parent text/x-csrc first")
        << Files{{"config-home/mimeapps.list", defaults(plainOne + "\ntext/x-csrc=two.desktop")}}
        << "cpp"
        << "two ^.cpp";
    QTest::newRow("cpp: grandparent text/plain")
        << Files{{"config-home/mimeapps.list", defaults(plainOne)}} << "cpp"
        << "one ^.cpp";
    // application/octet-stream is the root that nearly any type could be traced back to. If it
    // counted as a parent, one default for it would claim files of unrelated types, so png with no
    // entry of its own gives the default value.
    QTest::newRow("png: application/octet-stream is no parent")
        << Files{{"config-home/mimeapps.list", defaults("application/octet-stream=one.desktop")}}
        << "png"
        << "none";
    QTest::newRow("ZQX: application/octet-stream is no type")
        << Files{{"config-home/mimeapps.list", defaults("application/octet-stream=one.desktop")}}
        << "ZQX"
        << "none";
}

void TestLaunch::parentTypes() {
    QFETCH(Files, files);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    writeFiles(files);
    QCOMPARE(launch::associationValue("Extensions", key, "none", 200), expected);
}

// Rows about section and key. The section matches in any case and other sections give the default
// value. The key is trimmed and looked up without regard to case, but goes into the value in the
// case it was given, so 'TXT  ' gives "one ^.TXT".
void TestLaunch::keys_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Extensions / TXT") << "Extensions"
                                      << "TXT"
                                      << "one ^.TXT";
    QTest::newRow("Extensions / txt") << "Extensions"
                                      << "txt"
                                      << "one ^.txt";
    QTest::newRow("Extensions / Txt") << "Extensions"
                                      << "Txt"
                                      << "one ^.Txt";
    QTest::newRow("Extensions / 'TXT  '") << "Extensions"
                                          << "TXT  "
                                          << "one ^.TXT";
    QTest::newRow("Extensions / '  txt'") << "Extensions"
                                          << "  txt"
                                          << "one ^.txt";
    // The MIME database can tell .C from .c and take it for C++ source. The list in keys() gives
    // C++ source to one.desktop and C source to two.desktop, so this row would show "one ^.C" if
    // the case of the key were respected.
    QTest::newRow("Extensions / 'C  ' is C source") << "Extensions"
                                                    << "C  "
                                                    << "two ^.C";
    QTest::newRow("Extensions / c") << "Extensions"
                                    << "c"
                                    << "two ^.c";
    QTest::newRow("Extensions / PNG") << "Extensions"
                                      << "PNG"
                                      << "three ^.PNG";
    QTest::newRow("extensions / txt") << "extensions"
                                      << "txt"
                                      << "one ^.txt";
    QTest::newRow("EXTENSIONS / txt") << "EXTENSIONS"
                                      << "txt"
                                      << "one ^.txt";
    QTest::newRow("Windows / txt") << "Windows"
                                   << "txt"
                                   << "none";
    QTest::newRow("'' / txt") << ""
                              << "txt"
                              << "none";
    QTest::newRow("Extensions / '   '") << "Extensions"
                                        << "   "
                                        << "none";
    QTest::newRow("Extensions / ''") << "Extensions"
                                     << ""
                                     << "none";
    QTest::newRow("Extensions / ZQX") << "Extensions"
                                      << "ZQX"
                                      << "none";
    QTest::newRow("Extensions / 'a/txt'") << "Extensions"
                                          << "a/txt"
                                          << "none";
}

void TestLaunch::keys() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    write("config-home/mimeapps.list",
          defaults("text/plain=one.desktop\ntext/x-csrc=two.desktop\nimage/png=three.desktop\n"
                   "text/x-c++src=one.desktop"));
    QCOMPARE(launch::associationValue(section, key, "none", 200), expected);
}

// Each row is a whole desktop file, and the strings pass through three readings: the C++ literal,
// the string escapes of the desktop file, then the quoting of the Exec line. The value has the
// second undone but still carries the third, since the quotes are needed when the program text is
// split for the start.
void TestLaunch::execValue_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");
    const QString head = "[Desktop Entry]\nType=Application\nName=E\n";

    QTest::newRow("gedit %U") << head + "Exec=gedit %U\n"
                              << "gedit ^.TXT";
    QTest::newRow("gedit %u") << head + "Exec=gedit %u\n"
                              << "gedit ^.TXT";
    QTest::newRow("gedit %f") << head + "Exec=gedit %f\n"
                              << "gedit ^.TXT";
    QTest::newRow("gedit %F") << head + "Exec=gedit %F\n"
                              << "gedit ^.TXT";
    QTest::newRow("app --new %U --other") << head + "Exec=app --new %U --other\n"
                                          << "app --new ^.TXT --other";
    QTest::newRow("app %f %U: first code only") << head + "Exec=app %f %U\n"
                                                << "app ^.TXT %U";
    QTest::newRow("app %i %c %k %U") << head + "Exec=app %i %c %k %U\n"
                                     << "app %i %c %k ^.TXT";
    // "%%" is read as one pair, so the f after it is plain text and the real code is the later
    // one. Looking just for "%f" would replace the wrong place.
    QTest::newRow("app 100%%f %f") << head + "Exec=app 100%%f %f\n"
                                   << "app 100%%f ^.TXT";
    QTest::newRow("app \"%f\" %U: quoted code skipped") << head + "Exec=app \"%f\" %U\n"
                                                        << "app \"%f\" ^.TXT";
    QTest::newRow("app '%f' %U: quoted code skipped") << head + "Exec=app '%f' %U\n"
                                                      << "app '%f' ^.TXT";
    // The split takes the percent sign and the quote after it as a pair, so the quote stays open
    // to the end of the line and %f lies inside it. Nothing is replaced, and the line comes back
    // as written.
    QTest::newRow("app 'a %' %f: %' does not close the quote, as the split reads it")
        << head + "Exec=app 'a %' %f\n"
        << "app 'a %' %f";
    // The file holds two backslashes before the inner quote. The string escape makes one of them,
    // and that one then escapes the quote inside the quoted word, so the word ends at the last
    // quote and %f lies outside.
    QTest::newRow("\"a\\\"b\" %f: escaped quote inside quotes") << head + "Exec=\"a\\\\\"b\" %f\n"
                                                                << "\"a\\\"b\" ^.TXT";
    QTest::newRow("Terminal=true runs in a terminal") << head + "Exec=vim %F\nTerminal=true\n"
                                                      << "x-terminal-emulator -e vim ^.TXT";
    QTest::newRow("app --flag: no code") << head + "Exec=app --flag\n"
                                         << "app --flag";
    QTest::newRow("app %i %c: no file code") << head + "Exec=app %i %c\n"
                                             << "app %i %c";
    QTest::newRow("\"/opt/my app/bin/app\" %U") << head + "Exec=\"/opt/my app/bin/app\" %U\n"
                                                << "\"/opt/my app/bin/app\" ^.TXT";
    QTest::newRow("my\\sapp %U") << head + "Exec=my\\sapp %U\n"
                                 << "my app ^.TXT";
    QTest::newRow("my\\tapp %U") << head + "Exec=my\\tapp %U\n"
                                 << "my\tapp ^.TXT";
    QTest::newRow("my\\napp %U") << head + "Exec=my\\napp %U\n"
                                 << "my\napp ^.TXT";
    QTest::newRow("my\\rapp %U") << head + "Exec=my\\rapp %U\n"
                                 << "my\rapp ^.TXT";
    // Four backslashes in the file become two in the value. A single pass over pairs is needed;
    // undoing the escapes twice would leave one.
    QTest::newRow("a\\\\\\\\b %f") << head + "Exec=a\\\\\\\\b %f\n"
                                   << "a\\\\b ^.TXT";
    QTest::newRow("a\\$b %f: not a string escape") << head + "Exec=a\\$b %f\n"
                                                   << "a\\$b ^.TXT";
    QTest::newRow("Exec = gedit %U") << head + "Exec = gedit %U\n"
                                     << "gedit ^.TXT";
    QTest::newRow("Exec[ja] ignored") << head + "Exec[ja]=japp %f\nExec=gedit %f\n"
                                      << "gedit ^.TXT";
    QTest::newRow("Exec of an action ignored")
        << head + "Exec=gedit %f\n\n[Desktop Action new]\nName=N\nExec=other %f\n"
        << "gedit ^.TXT";
    QTest::newRow("Exec before the group ignored") << "Exec=early %f\n" + head + "Exec=gedit %f\n"
                                                   << "gedit ^.TXT";
    QTest::newRow("CRLF line ends")
        << "[Desktop Entry]\r\nType=Application\r\nName=E\r\nExec=gedit %U\r\n"
        << "gedit ^.TXT";
    QTest::newRow("comments and blank lines")
        << "# a comment\n\n[Desktop Entry]\n# Exec=commented %f\nType=Application\n\n"
           "Exec=gedit %f\n"
        << "gedit ^.TXT";
    QTest::newRow("メモ帳 %f") << head + "Exec=メモ帳 %f\n"
                               << "メモ帳 ^.TXT";
}

void TestLaunch::execValue() {
    QFETCH(QString, content);
    QFETCH(QString, expected);
    write("data-a/applications/ex.desktop", content);
    write("config-home/mimeapps.list", defaults("text/plain=ex.desktop"));
    QCOMPARE(launch::associationValue("Extensions", "TXT", "none", 200), expected);
}

// The size counts a place for a terminator, as a character buffer would, so size 200 keeps 199
// characters. The rows put the caret around that edge, because a value that loses its caret no
// longer says where the program text ends.
void TestLaunch::bufferCut_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("exec");
    QTest::addColumn<QString>("defaultValue");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("expected");
    const QString a190(190, 'a'), a197(197, 'a'), a198(198, 'a'), a199(199, 'a');

    QTest::newRow("300 characters, size 200: 199") << "Extensions" << QString(300, 'a') + " %f"
                                                   << "none" << 200 << a199;
    QTest::newRow("caret well inside") << "Extensions" << a190 + " %f"
                                       << "none" << 200 << a190 + " ^.TXT";
    // 197 letters and the blank fill 198 places, so the caret is the 199th character and just
    // fits; what follows it is lost. With one more letter, in the next row, the blank takes the
    // last place and the caret is gone.
    QTest::newRow("caret at the 199th place") << "Extensions" << a197 + " %f"
                                              << "none" << 200 << a197 + " ^";
    QTest::newRow("caret cut off") << "Extensions" << a198 + " %f"
                                   << "none" << 200 << a198 + " ";
    QTest::newRow("size 10 holds 9") << "Extensions"
                                     << "one %f"
                                     << "none" << 10 << "one ^.TXT";
    QTest::newRow("size 9 holds 8") << "Extensions"
                                    << "one %f"
                                    << "none" << 9 << "one ^.TX";
    QTest::newRow("size 1 holds nothing") << "Extensions"
                                          << "one %f"
                                          << "none" << 1 << "";
    QTest::newRow("size 0 holds nothing") << "Extensions"
                                          << "one %f"
                                          << "none" << 0 << "";
    // The emoji takes two UTF-16 units, the 199th and the 200th. A cut after 199 would keep half
    // of it, so the value stops at 198.
    QTest::newRow("surrogate pair not split") << "Extensions" << a198 + "😀 %f"
                                              << "none" << 200 << a198;
    QTest::newRow("default value cut too") << "Other"
                                           << "one %f"
                                           << "abcdef" << 4 << "abc";
}

void TestLaunch::bufferCut() {
    QFETCH(QString, section);
    QFETCH(QString, exec);
    QFETCH(QString, defaultValue);
    QFETCH(int, size);
    QFETCH(QString, expected);
    write("data-a/applications/long.desktop", app(exec));
    write("config-home/mimeapps.list", defaults("text/plain=long.desktop"));
    QCOMPARE(launch::associationValue(section, "TXT", defaultValue, size), expected);
}

// An empty text and a null one mean different things: "^.txt" has a caret with nothing before it,
// while "gedit" has no caret and so no program text at all. The blank before the caret stays in
// the text.
void TestLaunch::programText_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("isNull");

    QTest::newRow("mousepad ^.txt") << "mousepad ^.txt"
                                    << "mousepad " << false;
    QTest::newRow("\"/opt/my app\" --x ^.TXT") << "\"/opt/my app\" --x ^.TXT"
                                               << "\"/opt/my app\" --x " << false;
    QTest::newRow("a ^b ^c: first caret") << "a ^b ^c"
                                          << "a " << false;
    QTest::newRow("^.txt: empty, not null") << "^.txt"
                                            << "" << false;
    QTest::newRow("gedit: no caret") << "gedit" << QString() << true;
    QTest::newRow("empty value") << "" << QString() << true;
    QTest::newRow("null value") << QString() << QString() << true;
}

void TestLaunch::programText() {
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QFETCH(bool, isNull);
    const QString text = launch::programText(value);
    QCOMPARE(text, expected);
    // QString compares null and empty as equal, so the line above cannot tell them apart and this
    // check is needed beside it.
    QCOMPARE(text.isNull(), isNull);
}

// Expected lists leave out the document, which startArguments() appends, since it must come last
// in each row. The first group varies the arguments and the second the document's name.
void TestLaunch::startArguments_data() {
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QStringList>("expected");
    const QString doc = "/tmp/doc.txt";

    QTest::newRow("no more arguments") << "" << doc << QStringList{};
    QTest::newRow("'--a   ': trailing blanks") << "--a   " << doc << QStringList{"--a"};
    QTest::newRow("'--a \\t  --b': blanks and tab")
        << "--a \t  --b" << doc << QStringList{"--a", "--b"};
    QTest::newRow("\"two words\"") << "\"two words\"" << doc << QStringList{"two words"};
    QTest::newRow("--name=\"two words\"")
        << "--name=\"two words\"" << doc << QStringList{"--name=two words"};
    // Inside double quotes a backslash is dropped before a quote, a backquote, a dollar sign or
    // another backslash, so the word arrives as q"b`c$d\e. The next row has a backslash before z,
    // which stays.
    QTest::newRow("\"q\\\"b\\`c\\$d\\\\e\": escapes in quotes")
        << "\"q\\\"b\\`c\\$d\\\\e\"" << doc << QStringList{"q\"b`c$d\\e"};
    QTest::newRow("\"a\\zb\": other backslash kept") << "\"a\\zb\"" << doc << QStringList{"a\\zb"};
    QTest::newRow("\"\": empty argument kept") << "\"\" --x" << doc << QStringList{"", "--x"};
    QTest::newRow("'say \"hi\" now': single quotes")
        << "'say \"hi\" now'" << doc << QStringList{"say \"hi\" now"};
    QTest::newRow("a\\ b: backslash outside quotes") << "a\\ b" << doc << QStringList{"a b"};
    QTest::newRow("100%%") << "100%%" << doc << QStringList{"100%"};
    QTest::newRow("\"100%% sure\": codes inside quotes too")
        << "\"100%% sure\"" << doc << QStringList{"100% sure"};
    // A code that yields nothing also yields no argument when it is the whole word. In "--name=%c"
    // it is just part of the word, which stays as "--name=", and an unknown code such as %z is
    // passed on as written.
    QTest::newRow("--x %i %c %k") << "--x %i %c %k" << doc << QStringList{"--x"};
    QTest::newRow("%d %D %n %N %v %m") << "%d %D %n %N %v %m" << doc << QStringList{};
    QTest::newRow("%f %F %u %U left over") << "%f %F %u %U" << doc << QStringList{};
    QTest::newRow("--name=%c") << "--name=%c" << doc << QStringList{"--name="};
    QTest::newRow("%z: unknown code kept") << "%z" << doc << QStringList{"%z"};
    QTest::newRow("\"\\$(touch pwned)\"")
        << "\"\\$(touch pwned)\"" << doc << QStringList{"$(touch pwned)"};
    QTest::newRow("a;b&c|d>e: no shell") << "a;b&c|d>e" << doc << QStringList{"a;b&c|d>e"};

    // The document's name is handed over as one finished argument and is not split, unquoted or
    // searched for codes. Most of these files do not exist, which does not matter, as the recorder
    // notes the name and opens nothing.
    QTest::newRow("document: my \"odd\" file's name.txt")
        << "" << fx("docs/my \"odd\" file's name.txt") << QStringList{};
    QTest::newRow("document: a b;$(touch pwned).txt")
        << "" << fx("docs/a b;$(touch pwned).txt") << QStringList{};
    QTest::newRow("document: `touch pwned`.txt") << ""
                                                 << "`touch pwned`.txt" << QStringList{};
    QTest::newRow("document: %f %U %%.txt") << ""
                                            << "%f %U %%.txt" << QStringList{};
    QTest::newRow("document: a^b.txt") << ""
                                       << "a^b.txt" << QStringList{};
    QTest::newRow("document: a\\b\\\\c.txt") << ""
                                             << "a\\b\\\\c.txt" << QStringList{};
    QTest::newRow("document: \"\\$x\\\"") << ""
                                          << "\"\\$x\\\"" << QStringList{};
    QTest::newRow("document: -rf") << "--"
                                   << "-rf" << QStringList{"--"};
    QTest::newRow("document: ' x.txt '") << ""
                                         << " x.txt " << QStringList{};
    QTest::newRow("document: a\\nb.txt") << ""
                                         << "a\nb.txt" << QStringList{};
    QTest::newRow("document: 日本語 ファイル.txt") << ""
                                                   << "日本語 ファイル.txt" << QStringList{};
}

void TestLaunch::startArguments() {
    QFETCH(QString, arguments);
    QFETCH(QString, document);
    QFETCH(QStringList, expected);
    launch::startProgram(recorder() + ' ' + arguments, document, fx("work"));
    // The call returns without waiting for the program to finish, so the test polls for the record
    // for up to ten seconds. By then the script has done its work, which is why looking for stray
    // files makes sense just after this line.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(fx("record.args")), 10000);
    QCOMPARE(pwnedFiles(), QStringList{});
    QCOMPARE(recorded(), expected + QStringList{document});
}

// A name with a slash in it is resolved against the working directory given to the call, not the
// one of the test process, and a bare name is searched in PATH. The last row has both a blank and
// a slash in a relative path, so it needs quotes as well.
void TestLaunch::programLookup_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("workingDirectory");

    QTest::newRow("absolute path in quotes") << recorder() << fx("work");
    QTest::newRow("absolute path, value form with blank") << recorder() + ' ' << fx("work");
    QTest::newRow("bare name through PATH") << "mirufon-recorder" << fx("work");
    QTest::newRow("./recorder from the working directory") << "./recorder" << fx("bin dir");
    QTest::newRow("\"bin dir/recorder\" from the working directory")
        << "\"bin dir/recorder\"" << fx();
}

void TestLaunch::programLookup() {
    QFETCH(QString, text);
    QFETCH(QString, workingDirectory);
    launch::startProgram(text, "doc.txt", workingDirectory);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(fx("record.args")), 10000);
    QCOMPARE(recorded(), QStringList{"doc.txt"});
}

void TestLaunch::workingDirectory_data() {
    QTest::addColumn<QString>("workingDirectory");
    QTest::addColumn<QString>("expected");

    QTest::newRow("'work dir'") << fx("work dir") << QFileInfo(fx("work dir")).canonicalFilePath();
    QTest::newRow("empty: the current one")
        << QString() << QFileInfo(QDir::currentPath()).canonicalFilePath();
}

void TestLaunch::workingDirectory() {
    QFETCH(QString, workingDirectory);
    QFETCH(QString, expected);
    // canonicalFilePath() gives an empty string for a path that does not exist. Such a row would
    // have no directory to compare with, so it is stopped here rather than at the comparison.
    QVERIFY(!expected.isEmpty());
    launch::startProgram(recorder(), "doc.txt", workingDirectory);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(fx("record.args")), 10000);
    QCOMPARE(recordedCwd(), expected);
}

// The codes separate the stages of a start. In these rows 5 goes with text or a document that
// cannot be made into a command, 53 with a program that is not there, 70 with one that is there
// but may not be run, and 75 with a bad working directory or a file the system cannot execute.
void TestLaunch::startFailures_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("workingDirectory");
    QTest::addColumn<int>("code");
    const QString doc = "doc.txt";
    const QString work = fx("work");
    // Fixture paths given as program text need quotes, because some hold a blank, as "bin
    // dir/noformat" does.
    const auto quoted = [](const QString &path) { return '"' + path + '"'; };

    QTest::newRow("empty text") << "" << doc << work << 5;
    QTest::newRow("blanks only") << "   " << doc << work << 5;
    QTest::newRow("%i %c %k only") << "%i %c %k" << doc << work << 5;
    QTest::newRow("\"\" as the program") << "\"\" --a" << doc << work << 5;
    QTest::newRow("unclosed double quote") << recorder() + " \"two" << doc << work << 5;
    QTest::newRow("unclosed single quote") << recorder() + " 'two" << doc << work << 5;
    // An argument passed to a program ends at its first zero byte, so this name could reach it
    // just as "a". The start has to be refused instead of opening a different document.
    QTest::newRow("document with U+0000")
        << recorder() << "a" + QString(QChar(0)) + "b" << work << 5;
    QTest::newRow("working directory with an undecodable byte, missing")
        << recorder() << doc << fs::decodeName(fx().toUtf8() + "/w\xe9") << 75;
    QTest::newRow("missing absolute path") << quoted(fx("no-such-program")) << doc << work << 53;
    QTest::newRow("missing bare name") << "zqx-no-such-program" << doc << work << 53;
    QTest::newRow("missing ./no-such-program") << "./no-such-program" << doc << work << 53;
    QTest::newRow("path through a missing directory")
        << quoted(fx("no-dir/program")) << doc << work << 53;
    // A file in the middle of the path is treated like a missing directory: the program is not
    // found, rather than found and refused.
    QTest::newRow("path through a file") << quoted(fx("plain.txt/program")) << doc << work << 53;
    QTest::newRow("file without execute permission")
        << quoted(fx("plain.txt")) << doc << work << 70;
    QTest::newRow("bare name in PATH without execute permission")
        << "mirufon-plain" << doc << work << 70;
    QTest::newRow("directory") << quoted(fx("work")) << doc << work << 70;
    QTest::newRow("missing working directory") << recorder() << doc << fx("no-such-dir") << 75;
    QTest::newRow("file of no runnable format")
        << quoted(fx("bin dir/noformat")) << doc << work << 75;
}

void TestLaunch::startFailures() {
    QFETCH(QString, text);
    QFETCH(QString, document);
    QFETCH(QString, workingDirectory);
    QFETCH(int, code);
    try {
        launch::startProgram(text, document, workingDirectory);
        // Reached when the call did not throw. QFAIL records the failure and returns, so the
        // handler below, meant for the expected error, does not run.
        QFAIL("started");
    } catch (const fs::Error &error) {
        QCOMPARE(error.code, code);
    }
}

// Names that are not UTF-8 reach the program byte for byte, as does a working directory so
// named.
void TestLaunch::documentBytes_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("Shift-JIS テスト.txt") << QByteArray("\x83\x65\x83\x58\x83\x67.txt");
    QTest::newRow("Latin-1 caf\\xe9.txt") << QByteArray("caf\xe9.txt");
    QTest::newRow("\\xff\\xfe and a blank") << QByteArray("\xff\xfe x");
    QTest::newRow("-rf \\x83;$(touch pwned)") << QByteArray("-rf \x83;$(touch pwned)");
}

void TestLaunch::documentBytes() {
    QFETCH(QByteArray, name);
    // The directory's own name is not UTF-8 either, so it is built as bytes and made with mkdir.
    // It then goes through fs::decodeName, and the comparisons below check that the start turns
    // the decoded text back into exactly these bytes.
    const QByteArray dir = QFile::encodeName(fx("work")) + "/w\x83\x65";
    QVERIFY(::mkdir(dir.constData(), 0755) == 0);
    const QString document = fs::decodeName(dir + '/' + name);
    launch::startProgram(recorder() + " --x", document, fs::decodeName(dir));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(fx("record.args")), 10000);
    QCOMPARE(recordedBytes(), (QList<QByteArray>{"--x", dir + '/' + name}));
    QFile cwd(fx("record.cwd"));
    QVERIFY(cwd.open(QIODevice::ReadOnly));
    // Compared as bytes, including the newline that pwd adds. Just the parent can be resolved by
    // QFileInfo; the undecodable last part is put on by hand.
    QCOMPARE(cwd.readAll(),
             QFile::encodeName(QFileInfo(fx("work")).canonicalFilePath()) + "/w\x83\x65\n");
    QCOMPARE(pwnedFiles(), QStringList{});
}

// Exec lines that a shell would read as commands, or that are broken, opening a document of a
// hostile name: whatever the line, only the line's own program starts, with its words as
// literal arguments and the document as the last, or nothing starts.
void TestLaunch::hostileExecLines_data() {
    QTest::addColumn<QString>("exec"); // "R" stands for the recorder, found through PATH
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<int>("status"); // launch::Opened::Status
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("arguments"); // before the document
    const int started = launch::Opened::Started, none = launch::Opened::NoAssociation,
              failed = launch::Opened::Failed;
    const QByteArray plain = "a b.txt";

    QTest::newRow("R a;touch pwned %f")
        << "R a;touch pwned %f" << plain << started << 0 << QStringList{"a;touch", "pwned"};
    QTest::newRow("R a | touch pwned %f") << "R a | touch pwned %f" << plain << started << 0
                                          << QStringList{"a", "|", "touch", "pwned"};
    QTest::newRow("R a && touch pwned %f") << "R a && touch pwned %f" << plain << started << 0
                                           << QStringList{"a", "&&", "touch", "pwned"};
    QTest::newRow("R $(touch pwned) %f")
        << "R $(touch pwned) %f" << plain << started << 0 << QStringList{"$(touch", "pwned)"};
    QTest::newRow("R `touch pwned` %f")
        << "R `touch pwned` %f" << plain << started << 0 << QStringList{"`touch", "pwned`"};
    QTest::newRow("R > pwned %f") << "R > pwned %f" << plain << started << 0
                                  << QStringList{">", "pwned"};
    QTest::newRow("R \\\": escaped quote outside quotes %f")
        << "R \\\" %f" << plain << started << 0 << QStringList{"\""};
    // The backslash escapes the blank after it, so the program receives one argument made of a
    // single blank, and the code is still a word of its own.
    QTest::newRow("R \\ %f: lone backslash")
        << "R \\ %f" << plain << started << 0 << QStringList{" "};
    // Program text ends at the caret, so whatever is broken behind the field code is never split
    // and cannot stop the start. This row and the next have a stray backslash and an open quote
    // there.
    QTest::newRow("R %f \\: lone backslash at the end")
        << "R %f \\" << plain << started << 0 << QStringList{};
    QTest::newRow("R %f \"tail: quote left open after the code")
        << "R %f \"tail" << plain << started << 0 << QStringList{};
    // Inside a quote that is never closed the code is not replaced, so the value has no caret.
    // That counts as no association, and the broken line is not run even in part.
    QTest::newRow("R \"open %f: code inside an unclosed quote")
        << "R \"open %f" << plain << none << 0 << QStringList{};
    QTest::newRow("R 'open %f: code inside an unclosed single quote")
        << "R 'open %f" << plain << none << 0 << QStringList{};
    QTest::newRow("R \"x\" 'y %U %%") << "R \"x\" 'y %U %%" << plain << none << 0 << QStringList{};
    QTest::newRow("R %% %U") << "R %% %U" << plain << started << 0 << QStringList{"%"};
    QTest::newRow("R %U %%") << "R %U %%" << plain << started << 0 << QStringList{};
    // A code at the very start leaves an empty program text. An association was found, but there
    // is nothing to run, so the outcome is a failure with code 5 and not a missing association.
    QTest::newRow("%f only") << "%f" << plain << failed << 5 << QStringList{};
    QTest::newRow("%U %% only") << "%U %%" << plain << failed << 5 << QStringList{};
    QTest::newRow("\"\" %f: empty program") << "\"\" %f" << plain << failed << 5 << QStringList{};
    QTest::newRow("empty Exec") << "" << plain << none << 0 << QStringList{};
    QTest::newRow("R --flag: no field code") << "R --flag" << plain << none << 0 << QStringList{};

    const QByteArray hostile = "-rf 'q\" $(touch pwned);`id`\nx.txt";
    QTest::newRow("R %f, document -rf 'q\" $(touch pwned);`id`\\nx.txt")
        << "R %f" << hostile << started << 0 << QStringList{};
    QTest::newRow("R %f, document ' lead and trail.txt '")
        << "R %f" << QByteArray(" lead and trail.txt ") << started << 0 << QStringList{};
    QTest::newRow("R %f, document Shift-JIS テスト.txt")
        << "R %f" << QByteArray("\x83\x65\x83\x58\x83\x67.txt") << started << 0 << QStringList{};
    QTest::newRow("R %f, document 日本語 名前.txt")
        << "R %f" << QByteArray("日本語 名前.txt") << started << 0 << QStringList{};
    // 251 letters and ".txt" make 255 bytes, the longest file name common Linux file systems
    // allow.
    QTest::newRow("R %f, document of 255 bytes")
        << "R %f" << QByteArray(251, 'n') + ".txt" << started << 0 << QStringList{};
    // The value is seen through the old 200-character buffer: 199 characters.
    QTest::newRow("caret at the 199th character")
        << "R <pad198> %f" << plain << started << 0 << QStringList{"<pad198>"};
    QTest::newRow("caret past the 199th character")
        << "R <pad199> %f" << plain << none << 0 << QStringList{};
    QTest::newRow("300 characters without the caret seen")
        << "R <pad300> %f" << plain << none << 0 << QStringList{};
}

// Writes the row's Exec line into a desktop file, creates the document and opens it through the
// whole chain. When the line is escaped for the file, backslashes must be doubled before newlines
// are turned into "\n"; the other way round, the backslash of the new escape would be doubled too
// and the newline lost.
void TestLaunch::hostileExecLines() {
    QFETCH(QString, exec);
    QFETCH(QByteArray, document);
    QFETCH(int, status);
    QFETCH(int, code);
    QFETCH(QStringList, arguments);
    // Padding that puts the caret at a given place of the value ("R", a blank, the padding, a
    // blank, the caret): 0-based index 198 is the last character the buffer keeps.
    const auto pad = [&](int caretAt) {
        // The 2 stands for the blanks on either side of the padding. The program's name has 16
        // characters, so pad(198) is 180 long and the caret stands at 16 + 1 + 180 + 1 = 198, the
        // last index kept. pad(199) moves it one further, and it is cut off.
        return QString(caretAt - int(associated().size()) - 2, 'p');
    };
    const std::pair<const char *, QString> pads[] = {
        {"<pad198>", pad(198)}, {"<pad199>", pad(199)}, {"<pad300>", pad(300)}};
    // The marks are replaced in the line and in the expected arguments alike, so both hold the
    // same padding. Rows without a mark are left as they are.
    for (const auto &[mark, text] : pads) {
        exec.replace(mark, text);
        arguments.replaceInStrings(mark, text);
    }
    // Anchored to the start and including the blank, so just the program word is replaced and a
    // capital R elsewhere in the line stays. Lines that do not begin with it, such as "%f", are
    // tested as written.
    exec.replace(QRegularExpression("^R "), associated() + ' ');
    // The desktop file holds the line with its string escapes.
    write("data-a/applications/hostile.desktop",
          app(QString(exec).replace("\\", "\\\\").replace("\n", "\\n")));
    write("config-home/mimeapps.list", defaults("text/plain=hostile.desktop"));
    // The document is made under a plain name and then renamed by bytes, since QFile takes a
    // QString and some of the names are not UTF-8.
    const QByteArray docs = QFile::encodeName(fx("docs"));
    QFile file(QFile::decodeName(docs + "/x"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(::rename((docs + "/x").constData(), (docs + '/' + document).constData()) == 0);

    const launch::Opened opened =
        launch::openDocument(fs::decodeName(docs), fs::decodeName(document), "TXT");
    QCOMPARE(int(opened.status), status);
    QCOMPARE(opened.code, code);
    if (status == launch::Opened::Started) {
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(fx("record.args")), 10000);
        QList<QByteArray> expected;
        for (const QString &arg : std::as_const(arguments))
            expected += arg.toUtf8();
        // The document is expected last and with its full path, byte for byte, although
        // openDocument was given directory and name separately.
        expected += docs + '/' + document;
        QCOMPARE(recordedBytes(), expected);
    } else {
        QTest::qWait(200); // nothing was to start; a start would have been too late to see
        QVERIFY(!QFile::exists(fx("record.args")));
    }
    QCOMPARE(pwnedFiles(), QStringList{});
    // The directory must still hold the document and nothing else. This also catches files that a
    // wrongly run command created under a name other than pwned, and a document that was renamed
    // or deleted.
    QCOMPARE(fs::listFiles(fx("docs"), true), QStringList{fs::decodeName(document)});
}

// The whole way: extension -> value -> program text -> started with the document.
void TestLaunch::associationToStart() {
    // The Exec line has a quoted argument and a field code, so the row passes through each stage:
    // the quotes must survive the lookup and be taken away just at the start.
    write("data-b/applications/rec.desktop",
          app(associated() + " --flag \"two words\" %U", "MimeType=text/plain;\n"));
    write("config-home/mimeapps.list", defaults("text/plain=rec.desktop"));
    // The blanks after the extension are trimmed before the lookup and do not appear behind the
    // caret in the value.
    const QString value = launch::associationValue("Extensions", "TXT  ", "", 200);
    QCOMPARE(value, associated() + " --flag \"two words\" ^.TXT");

    const QString document = fx("docs/a b;$(touch pwned).TXT");
    // programText() cuts the value at the caret, which leaves the program, --flag and the quoted
    // words. startProgram() splits that and adds the document itself, so the ".TXT" behind the
    // caret is never used as an argument.
    launch::startProgram(launch::programText(value), document, fx("work"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(fx("record.args")), 10000);
    QCOMPARE(pwnedFiles(), QStringList{});
    QCOMPARE(recorded(), (QStringList{"--flag", "two words", document}));
    QCOMPARE(recordedCwd(), QFileInfo(fx("work")).canonicalFilePath());
}

// Runs with a QCoreApplication, so no display is needed. The class is declared in this source
// file, so the moc output has to be included after it.
QTEST_GUILESS_MAIN(TestLaunch)
#include "tst_launch.moc"
