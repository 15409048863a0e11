#pragma once

// File systems of the tests' own beside the tmpfs: an ext4 image on a loop device, memory cards,
// bind mounts and the FUSE passthrough without hard links or rename flags. All need root; like
// Mount, each says why it is not mounted, for MOUNT_OR_SKIP.

#include "support/tmpfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <mutex>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/sysmacros.h>
#include <thread>
#include <vector>

namespace mounts {

inline QString findTool(const QString &name) {
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin"});
    return path;
}

// Runs a tool; "" when it succeeded, else what it said.
inline QByteArray run(const QString &tool, const QStringList &args) {
    const QString path = findTool(tool);
    if (path.isEmpty())
        return tool.toUtf8() + " is not installed";
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(path, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return tool.toUtf8() + " failed: " + p.readAll().trimmed();
    return {};
}

inline void unmount(const QByteArray &dir) {
    if (::umount2(dir.constData(), 0) != 0)
        ::umount2(dir.constData(), MNT_DETACH);
}

} // namespace mounts

// A file system in an image file beside dir ("dir.img"), mounted on dir: "ext4", "xfs" (whose
// copies can share extents), "xfs-noreflink" (whose cannot) or "btrfs". An XFS takes at least
// 300 MiB, a btrfs 128 MiB, whatever sizeMiB says; the image takes only what is written.
class DiskImage {
public:
    DiskImage(const QString &dir, int sizeMiB, const QString &type = QStringLiteral("ext4"))
        : dir_(fs::encodeName(dir)), image_(dir_ + ".img") {
        if (::geteuid() != 0) {
            why_ = "mounting a file system needs root";
            return;
        }
        const bool xfs = type.startsWith(QLatin1String("xfs"));
        const int least = xfs ? 300 : type == QLatin1String("btrfs") ? 128 : 0;
        ::mkdir(dir_.constData(), 0755);
        const int fd = ::open(image_.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool sized = fd >= 0 && ::ftruncate(fd, off_t(std::max(sizeMiB, least)) << 20) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!sized) {
            why_ = QByteArray("cannot make the image file: ") + std::strerror(errno);
            return;
        }
        const QString image = QFile::decodeName(image_);
        if (type == QLatin1String("ext4"))
            why_ = mounts::run("mkfs.ext4", {"-q", "-F", image});
        else if (xfs)
            why_ = mounts::run("mkfs.xfs",
                               {"-q", "-f", "-m",
                                type == QLatin1String("xfs") ? "reflink=1" : "reflink=0", image});
        else if (type == QLatin1String("btrfs"))
            why_ = mounts::run("mkfs.btrfs", {"-q", "-f", image});
        else
            why_ = "no such kind of image: " + type.toUtf8();
        if (why_.isEmpty())
            why_ = mounts::run("mount", {"-o", "loop", image, QFile::decodeName(dir_)});
        mounted_ = why_.isEmpty();
    }
    ~DiskImage() {
        if (mounted_)
            mounts::unmount(dir_);
        ::unlink(image_.constData());
    }
    // Where files held open refuse the remount (a run's unnamed copies waiting for their names),
    // the way a disk error makes it read-only: from then on writes fail as on a read-only one.
    bool remountReadOnly() {
        if (::mount(nullptr, dir_.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0)
            return true;
        struct stat st;
        if (errno != EBUSY || ::stat(dir_.constData(), &st) != 0 ||
            ::mount(nullptr, dir_.constData(), nullptr, MS_REMOUNT, "errors=remount-ro") != 0)
            return false;
        const QString device =
            QFileInfo(QString("/sys/dev/block/%1:%2").arg(major(st.st_dev)).arg(minor(st.st_dev)))
                .canonicalFilePath()
                .section('/', -1);
        QFile trigger("/sys/fs/ext4/" + device + "/trigger_fs_error");
        return trigger.open(QIODevice::WriteOnly) && trigger.write("test") == 4;
    }
    bool ok() const { return mounted_; }
    const char *why() const { return why_.constData(); }

private:
    QByteArray dir_;
    QByteArray image_;
    QByteArray why_;
    bool mounted_ = false;
};

// An ext4 file system, mounted on dir, whose power can be cut: its image lies on an XFS of its
// own (the image "dir.xfs.img" beside dir, mounted on "dir.xfs"), and a cut is a reflink copy of
// the ext4 image as its loop device has handed it on, which is what the disk would hold then.
// Mounted again at a directory of its own, its journal replayed, a cut shows what a user would
// find after the power came back.
class PowerCutExt4 {
public:
    PowerCutExt4(const QString &dir, int sizeMiB)
        : dir_(fs::encodeName(dir)), xfsImage_(dir_ + ".xfs.img"), xfs_(dir_ + ".xfs"),
          image_(xfs_ + "/ext4.img") {
        if (::geteuid() != 0) {
            why_ = "mounting a file system needs root";
            return;
        }
        // XFS takes no less than 300 MiB; the image files are sparse.
        if (!sized(xfsImage_, 512))
            return;
        why_ = mounts::run("mkfs.xfs", {"-q", "-f", "-m", "reflink=1", name(xfsImage_)});
        ::mkdir(xfs_.constData(), 0755);
        if (why_.isEmpty())
            why_ = mounts::run("mount", {"-o", "loop", name(xfsImage_), name(xfs_)});
        xfsMounted_ = why_.isEmpty();
        if (!xfsMounted_ || !sized(image_, sizeMiB))
            return;
        why_ = mounts::run("mkfs.ext4", {"-q", "-F", name(image_)});
        ::mkdir(dir_.constData(), 0755);
        if (why_.isEmpty())
            why_ = mounts::run("mount", {"-o", "loop", name(image_), name(dir_)});
        mounted_ = why_.isEmpty();
        if (mounted_)
            ::rmdir((dir_ + "/lost+found").constData());
    }
    ~PowerCutExt4() {
        for (auto cut = cuts_.rbegin(); cut != cuts_.rend(); ++cut)
            mounts::unmount(*cut);
        if (mounted_)
            mounts::unmount(dir_);
        if (xfsMounted_)
            mounts::unmount(xfs_);
        ::unlink(xfsImage_.constData());
    }
    // What a power cut now would leave, mounted at dir; "" when it is, else what failed.
    QByteArray cut(const QString &dir) {
        const QByteArray copy = xfs_ + "/cut" + QByteArray::number(cuts_.size()) + ".img";
        const int in = ::open(image_.constData(), O_RDONLY | O_CLOEXEC);
        const int out = ::open(copy.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool cloned = in >= 0 && out >= 0 && ::ioctl(out, FICLONE, in) == 0;
        const QByteArray why =
            QByteArray("cannot copy the image by reflink: ") + std::strerror(errno);
        if (in >= 0)
            ::close(in);
        if (out >= 0)
            ::close(out);
        if (!cloned)
            return why;
        const QByteArray at = fs::encodeName(dir);
        ::mkdir(at.constData(), 0755);
        if (const QByteArray failed = mounts::run("mount", {"-o", "loop", name(copy), dir});
            !failed.isEmpty())
            return failed;
        cuts_.push_back(at);
        return {};
    }
    bool ok() const { return mounted_; }
    const char *why() const { return why_.constData(); }

private:
    static QString name(const QByteArray &path) { return QFile::decodeName(path); }
    bool sized(const QByteArray &path, int sizeMiB) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool done = fd >= 0 && ::ftruncate(fd, off_t(sizeMiB) << 20) == 0;
        if (!done)
            why_ = QByteArray("cannot make the image file: ") + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return done;
    }

