// Volumes ("drives"): the mounts, what kind of volume holds a directory, and which two paths
// share one.

#include "common/fs.h"
#include "common/fs/internal.h"

#include "common/fs/pending.h"

#include <QSet>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace fs {

using namespace detail;

namespace {

// Nearest existing directory that holds path (the path itself when it is a directory).
QByteArray nearestExistingDir(const QString &path) {
    QString p = cleanPath(path);
    for (;;) {
        QByteArray bytes;
        if (sysPath(p, bytes) && isDirBytes(bytes))
            return bytes;
        if (p == QLatin1String("/"))
            return "/";
        p = parentDir(p);
    }
}

QString realPathOf(const QByteArray &path) {
    char *real = ::realpath(path.constData(), nullptr);
    if (!real)
        return decodeName(path);
    const QString result = decodeName(QByteArray(real));
    std::free(real);
    return result;
}

bool isUnder(const QString &path, const QString &root) {
    if (root == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == root || (path.startsWith(root) && path.at(root.size()) == QLatin1Char('/'));
}

// The bytes a field of /proc/self/mountinfo codes as "\ooo" (space, tab, newline, backslash).
QByteArray unescapeMountField(const QByteArray &field) {
    auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) &&
            isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            out.append(char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                            (field[i + 3] - '0')));
            i += 3;
        } else {
            out.append(field[i]);
        }
    }
    return out;
}

// The lines of /proc/self/mountinfo: id parent major:minor root mount-point options ... - type
// source super-options. Empty without /proc.
QList<QByteArray> mountInfo() {
    QByteArray text;
    const Fd fd(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    if (fd.get() >= 0) {
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n > 0)
                text.append(buffer, qsizetype(n));
            else if (n == 0 || errno != EINTR)
                break;
        }
    }
    return text.split('\n');
}

struct Mount {
    QString point;
    QByteArray type;
    bool fromDevice; // its source is a device file
};

// Every mount, in the order of mounting, read from mountinfo alone: nothing here asks a mount
// itself, which may never answer. The drive list leaves many of them out.
QList<Mount> mounts() {
    QList<Mount> all;
    for (const QByteArray &line : mountInfo()) {
        // id parent major:minor root mount-point options ... - type source super-options
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() <= 4)
            continue;
        const qsizetype dash = fields.indexOf("-", 6);
        all.append({decodeName(unescapeMountField(fields[4])),
                    dash > 0 && dash + 1 < fields.size() ? fields[dash + 1] : QByteArray(),
                    dash > 0 && dash + 2 < fields.size() && fields[dash + 2].startsWith("/dev/")});
    }
    if (all.isEmpty()) { // no /proc
        for (const QStorageInfo &info : QStorageInfo::mountedVolumes())
            all.append({info.rootPath(), info.fileSystemType(), true});
    }
    return all;
}

QStringList mountPoints() {
    QStringList points;
    for (const Mount &m : mounts())
        points.append(m.point);
    return points;
}

// The mount that holds a real path: the longest mount point containing it, the later of two
// on the same point, which hides the earlier.
QString mountHolding(const QString &real, const QStringList &points) {
    QString best = QStringLiteral("/");
    for (const QString &point : points) {
        if (isUnder(real, point) && point.size() >= best.size())
            best = point;
    }
    return best;
}

// The type mountinfo gives the mount of a device, a FUSE mount's with its subtype
// ("fuse.sshfs"); "" when none is found.
QByteArray mountType(dev_t dev) {
    const QByteArray device = QByteArray::number(major(dev)) + ':' + QByteArray::number(minor(dev));
    for (const QByteArray &line : mountInfo()) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 3 || fields[2] != device)
            continue;
        const qsizetype dash = fields.indexOf("-", 6);
        if (dash > 0 && dash + 1 < fields.size())
            return fields[dash + 1];
    }
    return {};
}

