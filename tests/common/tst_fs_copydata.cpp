// A copy's data: each way it goes (a clone, the kernel's copy, sendfile, reading and writing)
// keeps the data, the holes, the bits and the times, and its failures are the copy's.

#include "support/fsfixture.h"
#include "support/lowmemory.h"
#include "support/refusedcalls.h"

#include <linux/fiemap.h>

namespace {

// Whether every extent of the file at path is shared with another file (as a clone's are), and
// it has some.
inline bool sharesExtents(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    constexpr int most = 64;
    std::vector<char> buffer(sizeof(fiemap) + most * sizeof(fiemap_extent));
    auto *map = reinterpret_cast<fiemap *>(buffer.data());
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = most;
    const bool mapped = ::ioctl(fd, FS_IOC_FIEMAP, map) == 0;
    ::close(fd);
    if (!mapped || map->fm_mapped_extents == 0)
        return false;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
        if (!(map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED))
            return false;
    }
    return true;
}

// What the kernel refuses a copy in copyWays.
enum class Refused {
    None,
    Clone,        // no clone on this volume
    Kernel,       // no clone, no copy by the file system, no sendfile
    CloneNoSpace, // the clone fails for want of space
    SendIO,       // sendfile fails to read
};

inline bool refuse(Refused refused) {
    switch (refused) {
    case Refused::None:
        return true;
    case Refused::Clone:
        return refuseCalls({{__NR_ioctl, EOPNOTSUPP, FICLONE}});
    case Refused::Kernel:
        return refuseCalls({{__NR_ioctl, EOPNOTSUPP, FICLONE},
                            {__NR_copy_file_range, EXDEV},
                            {__NR_sendfile, EINVAL}});
    case Refused::CloneNoSpace:
        return refuseCalls({{__NR_ioctl, ENOSPC, FICLONE}});
    case Refused::SendIO:
        return refuseCalls({{__NR_copy_file_range, EXDEV}, {__NR_sendfile, EIO}});
    }
    return false;
}

} // namespace

