// The program's error codes: their texts and what each failing call answers.

#include "support/fsfixture.h"

namespace {

// Checks the numeric codes that fs calls give for failures, and that each code tested has a text
// of its own. Table rows name an action, up to two operands and the expected code; failureCodes
// builds a fixed tree, runs the action by path and then relative to an open directory, and wants
// the same code and an unchanged tree both times. The last test makes whole volumes read-only and
// expects every change in them to be refused while reading still works. The actions travel through
// the table as int and are cast back for the switches.
enum Action { RemoveFile, Rename, CopyKeep, CopyReplace, ListFiles };

} // namespace

class TestFsErrors : public QObject, FsFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void errorCarriesItsText() {
        const int codes[] = {5, 7, 53, 57, 58, 61, 70, 71, 74, 75, 76};
        // The text for a number that is no known code serves as the fallback to compare with: a
        // listed code that gives this same text has none of its own.
        const QString unknown = fs::errorText(9999);
        QSet<QString> seen;
        for (int code : codes) {
            const fs::Error error(code);
            QCOMPARE(error.code, code);
            QCOMPARE(error.text, fs::errorText(code));
            QVERIFY2(error.text != unknown, qPrintable(QString::number(code)));
            seen.insert(error.text);
        }
        // The set drops duplicates, so it reaches the number of codes only if no two of them share
        // a text.
        QCOMPARE(seen.size(), qsizetype(std::size(codes)));
        QCOMPARE(fs::Error(53).text, QStringLiteral("ファイルが見つかりません。"));
        QCOMPARE(fs::Error(75).text, QStringLiteral("パス名が無効です。"));
        QCOMPARE(fs::Error(7).text, QStringLiteral("メモリが不足しています。"));
    }

    // Real failures on real files; a failure must leave the tree exactly as it was.
    void failureCodes_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("code");

        // The length is given because the conversion would otherwise stop at the NUL: 8
        // characters, the NUL and one more make 10. Cut at the NUL, the name would mean the
        // existing file.txt, so the expected 5 also guards that file from being removed by
        // mistake.
        const QString withNul = QString::fromUtf8("file.txt\0x", 10);
        // The same on a file system with neither hard links nor rename flags.
        for (const char *kind : {"", "fuse"}) {
            // Starts a row with its kind already filled in, so the lines below add just the
            // action, both operands and the code. The prefix keeps the row names of the two rounds
            // apart.
            auto row = [kind](const char *name) -> QTestData & {
                return QTest::addRow("%s%s", *kind ? "fuse: " : "", name)
                       << QString::fromLatin1(kind);
            };
            row("remove nodir/file.txt") << int(RemoveFile) << "nodir/file.txt"
                                         << "" << 76;
            row("remove missing.txt") << int(RemoveFile) << "missing.txt"
                                      << "" << 53;
            row("remove readonly.txt") << int(RemoveFile) << "readonly.txt"
                                       << "" << 75;
            row("remove sub (a directory)") << int(RemoveFile) << "sub"
                                            << "" << 75;
            row("remove file.txt<NUL>x") << int(RemoveFile) << withNul << "" << 5;
            row("rename file.txt onto other.txt") << int(Rename) << "file.txt"
                                                  << "other.txt" << 58;
            row("rename file.txt onto sub") << int(Rename) << "file.txt"
                                            << "sub" << 58;
            // A plain rename of a file onto itself succeeds without doing anything. Here the
            // target exists, so the rule against replacing applies and gives 58.
            row("rename file.txt onto itself") << int(Rename) << "file.txt"
                                               << "file.txt" << 58;
            row("rename missing.txt") << int(Rename) << "missing.txt"
                                      << "new.txt" << 53;
            row("rename into nodir/") << int(Rename) << "file.txt"
                                      << "nodir/new.txt" << 76;
            row("rename into other.txt/ (not a directory)") << int(Rename) << "file.txt"
                                                            << "other.txt/new.txt" << 76;
            // A directory cannot be moved below itself. Both the source and the parent of the
            // target exist, so the answer is neither 53 nor 76.
            row("rename sub into sub/deeper") << int(Rename) << "sub"
                                              << "sub/deeper" << 5;
            row("copy missing.txt") << int(CopyKeep) << "missing.txt"
                                    << "new.txt" << 53;
            row("copy nodir/a.txt") << int(CopyKeep) << "nodir/a.txt"
                                    << "new.txt" << 76;
            row("copy into nodir/") << int(CopyKeep) << "file.txt"
                                    << "nodir/new.txt" << 76;
            row("copy onto other.txt") << int(CopyKeep) << "file.txt"
                                       << "other.txt" << 58;
            row("copy onto itself") << int(CopyKeep) << "file.txt"
                                    << "file.txt" << 58;
            row("copy sub (a directory)") << int(CopyKeep) << "sub"
                                          << "new.txt" << 75;
            row("replace sub (a directory)") << int(CopyReplace) << "file.txt"
                                             << "sub" << 75;
            row("replace readonly.txt") << int(CopyReplace) << "file.txt"
                                        << "readonly.txt" << 75;
            // With replacing allowed, an existing target is no longer the obstacle, so the code is
            // 70 and not the 58 of the row "copy onto itself".
            row("replace file.txt with itself") << int(CopyReplace) << "file.txt"
                                                << "file.txt" << 70;
            // Two names for one inode: comparing paths would miss that source and target are the
            // same file, and writing to the target could destroy the source.
            row("replace via a hard link to itself") << int(CopyReplace) << "file.txt"
                                                     << "hardlink.txt" << 70;
            row("list missing/") << int(ListFiles) << "missing"
                                 << "" << 76;
            row("list file.txt (not a directory)") << int(ListFiles) << "file.txt"
                                                   << "" << 76;
        }
    }
    void failureCodes() {
        QFETCH(QString, kind);
        QFETCH(int, action);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, code);
        const Workspace workspace(kind, root);
        MOUNT_OR_SKIP(workspace);
        enter(workspace);

        QVERIFY(writeFile(at("file.txt"), "file"));
        QVERIFY(writeFile(at("other.txt"), "other"));
        QVERIFY(writeFile(at("readonly.txt"), "read-only", 0444));
        QVERIFY(QDir(base).mkpath("sub"));
        QVERIFY(writeFile(at("sub/inner.txt"), "inner"));
        // Made where the files are, for a file system that has no links of its own.
        const QString real = workspace.real();
        // Gives file.txt a second name for the hard link row. It is made before the snapshot, so
        // it belongs to the expected state.
        QVERIFY(::link(QFile::encodeName(real + "/file.txt").constData(),
                       QFile::encodeName(real + "/hardlink.txt").constData()) == 0);
        // Taken from the real directory behind the workspace, so leftovers show up there even when
        // the calls go through another file system on top.
        const auto before = snapshot(real);

        QCOMPARE(codeOf([&] {
                     switch (Action(action)) {
                     case RemoveFile:
                         fs::removeFile(at(a));
                         break;
                     case Rename:
                         fs::renameNoReplace(at(a), at(b));
                         break;
                     case CopyKeep:
                         fs::copyFile(at(a), at(b), fs::Existing::Fail);
                         break;
                     case CopyReplace:
                         fs::copyFile(at(a), at(b), fs::Existing::Replace);
                         break;
                     case ListFiles:
                         fs::listFiles(at(a));
                         break;
                     }
                 }),
                 code);
        QCOMPARE(snapshot(real), before);

        // The same names relative to the open directory fail the same way.
        const fs::Directory dir(base);
        int relative = 0;
        switch (Action(action)) {
        case RemoveFile:
            relative = codeOf([&] { fs::removeFile(dir, a); });
            break;
        case Rename:
            relative = codeOf([&] { fs::renameNoReplace(dir, a, dir, b); });
            break;
        case CopyKeep:
        case CopyReplace:
            relative = codeOf([&] {
                fs::copyFile(dir, a, dir, b,
                             action == CopyKeep ? fs::Existing::Fail : fs::Existing::Replace,
                             fs::Flush::Each);
            });
            break;
        // Listing is tested by path only, so such a row is finished here.
        case ListFiles:
            return;
        }
        QCOMPARE(relative, code);
        QCOMPARE(snapshot(real), before);
    }

    void readOnlyFileSystem_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("tmpfs remounted read-only") << "tmpfs";
        QTest::newRow("ext4 remounted read-only") << "ext4";
        QTest::newRow("read-only bind mount") << "bind";
    }
    void readOnlyFileSystem() {
        QFETCH(QString, kind);
        std::unique_ptr<Scratch> disk;
        std::unique_ptr<BindMount> bind;
        if (kind == QLatin1String("bind")) {
            QVERIFY(QDir(root).mkpath("real"));
            // Written through the real directory, since the bind mount made next refuses writes.
            // The other branch writes its file before the remount for the same reason.
            QVERIFY(writeFile(at("real/a.txt"), "on disk"));
            bind = std::make_unique<BindMount>(at("real"), at("disk"), true);
            MOUNT_OR_SKIP(*bind);
        } else {
            disk = std::make_unique<Scratch>(kind, at("disk"), 16);
            MOUNT_OR_SKIP(*disk);
            QVERIFY(writeFile(at("disk/a.txt"), "on disk"));
            QVERIFY(disk->remountReadOnly());
        }
        // Lies on the writable side as a source for copies, so a refusal can only come from the
        // target's volume.
        QVERIFY(writeFile(at("outside.txt"), "outside"));

        QCOMPARE(codeOf([&] { fs::removeFile(at("disk/a.txt")); }), 75);
        QCOMPARE(codeOf([&] { fs::renameNoReplace(at("disk/a.txt"), at("disk/b.txt")); }), 75);
        // A copy to a new name and a copy over an existing file are both tried, as the first has
        // to create an entry and the second has to replace one.
        QCOMPARE(codeOf([&] { fs::copyFile(at("outside.txt"), at("disk/b.txt")); }), 75);
        QCOMPARE(codeOf([&] {
                     fs::copyFile(at("outside.txt"), at("disk/a.txt"), fs::Existing::Replace);
                 }),
                 75);
        const fs::Directory dir(at("disk"));
        const fs::Directory outside(root);
        // A move out of it is refused before its copy is made: by the volume, not by the file.
        fs::Stamp own;
        QVERIFY(!fs::linkStampOf(dir, "a.txt", own));
        // The file itself is an ordinary one, so its stamp passes. Only asking about the open
        // directory brings out the 75, so a caller needs both answers before it starts copying.
        QCOMPARE(fs::removableAs(own), 0);
        QCOMPARE(fs::removableIn(dir), 75);
        QCOMPARE(codeOf([&] { fs::removeFile(dir, "a.txt"); }), 75);
        QCOMPARE(codeOf([&] { fs::renameNoReplace(dir, "a.txt", dir, "b.txt"); }), 75);
        QCOMPARE(codeOf([&] {
                     fs::copyFile(outside, "outside.txt", dir, "b.txt", fs::Existing::Fail,
                                  fs::Flush::Later);
                 }),
                 75);
        QCOMPARE(codeOf([&] {
                     fs::copyFile(outside, "outside.txt", dir, "a.txt", fs::Existing::Replace,
                                  fs::Flush::Later);
                 }),
                 75);
        // The listing shows that the refused renames and copies left neither b.txt nor any partial
        // file behind.
        QCOMPARE(filesSeenByQt(at("disk")), QStringList{"a.txt"});
        QCOMPARE(readFile(at("disk/a.txt")), QByteArray("on disk"));

        // Reading from it still works.
        fs::copyFile(at("disk/a.txt"), at("copied.txt"));
        QCOMPARE(readFile(at("copied.txt")), QByteArray("on disk"));
    }
};

QTEST_GUILESS_MAIN(TestFsErrors)
#include "tst_fs_errors.moc"