constexpr VolumeKind volumeKinds[] = {
    {0x4D44, nullptr, false, true},     // vfat, msdos
    {0x2011BAB0, nullptr, false, true}, // exfat
    {0x5346544E, nullptr, false, true}, // ntfs
    {0x7366746E, nullptr, false, true}, // ntfs3
    // The daemons of FUSE mounts and the servers of network file systems do not pass a volume
    // sync on to where the files are kept. What FUSE serves from a block device is a Windows
    // disk or a card (ntfs-3g, exfat-fuse); fusefat serves FAT images.
    {fuseMagic, "fuseblk", true, true},
    {fuseMagic, "fuse.fusefat", true, true, false, false, true},
    {fuseMagic, "", true, false},
    {0x6969, nullptr, true, false},     // NFS
    {0x517B, nullptr, true, false},     // SMB
    {0xFF534D42, nullptr, true, false}, // CIFS
    {0xFE534D42, nullptr, true, false}, // SMB2
    {0x01021997, nullptr, true, false}, // 9p
    {0x00C36400, nullptr, true, false}, // Ceph
    {0x5346414F, nullptr, true, false}, // AFS
    {0x6B414653, nullptr, true, false}, // kAFS
    {0x73757245, nullptr, true, false}, // Coda
    {0x564C, nullptr, true, false},     // NCP
    {0x0BD00BD0, nullptr, true, false}, // Lustre
    {0x19920520, nullptr, true, false}, // OrangeFS
    {0x786F4256, nullptr, true, false}, // VirtualBox shared folders
    // Kept in memory alone.
    {0x01021994, nullptr, false, false, true, true}, // tmpfs
    {0x858458F6, nullptr, false, false, true},       // ramfs
    // Disks whose directories count their subdirectories.
    {0xEF53, nullptr, false, false, false, true},     // ext2, ext3, ext4
    {0x58465342, nullptr, false, false, false, true}, // XFS
    {0xF2F52010, nullptr, false, false, false, true}, // F2FS
};
constexpr VolumeKind otherKind{0, nullptr, false, false};
// A volume that cannot be asked: each file is flushed, and its modes are its own.
constexpr VolumeKind unknownKind{0, nullptr, true, false};

bool isPseudoVolume(const Mount &mount) {
    static const QByteArray pseudoTypes[] = {
        "proc",    "sysfs",      "devtmpfs",  "devpts",  "cgroup",      "cgroup2",
        "pstore",  "bpf",        "tracefs",   "debugfs", "securityfs",  "configfs",
        "fusectl", "mqueue",     "hugetlbfs", "autofs",  "binfmt_misc", "efivarfs",
        "nsfs",    "rpc_pipefs", "selinuxfs", "rootfs",
    };
    const QByteArray &type = mount.type;
    if (std::find(std::begin(pseudoTypes), std::end(pseudoTypes), type) != std::end(pseudoTypes))
        return true;
    const QString &root = mount.point;
    // The system's own mounts.
    for (const char *system : {"/dev", "/proc", "/sys", "/var/run", "/var/lock"}) {
        if (isUnder(root, QLatin1String(system)))
            return true;
    }
    if (type == "tmpfs" && isUnder(root, QStringLiteral("/run")))
        return true;
    // Each installed snap package is a read-only image of its own, not a drive.
    if (type == "squashfs" && isUnder(root, QStringLiteral("/snap")))
        return true;
    return false;
}

// How long the drive list waits for the mounts to answer; one that has not answered by then is
// listed by its mount point alone. Local volumes answer within microseconds.
constexpr std::chrono::milliseconds mountsAnswerWithin{1000};

// What a mount tells of itself: whether it is a readable volume with space, and its label.
struct Said {
    bool volume;
    QString label;
};

// The mount points asked and not yet answered: each is asked once, however often the drive
// list is read meanwhile. Never destroyed, as a question may outlive the program's statics.
std::mutex unansweredMutex;
QSet<QString> &unanswered() {
    static auto *points = new QSet<QString>;
    return *points;
}

// Whether the mount at point is a volume with space, by its own answer.
bool hasSpace(const QString &point) {
    QByteArray bytes;
    struct statvfs st {};
    int result = -1;
    if (sysPath(point, bytes)) {
        do
            result = ::statvfs(bytes.constData(), &st);
        while (result != 0 && errno == EINTR);
    }
    return result == 0 && (st.f_blocks * st.f_frsize > 0 || point == QLatin1String("/"));
}

// Asks the mount at point what it is, in a thread of its own; none when it was still asked.
// A label is looked for only where one can be: the labels are the names in /dev/disk/by-label
// of the devices they lead to.
std::optional<Pending<Said>> ask(const QString &point, bool labelled = true) {
    {
        const std::lock_guard lock(unansweredMutex);
        if (unanswered().contains(point))
            return std::nullopt;
        unanswered().insert(point);
    }
    return Pending<Said>([point, labelled] {
        Said said{false, QString()};
        if (labelled) {
            const QStorageInfo info(point);
            said = {info.isValid() && info.isReady() &&
                        (info.bytesTotal() > 0 || point == QLatin1String("/")),
                    info.isValid() && info.rootPath() == point ? info.name() : QString()};
        } else {
            said.volume = hasSpace(point);
        }
        const std::lock_guard lock(unansweredMutex);
        unanswered().remove(point);
        return said;
    });
}