    QByteArray dir_, xfsImage_, xfs_, image_;
    QByteArray why_;
    bool xfsMounted_ = false;
    bool mounted_ = false;
    std::vector<QByteArray> cuts_; // mounted
};

// The directory from seen again at to, read-only when asked.
class BindMount {
public:
    BindMount(const QString &from, const QString &to, bool readOnly = false)
        : to_(fs::encodeName(to)) {
        if (::geteuid() != 0) {
            why_ = "mounting a file system needs root";
            return;
        }
        ::mkdir(to_.constData(), 0755);
        if (::mount(fs::encodeName(from).constData(), to_.constData(), nullptr, MS_BIND, nullptr) !=
            0) {
            why_ = QByteArray("cannot bind-mount here: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
        // A bind mount is made read-only by remounting it.
        if (readOnly && ::mount(nullptr, to_.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                                nullptr) != 0) {
            why_ = QByteArray("cannot make the bind mount read-only: ") + std::strerror(errno);
            mounts::unmount(to_);
            mounted_ = false;
        }
    }
    ~BindMount() {
        if (mounted_)
            mounts::unmount(to_);
    }
    bool ok() const { return mounted_; }
    const char *why() const { return why_.constData(); }

private:
    QByteArray to_;
    QByteArray why_;
    bool mounted_ = false;
};

// The passthrough of tests/support/fuse_passthrough.cpp: backing seen at dir, with neither
// hard links nor rename flags, as network shares and phones are often mounted. A log, when
// named, gets the flushes, removals and renames it serves, one a line (see its --log).
class FuseMount {
public:
    // throttle: bytes a second that reads and writes go at; 0 for no limit.
    // card: times kept as a memory card's driver keeps them (see its --card).
    // refusedAtClose: closing a file written to whose data begins with it fails with EIO (see
    // its --fail-close).
    FuseMount(const QString &backing, const QString &dir, bool cacheAttributes = false,
              qint64 throttle = 0, const QString &log = {}, bool card = false,
              const QString &refusedAtClose = {})
        : dir_(fs::encodeName(dir)), backing_(fs::encodeName(backing)) {
#ifdef MIRUFON_FUSE_PASSTHROUGH
        if (::geteuid() != 0) {
            why_ = "mounting a file system needs root";
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            why_ = QByteArray("no usable /dev/fuse: ") + std::strerror(errno);
            return;
        }
        ::mkdir(dir_.constData(), 0755);
        // The passthrough returns once it is mounted and serves it in the background.
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{backing, dir};
        if (cacheAttributes)
            args << QStringLiteral("--attr-cache");
        if (card)
            args << QStringLiteral("--card");
        if (throttle > 0)
            args << QStringLiteral("--throttle") << QString::number(throttle);
        if (!log.isEmpty())
            args << QStringLiteral("--log=") + log;
        if (!refusedAtClose.isEmpty())
            args << QStringLiteral("--fail-close=") + refusedAtClose;
        p.start(QStringLiteral(MIRUFON_FUSE_PASSTHROUGH), args);
        if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            why_ = "cannot mount the FUSE passthrough: " + p.readAll().trimmed();
            return;
        }
        mounted_ = true;
#else
        Q_UNUSED(backing);
        Q_UNUSED(cacheAttributes);
        Q_UNUSED(throttle);
        Q_UNUSED(log);
        Q_UNUSED(card);
        Q_UNUSED(refusedAtClose);
        why_ = "the FUSE passthrough was not built (no libfuse3 found by pkg-config)";
#endif
    }
    ~FuseMount() {
        if (mounted_)
            mounts::unmount(dir_);
    }
    bool ok() const {
        return mounted_;
    }
    // The daemon that serves it, found by its command line; 0 when none is.
    pid_t daemon() const {
#ifdef MIRUFON_FUSE_PASSTHROUGH
        const QByteArray args =
            QByteArray(MIRUFON_FUSE_PASSTHROUGH) + '\0' + backing_ + '\0' + dir_ + '\0';
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool number = false;
            const pid_t pid = entry.toInt(&number);
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
            if (number && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().startsWith(args))
                return pid;
        }
#endif
        return 0;
    }
    const char *why() const {
        return why_.constData();
    }

private:
    QByteArray dir_;
    QByteArray backing_;
    QByteArray why_;
    bool mounted_ = false;
};

// The passthrough at dir over the directory backing, in a mount namespace of this process's own,
// with its daemon stopped: each request to the mount waits, as on a share whose server is gone
// or a FUSE mount whose daemon hangs. Any other program on the machine that asked it would hang
// too, hence the namespace. A watchdog continues the daemon after limit, so that a test whose
// code hangs on the mount fails (wokenByWatchdog()) instead of hanging the suite; it is
// continued before the mount goes in any case, whatever the test did.
class HungFuseMount {
public:
    HungFuseMount(const QString &backing, const QString &dir,
                  std::chrono::seconds limit = std::chrono::seconds(30)) {
        if (::geteuid() != 0) {
            why_ = "mounting a file system needs root";
            return;
        }
        // Mounts made from now on are this thread's alone, and the threads' and processes'
        // that it starts.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why_ = QByteArray("cannot make a mount namespace of its own: ") + std::strerror(errno);
            return;
        }
        ::mkdir(fs::encodeName(backing).constData(), 0755);
        fuse_ = std::make_unique<FuseMount>(backing, dir);
        if (!fuse_->ok()) {
            why_ = fuse_->why();
            return;
        }
        const pid_t daemon = fuse_->daemon();
        if (daemon <= 0 || ::kill(daemon, SIGSTOP) != 0) {
            why_ = "cannot find and stop the FUSE passthrough's daemon";
            return;
        }
        daemon_ = daemon;
        watchdog_ = std::thread([this, limit] {
            std::unique_lock lock(mutex_);
            if (!cv_.wait_for(lock, limit, [this] { return ending_; })) {
                woken_ = true;
                ::kill(daemon_, SIGCONT);
            }
        });
    }
    ~HungFuseMount() {
        if (watchdog_.joinable()) {
            {
                const std::lock_guard lock(mutex_);
                ending_ = true;
            }
            cv_.notify_all();
            watchdog_.join();
        }
        if (daemon_ > 0)
            ::kill(daemon_, SIGCONT);
    }
    bool ok() const { return daemon_ > 0; }
    const char *why() const { return why_.constData(); }
    bool wokenByWatchdog() {
        const std::lock_guard lock(mutex_);
        return woken_;
    }

private:
    QByteArray why_;
    std::unique_ptr<FuseMount> fuse_; // unmounted after the daemon goes on
    pid_t daemon_ = 0;
    std::thread watchdog_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool ending_ = false;
    bool woken_ = false;
};

// Memory cards and Windows disks in an image file beside dir ("dir.img"), mounted on dir: "vfat",
// "exfat" or "ntfs" (with Windows names), each through the kernel's own driver where the kernel
// has one, else through the FUSE driver Debian has for it (fusefat, exfat-fuse, ntfs-3g; the
// last two take only block devices, a loop device here).
class CardImage {
public:
    CardImage(const QString &kind, const QString &dir, int sizeMiB)
        : dir_(fs::encodeName(dir)), image_(dir_ + ".img") {
        if (::geteuid() != 0) {
            why_ = "mounting a file system needs root";
            return;
        }
        ::mkdir(dir_.constData(), 0755);
        const int fd = ::open(image_.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const bool sized = fd >= 0 && ::ftruncate(fd, off_t(sizeMiB) << 20) == 0;
        if (fd >= 0)
            ::close(fd);
        if (!sized) {
            why_ = QByteArray("cannot make the image file: ") + std::strerror(errno);
            return;
        }
        const QString image = QFile::decodeName(image_);
        if (kind == QLatin1String("vfat")) {
            why_ = mounts::run("mkfs.vfat", {image});
            if (why_.isEmpty())
                mount("vfat", "loop", "fusefat", {"-o", "rw+"}, false);
        } else if (kind == QLatin1String("exfat")) {
            why_ = mounts::run("mkfs.exfat", {image});
            if (why_.isEmpty())
                mount("exfat", "loop", "mount.exfat-fuse", {}, true);
        } else if (kind == QLatin1String("ntfs")) {
            why_ = mounts::run("mkntfs", {"-F", "-q", "-f", image});
            if (why_.isEmpty())
                mount("ntfs3", "loop,windows_names", "ntfs-3g", {"-o", "windows_names"}, true);
        } else {
            why_ = "no such kind of card: " + kind.toUtf8();
        }
    }
    ~CardImage() {
        if (mounted_)
            mounts::unmount(dir_);
        if (!loop_.isEmpty())
            mounts::run("losetup", {"-d", loop_});
        ::unlink(image_.constData());
    }
    bool ok() const { return mounted_; }
    const char *why() const { return why_.constData(); }
    // What serves it: the kernel's driver ("kernel vfat") or the FUSE one ("fusefat").
    const QString &driver() const { return driver_; }

private:
    static bool kernelHas(const QString &type) {
        QFile list(QStringLiteral("/proc/filesystems"));
        if (!list.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : list.readAll().split('\n')) {
            if (line.split('\t').last() == type.toUtf8())
                return true;
        }
        return false;
    }

    // The kernel's driver, else the FUSE one, on the image or on a loop device over it.
    void mount(const QString &type, const QString &options, const QString &fuseTool,
               QStringList fuseArgs, bool blockDevice) {
        const QString image = QFile::decodeName(image_);
        const QString at = QFile::decodeName(dir_);
        if (kernelHas(type)) {
            driver_ = "kernel " + type;
            why_ = mounts::run("mount", {"-t", type, "-o", options, image, at});
        } else if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            why_ =
                "the kernel has no " + type.toUtf8() + " driver and there is no usable /dev/fuse";
        } else if (mounts::findTool(fuseTool).isEmpty()) {
            why_ = "the kernel has no " + type.toUtf8() + " driver and " + fuseTool.toUtf8() +
                   " is not installed";
        } else {
            QString source = image;
            if (blockDevice) {
                QProcess p;
                p.start(mounts::findTool(QStringLiteral("losetup")), {"-f", "--show", image});
                if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit &&
                    p.exitCode() == 0)
                    loop_ = source = QString::fromUtf8(p.readAllStandardOutput().trimmed());
                else
                    why_ = "no loop device for the image: " + p.readAllStandardError().trimmed();
            }
            if (why_.isEmpty()) {
                driver_ = fuseTool;
                why_ = mounts::run(fuseTool, fuseArgs << source << at);
            }
        }
        mounted_ = why_.isEmpty();
    }

