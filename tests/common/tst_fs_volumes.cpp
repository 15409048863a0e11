// Volumes: the drive list, the volume of a path, and what each kind of volume is told.

#include "support/fsfixture.h"

class TestFsVolumes : public QObject, FsFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // A volume sync puts a local volume on its disk; through FUSE it reaches no disk, and each
    // file must be flushed on its own.
    void volumeSyncReaches_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("reaches");
        QTest::newRow("tmpfs") << QString("tmpfs") << true;
        QTest::newRow("ext4") << QString("ext4") << true;
        QTest::newRow("fuse") << QString("fuse") << false;
    }
    void volumeSyncReaches() {
        QFETCH(QString, kind);
        QFETCH(bool, reaches);
        const Workspace workspace(kind, root);
        MOUNT_OR_SKIP(workspace);
        QCOMPARE(fs::volumeSyncReaches(fs::Directory(workspace.dir())), reaches);
    }

    // Memory cards and Windows disks are known by their type, through the kernel's drivers
    // and through FUSE; other volumes are not taken for them.
    void windowsFormattedVolumes_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("windows");
        QTest::addColumn<bool>("reaches"); // the volume sync
        QTest::newRow("tmpfs") << QString("tmpfs") << false << true;
        QTest::newRow("ext4") << QString("ext4") << false << true;
        QTest::newRow("fuse") << QString("fuse") << false << false;
        QTest::newRow("vfat") << QString("vfat") << true << true;
        QTest::newRow("exfat") << QString("exfat") << true << true;
        QTest::newRow("ntfs") << QString("ntfs") << true << true;
    }
    void windowsFormattedVolumes() {
        QFETCH(QString, kind);
        QFETCH(bool, windows);
        QFETCH(bool, reaches);
        Scratch volume(kind, at(kind), 64);
        MOUNT_OR_SKIP(volume);
        QVERIFY(QDir().mkpath(at(kind + "/DCIM")));
        QCOMPARE(fs::takesWindowsNamesOnly(at(kind + "/DCIM")), windows);
        // FUSE drivers pass no volume sync on, whatever they serve.
        const bool fuse = QStorageInfo(at(kind)).fileSystemType().startsWith("fuse");
        QCOMPARE(fs::volumeSyncReaches(fs::Directory(at(kind))), reaches && !fuse);
        QVERIFY(!fs::takesWindowsNamesOnly(at(kind + "/missing")));
    }

    void volumes() {
        const QList<fs::Volume> before = fs::readDrives().volumes;
        QVERIFY(!before.isEmpty());
        QCOMPARE(before.constFirst().root, QStringLiteral("/"));
        for (const fs::Volume &v : before) {
            for (const char *system : {"/proc", "/sys", "/dev", "/run"})
                QVERIFY2(!v.root.startsWith(QLatin1String(system)), qPrintable(v.root));
        }

        Mount disk(at("disk"), "size=1m");
        MOUNT_OR_SKIP(disk);
        const QString mount = at("disk");
        QVERIFY(fs::readDrives().volumes.contains(fs::Volume{mount, {}}));
        QVERIFY(QDir(root).mkpath("disk/sub"));
        QVERIFY(writeFile(at("disk/a.txt"), "a"));
        QVERIFY(writeFile(at("outside.txt"), "o"));
        QVERIFY(makeLink("disk/sub", at("into-disk")));

        QCOMPARE(fs::volumeOf(at("disk/a.txt")).root, mount);
        QCOMPARE(fs::volumeOf(at("disk/missing/deeper.txt")).root, mount);
        QCOMPARE(fs::volumeOf(at("into-disk/missing.txt")).root, mount);
        QCOMPARE(fs::volumeOf(at("disk")).root, mount);
        QVERIFY(fs::volumeOf(root).root != mount);
        QVERIFY(QDir(root).mkpath("disk-not"));
        QVERIFY(fs::volumeOf(at("disk-not/x")).root != mount); // a name that merely starts alike

        QVERIFY(fs::sameVolume(at("disk/a.txt"), at("disk/sub/new.txt")));
        QVERIFY(fs::sameVolume(at("outside.txt"), at("new.txt")));
        QVERIFY(!fs::sameVolume(at("disk/a.txt"), at("outside.txt")));
        QVERIFY(!fs::sameVolume(at("into-disk"), root));

        const fs::Volume diskVolume = fs::volumeOf(mount);
        QCOMPARE(fs::currentDirOn(diskVolume), mount);
        QVERIFY(::chdir(QFile::encodeName(at("disk/sub")).constData()) == 0);
        QCOMPARE(fs::currentDirOn(diskVolume), at("disk/sub"));
        QCOMPARE(fs::currentDirOn(fs::volumeOf(root)), fs::volumeOf(root).root);
        QVERIFY(::chdir("/") == 0);

        try {
            fs::renameNoReplace(at("outside.txt"), at("disk/outside.txt"));
            QFAIL("renamed across volumes");
        } catch (const fs::Error &e) {
            QCOMPARE(e.code, 74);
        }
        QCOMPARE(readFile(at("outside.txt")), QByteArray("o"));
        QVERIFY(!fs::exists(at("disk/outside.txt")));
    }

    // A mount that no longer answers (a share whose server is gone, a FUSE daemon that hangs)
    // keeps neither the drive list nor the volume of a local path waiting: it is listed by its
    // mount point without a label, and the list read again does not wait for it again.
    void hungMountIsListedWithoutWaitingForIt() {
        const QString mount = at("hung");
        HungFuseMount hung(at("hung.backing"), mount);
        MOUNT_OR_SKIP(hung);
        for (int reading = 0; reading < 2; ++reading) {
            const QList<fs::Volume> list = fs::readDrives().volumes;
            QVERIFY2(!hung.wokenByWatchdog(), "the drive list waited for the hung mount");
            QCOMPARE(list.constFirst().root, QStringLiteral("/"));
            const qsizetype row = list.indexOf(fs::Volume{mount, {}});
            QVERIFY(row >= 0);
            QCOMPARE(list[row].label, QString());
        }
        QVERIFY(writeFile(at("local.txt"), "l"));
        QCOMPARE(fs::volumeOf(at("local.txt")), fs::volumeOf(root));
        QVERIFY(!hung.wokenByWatchdog());
    }

    // A path's volume is the mount that really holds it, also one the drive list leaves out,
    // whatever bytes its mount point holds; sameVolume() says what a rename then does.
    void volumeOfMounts_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("under"); // "" for the test's directory
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("tmpfs at disk") << "tmpfs"
                                       << "" << QByteArray("disk");
        QTest::newRow("ext4 at disk") << "ext4"
                                      << "" << QByteArray("disk");
        QTest::newRow("fuse at disk") << "fuse"
                                      << "" << QByteArray("disk");
        QTest::newRow("tmpfs at 'disk one' (space)") << "tmpfs"
                                                     << "" << QByteArray("disk one");
        QTest::newRow("tmpfs at a<tab>b") << "tmpfs"
                                          << "" << QByteArray("a\tb");
        QTest::newRow("tmpfs at a<newline>b") << "tmpfs"
                                              << "" << QByteArray("a\nb");
        QTest::newRow("tmpfs at a\\b (backslash)") << "tmpfs"
                                                   << "" << QByteArray("a\\b");
        QTest::newRow("tmpfs at a\\040b (an escape spelled out)") << "tmpfs"
                                                                  << "" << QByteArray("a\\040b");
        QTest::newRow("tmpfs at shift-jis 83 66 83 42 83 58 83 4e")
            << "tmpfs"
            << "" << QByteArray("\x83\x66\x83\x42\x83\x58\x83\x4e");
        QTest::newRow("tmpfs under /dev/shm") << "tmpfs"
                                              << "/dev/shm" << QByteArray("disk");
        QTest::newRow("tmpfs under /run") << "tmpfs"
                                          << "/run" << QByteArray("disk");
    }
    void volumeOfMounts() {
        QFETCH(QString, kind);
        QFETCH(QString, under);
        QFETCH(QByteArray, name);
        QString parent = root;
        std::shared_ptr<void> removeParent;
        if (!under.isEmpty()) {
            if (::geteuid() != 0)
                QSKIP("mounting a file system needs root");
            QByteArray made = QFile::encodeName(under) + "/tst_fs-XXXXXX";
            if (!::mkdtemp(made.data()))
                QSKIP(qPrintable(under + QStringLiteral(": ") +
                                 QString::fromLocal8Bit(std::strerror(errno))));
            parent = QFile::decodeName(made);
            removeParent = std::shared_ptr<void>(nullptr, [made](void *) {
                std::error_code ignored;
                std::filesystem::remove_all(made.toStdString(), ignored);
            });
        }
        const QString mount = fs::joinPath(parent, fs::decodeName(name));
        Scratch disk(kind, mount, 16);
        MOUNT_OR_SKIP(disk);
        QVERIFY(::mkdir(fs::encodeName(mount + "/sub").constData(), 0755) == 0);
        QVERIFY(writeFile(mount + "/a.txt", "a"));
        QVERIFY(writeFile(parent + "/outside.txt", "o"));

        QCOMPARE(fs::volumeOf(mount).root, mount);
        QCOMPARE(fs::volumeOf(mount + "/a.txt").root, mount);
        QCOMPARE(fs::volumeOf(mount + "/sub/missing/deeper.txt").root, mount);
        QVERIFY(fs::volumeOf(parent).root != mount);
        QVERIFY(fs::sameVolume(mount + "/a.txt", mount + "/sub/new.txt"));
        QVERIFY(!fs::sameVolume(mount + "/a.txt", parent + "/outside.txt"));
        QCOMPARE(codeOf([&] { fs::renameNoReplace(mount + "/a.txt", parent + "/a.txt"); }), 74);
        fs::renameNoReplace(mount + "/a.txt", mount + "/sub/a.txt");
        QCOMPARE(readFile(mount + "/sub/a.txt"), QByteArray("a"));
    }

    // The system's own tmpfs mounts are volumes of their own, though not drives.
    void volumeOfSystemMounts_data() {
        QTest::addColumn<QString>("dir");
        QTest::newRow("/dev/shm") << "/dev/shm";
        QTest::newRow("/run") << "/run";
    }
    void volumeOfSystemMounts() {
        QFETCH(QString, dir);
        struct stat st, parent;
        const QByteArray bytes = QFile::encodeName(dir);
        if (::stat(bytes.constData(), &st) != 0 ||
            ::stat((bytes + "/..").constData(), &parent) != 0 || st.st_dev == parent.st_dev)
            QSKIP("not a mount point here");
        QCOMPARE(fs::volumeOf(dir + "/missing.txt").root, dir);
        QCOMPARE(fs::volumeOf(dir).root, dir);
        QVERIFY(!fs::sameVolume(dir, "/"));
    }

    // A bind mount is another mount of the same device: no rename crosses it.
    void bindMountIsAnotherVolume() {
        QVERIFY(QDir(root).mkpath("dir"));
        QVERIFY(writeFile(at("dir/a.txt"), "a"));
        BindMount bound(at("dir"), at("bound"));
        MOUNT_OR_SKIP(bound);
        QCOMPARE(fs::volumeOf(at("bound/a.txt")).root, at("bound"));
        QVERIFY(fs::sameVolume(at("bound/a.txt"), at("bound/new.txt")));
        QVERIFY(!fs::sameVolume(at("dir/a.txt"), at("bound/new.txt")));
        QCOMPARE(codeOf([&] { fs::renameNoReplace(at("dir/a.txt"), at("bound/b.txt")); }), 74);
        QCOMPARE(fs::listFiles(at("bound")), QStringList{"a.txt"});
    }
};

QTEST_GUILESS_MAIN(TestFsVolumes)
#include "tst_fs_volumes.moc"