// The label the drive list shows for the volume at root; none when it does not answer in time.
QString labelOf(const QString &root) {
    std::optional<Pending<Said>> asked = ask(root);
    const std::optional<Said> said =
        asked ? asked->until(std::chrono::steady_clock::now() + mountsAnswerWithin) : std::nullopt;
    return said ? said->label : QString();
}

} // namespace

namespace detail {

// The kind of the volume that holds the open fd (AT_FDCWD: the current directory).
const VolumeKind &volumeKindOf(int fd) {
    struct statfs sfs;
    struct stat st;
    if ((fd == AT_FDCWD ? ::statfs(".", &sfs) : ::fstatfs(fd, &sfs)) != 0 ||
        ::fstatat(fd, "", &st, AT_EMPTY_PATH) != 0)
        return unknownKind;
    const quint32 magic = quint32(sfs.f_type);
    const QByteArray type = magic == fuseMagic ? mountType(st.st_dev) : QByteArray();
    for (const VolumeKind &kind : volumeKinds) {
        if (kind.magic == magic && (!kind.fuse || !*kind.fuse || type == kind.fuse))
            return kind;
    }
    return otherKind;
}

} // namespace detail

Drives readDrives() {
    const QList<Mount> all = mounts();
    Drives drives;
    // Each mount point once, and all at once: the mounts that hang cost one wait together.
    std::map<QString, std::optional<Pending<Said>>> asked; // sorted by root, as the list is
    // The points where a device is mounted, when any device has a label.
    QSet<QString> labelled;
    const bool labels = ::access("/dev/disk/by-label", F_OK) == 0;
    for (const Mount &m : all) {
        drives.points.append(m.point);
        if (labels && m.fromDevice)
            labelled.insert(m.point);
    }
    for (const Mount &m : all) {
        if ((m.point == QLatin1String("/") || !isPseudoVolume(m)) && !asked.count(m.point))
            asked.emplace(m.point, ask(m.point, labelled.contains(m.point)));
    }
    const auto deadline = std::chrono::steady_clock::now() + mountsAnswerWithin;
    QList<Volume> &list = drives.volumes;
    for (auto &[root, pending] : asked) {
        const std::optional<Said> said = pending ? pending->until(deadline) : std::nullopt;
        if (!said)
            list.append({root, QString()}); // known by mountinfo alone
        else if (said->volume)
            list.append({root, said->label});
    }
    if (list.isEmpty() || list.constFirst().root != QLatin1String("/")) // sorted: "/" comes first
        list.prepend({QStringLiteral("/"), labelOf(QStringLiteral("/"))});
    return drives;
}

Volume volumeOf(const QString &path) {
    const QString root = mountHolding(realPathOf(nearestExistingDir(path)), mountPoints());
    return {root, labelOf(root)}; // the label the drive list shows for it, if any
}

Volume volumeOf(const QString &path, const Drives &drives) {
    const QString root = mountHolding(realPathOf(nearestExistingDir(path)), drives.points);
    for (const Volume &volume : drives.volumes) {
        if (volume.root == root)
            return volume;
    }
    return {root, labelOf(root)}; // one the drive list leaves out
}

bool sameVolume(const QString &a, const QString &b) {
    // Same mount and same device: bind mounts share a device and btrfs subvolumes share a
    // mount, and a rename crosses neither.
    const QByteArray dirA = nearestExistingDir(a);
    struct stat sa, sb;
    // A path and itself are on one volume, as a rename in place needs no mount table to know.
    if (a == b)
        return ::stat(dirA.constData(), &sa) == 0;
    const QByteArray dirB = nearestExistingDir(b);
    const QStringList points = mountPoints();
    if (mountHolding(realPathOf(dirA), points) != mountHolding(realPathOf(dirB), points))
        return false;
    if (::stat(dirA.constData(), &sa) != 0 || ::stat(dirB.constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev;
}

QString currentDirOn(const Volume &volume) {
    const QString cwd = currentDir();
    return volumeOf(cwd) == volume ? cwd : volume.root;
}

bool takesWindowsNamesOnly(const QString &dir) {
    QByteArray bytes;
    if (!sysPath(dir, bytes))
        return false;
    const Fd fd(::open(bytes.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return fd.get() >= 0 && volumeKindOf(fd.get()).windowsFormat;
}

} // namespace fs