    QByteArray dir_;
    QByteArray image_;
    QByteArray why_;
    QString loop_;
    QString driver_;
    bool mounted_ = false;
};

// A file system of one of the kinds the tests run on, mounted on dir: "tmpfs", a disk image
// ("ext4", "xfs", "xfs-noreflink", "btrfs": DiskImage), "fuse"
// (the passthrough over a tmpfs at dir + ".backing"; "fuse-cached" keeps attributes as network
// shares do; "fuse-slow" reads and writes at 2 MiB a second, as a slow share; "fuse-card" keeps
// times as a memory card's driver does; "fuse-failing-close" fails the close of a file written
// to whose data begins with RefusedAtClose, as a share whose server refuses the data only then),
// or a card, "vfat", "exfat" or "ntfs" (CardImage).
// sizeMiB bounds its space. Kind "" mounts nothing: dir is made on the test's own file system,
// which needs no root.
class Scratch {
public:
    static constexpr const char *RefusedAtClose = "refused at close:";

    Scratch(const QString &kind, const QString &dir, int sizeMiB) : backing_(dir) {
        const QByteArray size = "size=" + QByteArray::number(sizeMiB) + "m";
        if (kind.isEmpty()) {
            plain_ = ::mkdir(fs::encodeName(dir).constData(), 0755) == 0;
        } else if (kind == QLatin1String("tmpfs")) {
            tmpfs_ = std::make_unique<Mount>(dir, size.constData());
        } else if (kind == QLatin1String("ext4") || kind.startsWith(QLatin1String("xfs")) ||
                   kind == QLatin1String("btrfs")) {
            image_ = std::make_unique<DiskImage>(dir, sizeMiB, kind);
            // Empty to begin with, as the other kinds are.
            if (image_->ok())
                ::rmdir(fs::encodeName(dir + QStringLiteral("/lost+found")).constData());
        } else if (kind.startsWith(QLatin1String("fuse"))) {
            backing_ = dir + QStringLiteral(".backing");
            tmpfs_ = std::make_unique<Mount>(backing_, size.constData());
            if (tmpfs_->ok())
                fuse_ = std::make_unique<FuseMount>(
                    backing_, dir, kind == QLatin1String("fuse-cached"),
                    kind == QLatin1String("fuse-slow") ? 2 << 20 : 0, QString(),
                    kind == QLatin1String("fuse-card"),
                    kind == QLatin1String("fuse-failing-close") ? QString(RefusedAtClose)
                                                                : QString());
        } else {
            card_ = std::make_unique<CardImage>(kind, dir, sizeMiB);
        }
    }
    bool ok() const {
        return plain_ || (fuse_    ? fuse_->ok()
                          : image_ ? image_->ok()
                          : card_  ? card_->ok()
                                   : tmpfs_ && tmpfs_->ok());
    }
    const char *why() const {
        if (card_)
            return card_->why();
        if (fuse_)
            return fuse_->why();
        if (image_)
            return image_->why();
        return tmpfs_ ? tmpfs_->why() : "cannot make the directory, or an unknown kind";
    }
    // The passthrough has no read-only mode of its own.
    bool remountReadOnly() {
        return fuse_ || plain_ || card_ ? false
               : image_                 ? image_->remountReadOnly()
                                        : tmpfs_->remountReadOnly();
    }
    // Where the files really are: the FUSE mount's backing directory, else the mount itself.
    const QString &backing() const { return backing_; }

private:
    QString backing_;
    bool plain_ = false;
    std::unique_ptr<Mount> tmpfs_;
    std::unique_ptr<DiskImage> image_;
    std::unique_ptr<CardImage> card_;
    std::unique_ptr<FuseMount> fuse_; // unmounted before its backing tmpfs
};