class TestFsCopyData : public QObject, FsFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // Every way a copy's data goes keeps the data, the holes, the bits and the times: a clone
    // where the volume shares extents (one step, so without progress), the kernel's copy or
    // sendfile in chunks across volumes, reading and writing where the kernel refuses those; a
    // failure of any of them is the copy's, with nothing left behind.
    void copyWays_data() {
        QTest::addColumn<QString>("from"); // the source's volume
        QTest::addColumn<QString>("to");   // the copy's, "" for the source's
        QTest::addColumn<bool>("sparse");
        QTest::addColumn<int>("refused"); // Refused
        QTest::addColumn<bool>("clones");
        QTest::addColumn<int>("code");
        const auto row = [](const char *name, const char *from, const char *to, bool sparse,
                            Refused refused, bool clones, int code = 0) {
            QTest::newRow(name) << from << to << sparse << int(refused) << clones << code;
        };
        row("xfs, within: one clone", "xfs", "", false, Refused::None, true);
        row("xfs, sparse, within: one clone", "xfs", "", true, Refused::None, true);
        row("btrfs, within: one clone", "btrfs", "", false, Refused::None, true);
        row("btrfs, sparse, within: one clone", "btrfs", "", true, Refused::None, true);
        row("xfs without shared extents, within", "xfs-noreflink", "", false, Refused::None, false);
        row("xfs to btrfs", "xfs", "btrfs", true, Refused::None, false);
        row("ext4 to tmpfs", "ext4", "tmpfs", false, Refused::None, false);
        row("ext4 to tmpfs, sparse", "ext4", "tmpfs", true, Refused::None, false);
        row("tmpfs to ext4, sparse", "tmpfs", "ext4", true, Refused::None, false);
        row("tmpfs to fuse", "tmpfs", "fuse", false, Refused::None, false);
        row("fuse to tmpfs", "fuse", "tmpfs", false, Refused::None, false);
        row("xfs, clone refused", "xfs", "", false, Refused::Clone, false);
        row("xfs, sparse, every kernel way refused", "xfs", "", true, Refused::Kernel, false);
        row("ext4 to tmpfs, every kernel way refused", "ext4", "tmpfs", false, Refused::Kernel,
            false);
        row("ext4 to tmpfs, sparse, every kernel way refused", "ext4", "tmpfs", true,
            Refused::Kernel, false);
        row("xfs, the clone finds no space", "xfs", "", false, Refused::CloneNoSpace, false, 61);
        row("ext4 to tmpfs, sendfile fails to read", "ext4", "tmpfs", false, Refused::SendIO, false,
            57);
    }
    void copyWays() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, sparse);
        QFETCH(int, refused);
        QFETCH(bool, clones);
        QFETCH(int, code);
        Scratch source(from, at("from"), 64);
        MOUNT_OR_SKIP(source);
        std::unique_ptr<Scratch> other;
        if (!to.isEmpty()) {
            other = std::make_unique<Scratch>(to, at("to"), 64);
            MOUNT_OR_SKIP(*other);
        } else {
            QVERIFY(QDir(root).mkpath("from/to"));
        }
        const QString toDir = to.isEmpty() ? at("from/to") : at("to");
        const QString toBacking = to.isEmpty() ? source.backing() + "/to" : other->backing();
        // 12 MiB and a little, no multiple of a block; sparse: 64 KiB at the start and in the
        // middle, a hole at the end.
        const qsizetype size = (12 << 20) + 4321;
        QByteArray data = randomBytes(size, 17);
        if (sparse) {
            data.fill('\0');
            data.replace(0, 65536, randomBytes(65536, 18));
            data.replace(6 << 20, 65536, randomBytes(65536, 19));
        }
        const QString path = at("from/source.bin");
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT, 0604);
        QVERIFY(fd >= 0);
        for (qsizetype pos = 0; pos < size; pos += 65536) {
            const qsizetype n = std::min<qsizetype>(65536, size - pos);
            if (!sparse || data.mid(pos, n).count('\0') != n)
                QCOMPARE(::pwrite(fd, data.constData() + pos, size_t(n), pos), ssize_t(n));
        }
        QCOMPARE(::ftruncate(fd, size), 0);
        QCOMPARE(::fchmod(fd, 0604), 0);
        const struct timespec times[2] = {{1000000000, 7}, {981172800, 5}};
        QCOMPARE(::futimens(fd, times), 0);
        QCOMPARE(::close(fd), 0);
        const auto before = snapshot(toBacking);

        const ChildEnd end = inChild([&] {
            if (!refuse(Refused(refused)))
                return QVariantMap{{"code", -1}};
            int calls = 0;
            const int got = codeOf([&] {
                fs::copyFile(fs::Directory(at("from")), "source.bin", fs::Directory(toDir),
                             "copy.bin", fs::Existing::Fail, fs::Flush::Later, [&] { ++calls; });
            });
            return QVariantMap{{"code", got}, {"calls", calls}};
        });
        QVERIFY(end.exited);
        QCOMPARE(end.report.value("code").toInt(), code);
        if (code != 0) {
            QCOMPARE(snapshot(toBacking), before);
            return;
        }
        // Past 8 MiB a copy in chunks shows progress by the bytes; a clone has no chunks.
        const int calls = end.report.value("calls").toInt();
        if (clones)
            QCOMPARE(calls, 0);
        else if (!sparse)
            QVERIFY(calls > 0);

        const QString copy = toDir + "/copy.bin";
        struct stat st; // before the reading, which may change the access time
        QVERIFY(::stat(QFile::encodeName(copy).constData(), &st) == 0);
        QCOMPARE(contentOf(readFile(copy)), contentOf(data));
        QCOMPARE(st.st_mode & 07777, mode_t(0604));
        QCOMPARE(qint64(st.st_mtim.tv_sec), qint64(981172800));
        QCOMPARE(qint64(st.st_mtim.tv_nsec), qint64(5));
        QCOMPARE(qint64(st.st_atim.tv_sec), qint64(1000000000));
        if (sparse)
            QVERIFY2(qint64(st.st_blocks) * 512 < (1 << 20),
                     qPrintable(QString::number(qint64(st.st_blocks) * 512)));
        if (clones)
            QVERIFY(sharesExtents(copy));
    }

    // What the kernel refused on a device holds only for the volume that was there: an XFS
    // mounted later on the loop device an ext4 had is cloned again, for a run of its own.
    void aVolumeOnAReusedDeviceIsAskedAfresh() {
        if (::geteuid() != 0)
            QSKIP("mounting a file system needs root");
        const QString dir = at("disk");
        QVERIFY(QDir().mkpath(dir));
        QByteArray why;
        QString loop;
        auto attach = [&](const QString &type, const QString &device) {
            const QString image = at(type + ".img");
            QFile file(image);
            if (!file.open(QIODevice::WriteOnly) || !file.resize(qint64(320) << 20))
                return false;
            file.close();
            why = type == "xfs" ? mounts::run("mkfs.xfs", {"-q", "-f", "-m", "reflink=1", image})
                                : mounts::run("mkfs.ext4", {"-q", "-F", image});
            if (!why.isEmpty())
                return false;
            QProcess p;
            p.start(mounts::findTool("losetup"), device.isEmpty()
                                                     ? QStringList{"-f", "--show", image}
                                                     : QStringList{device, image});
            if (!p.waitForFinished(60000) || p.exitCode() != 0) {
                why = "no loop device: " + p.readAllStandardError().trimmed();
                return false;
            }
            if (device.isEmpty())
                loop = QString::fromUtf8(p.readAllStandardOutput().trimmed());
            why = mounts::run("mount", {loop, dir});
            if (!why.isEmpty())
                mounts::run("losetup", {"-d", loop});
            return why.isEmpty();
        };
        auto detach = [&] {
            mounts::unmount(fs::encodeName(dir));
            mounts::run("losetup", {"-d", loop});
        };
        // Copies 12 MiB within the volume, as a run of its own; the calls of progress, -1 where
        // it failed.
        auto copyWithin = [&](const char *name) {
            if (!writeFile(dir + "/" + name, randomBytes((12 << 20) + 1, 23)))
                return -1;
            int calls = 0;
            const int code = codeOf([&] {
                const fs::Directory volume(dir);
                fs::copyFile(volume, name, volume, QString(name) + ".copy", fs::Existing::Fail,
                             fs::Flush::Later, [&] { ++calls; });
            });
            return code == 0 ? calls : -1;
        };

        if (!attach("ext4", {}))
            QSKIP(why.constData());
        const int onExt4 = copyWithin("a.bin");
        detach();
        QVERIFY(onExt4 > 0); // in chunks: ext4 shares no extents
        // Another test may have taken the device meanwhile.
        if (!attach("xfs", loop))
            QSKIP(why.constData());
        const int onXfs = copyWithin("b.bin");
        const bool shared = sharesExtents(dir + "/b.bin.copy");
        detach();
        QCOMPARE(onXfs, 0);
        QVERIFY(shared);
    }
};

QTEST_GUILESS_MAIN(TestFsCopyData)
#include "tst_fs_copydata.moc"
