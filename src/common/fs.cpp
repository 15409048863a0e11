#include "common/fs.h"

#include "common/aside.h"

#include <QDir>
#include <QMap>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "common/leftovers.h"

namespace fs {

namespace {

struct TableEntry {
    int code;
    const char *text;
};

// The only place the texts live.
constexpr TableEntry errorTable[] = {
    {InvalidArgument, "プロシージャの呼び出し、または引数が不正です。"},
    {OutOfMemory, "メモリが不足しています。"},
    {FileNotFound, "ファイルが見つかりません。"},
    {DeviceIO, "デバイス I/O エラーです。"},
    {FileAlreadyExists, "既に同名のファイルが存在しています。"},
    {DiskFull, "ディスクの空き容量が不足しています。"},
    {PermissionDenied, "書き込みできません。"},
    {DiskNotReady, "ディスクの準備ができていません。"},
    {RenameAcrossDrives, "別のドライブに名前を変更することはできません。"},
    {PathFileAccess, "パス名が無効です。"},
    {PathNotFound, "パスが見つかりません。"},
};
constexpr const char *unknownErrorText = "不明なエラーです。";

// What the failing call was doing; the same errno means different things to the user.
enum class Act {
    Read,   // opening or reading a file or listing a directory
    Change, // creating, renaming, deleting or writing entries
};
// What the path names, when the call knows it.
enum class Kind { File, Dir };

QByteArray parentBytes(const QByteArray &path) {
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    const qsizetype slash = path.lastIndexOf('/', end - 1);
    if (slash < 0)
        return ".";
    if (slash == 0)
        return "/";
    return path.left(slash);
}

bool isDirBytes(const QByteArray &path) {
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A name as the *at() calls take it: relative to an open directory, or to the current
// directory (AT_FDCWD) for the calls that take whole paths.
struct At {
    int dir;
    QByteArray name;
    const char *c() const { return name.constData(); }
};

// Whether the directory that holds at.name is there; an open directory removed meanwhile has no
// links left.
bool parentIsDir(const At &at) {
    struct stat st;
    return ::fstatat(at.dir, parentBytes(at.name).constData(), &st, 0) == 0 &&
           S_ISDIR(st.st_mode) && st.st_nlink > 0;
}

// The one mapping from errno to the program's codes.
int codeFor(int err, Act act, const At &at, Kind kind = Kind::File) {
    switch (err) {
    case ENOENT:
    case ESTALE: // gone from the server of a network file system
        // A missing directory is a missing path; a missing last name in an existing
        // directory is a missing file.
        if (kind == Kind::Dir || !parentIsDir(at))
            return PathNotFound;
        return FileNotFound;
    case EEXIST:
    case ENOTEMPTY:
        return FileAlreadyExists;
    case EACCES:
    case EPERM:
        return act == Act::Read ? PermissionDenied : PathFileAccess;
    case EROFS:
        return PathFileAccess;
    case EBUSY:
    case ETXTBSY:
        return PermissionDenied;
    case ENOSPC:
    case EDQUOT:
        return DiskFull;
    case EIO:
        return DeviceIO;
    case ENOTDIR:
        return PathNotFound;
    case EXDEV:
        return RenameAcrossDrives;
    case EINVAL:
        return InvalidArgument;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
        return DiskNotReady;
    case ENAMETOOLONG:
    case EISDIR:
    case ELOOP:
        return PathFileAccess;
    default:
        return DeviceIO;
    }
}

[[noreturn]] void fail(int err, Act act, const At &at, Kind kind = Kind::File) {
    throw Error(codeFor(err, act, at, kind));
}

// A rename names two entries; ENOENT is about whichever of them is missing.
[[noreturn]] void failRename(int err, const At &from, const At &to) {
    struct stat st;
    if (err == ENOENT && ::fstatat(from.dir, from.c(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        fail(err, Act::Change, to);
    fail(err, Act::Change, from);
}

// The bytes handed to the system. A NUL would silently cut the path short.
QByteArray sysPath(const QString &path) {
    if (path.contains(QChar(0)))
        throw Error(InvalidArgument);
    return encodeName(path);
}

bool sysPath(const QString &path, QByteArray &out) {
    if (path.contains(QChar(0)))
        return false;
    out = encodeName(path);
    return true;
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool isEscape(char16_t u) {
    return u >= 0xDC80 && u <= 0xDCFF;
}

bool hasEscapes(const QString &name) {
    const char16_t *s = reinterpret_cast<const char16_t *>(name.constData());
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (QChar::isHighSurrogate(s[i]) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            ++i;
            continue;
        }
        if (isEscape(s[i]))
            return true;
    }
    return false;
}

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

// Every mount point, in the order of mounting; the drive list leaves many of them out.
QStringList mountPoints() {
    QStringList points;
    for (const QByteArray &line : mountInfo()) {
        // id parent major:minor root mount-point options ...
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4)
            points.append(decodeName(unescapeMountField(fields[4])));
    }
    if (points.isEmpty()) { // no /proc
        for (const QStorageInfo &info : QStorageInfo::mountedVolumes())
            points.append(info.rootPath());
    }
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

constexpr quint32 fuseMagic = 0x65735546;

// What the program needs to know of a kind of volume: the one list of them.
struct VolumeKind {
    quint32 magic;      // statfs f_type
    const char *fuse;   // for FUSE, all of one magic: the type mountinfo gives; "" for any other
    bool syncPassedOn;  // a volume sync does not reach where its files are kept
    bool windowsFormat; // FAT, exFAT, NTFS: permission bits made up by the driver, and names
                        // refused or altered that Windows refuses
};
constexpr VolumeKind volumeKinds[] = {
    {0x4D44, nullptr, false, true},     // vfat, msdos
    {0x2011BAB0, nullptr, false, true}, // exfat
    {0x5346544E, nullptr, false, true}, // ntfs
    {0x7366746E, nullptr, false, true}, // ntfs3
    // The daemons of FUSE mounts and the servers of network file systems do not pass a volume
    // sync on to where the files are kept. What FUSE serves from a block device is a Windows
    // disk or a card (ntfs-3g, exfat-fuse); fusefat serves FAT images.
    {fuseMagic, "fuseblk", true, true},
    {fuseMagic, "fuse.fusefat", true, true},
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
};
constexpr VolumeKind otherKind{0, nullptr, false, false};
// A volume that cannot be asked: each file is flushed, and its modes are its own.
constexpr VolumeKind unknownKind{0, nullptr, true, false};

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

bool isPseudoVolume(const QStorageInfo &info) {
    static const QByteArray pseudoTypes[] = {
        "proc",    "sysfs",      "devtmpfs",  "devpts",  "cgroup",      "cgroup2",
        "pstore",  "bpf",        "tracefs",   "debugfs", "securityfs",  "configfs",
        "fusectl", "mqueue",     "hugetlbfs", "autofs",  "binfmt_misc", "efivarfs",
        "nsfs",    "rpc_pipefs", "selinuxfs", "rootfs",
    };
    const QByteArray type = info.fileSystemType();
    if (std::find(std::begin(pseudoTypes), std::end(pseudoTypes), type) != std::end(pseudoTypes))
        return true;
    const QString root = info.rootPath();
    if (type == "tmpfs") {
        for (const char *system : {"/run", "/dev", "/sys", "/proc", "/var/run", "/var/lock"}) {
            if (isUnder(root, QLatin1String(system)))
                return true;
        }
    }
    // Each installed snap package is a read-only image of its own, not a drive.
    if (type == "squashfs" && isUnder(root, QStringLiteral("/snap")))
        return true;
    return false;
}

// The data goes in chunks, each sized by the speed of the one before to take about chunkTime
// (it starts small and at most doubles), so that a slow device does not hold the windows
// unpainted. The caller's progress comes between chunks, after progressBytes or progressTime,
// whichever comes first.
constexpr qint64 firstChunk = 64 << 10;
constexpr qint64 progressBytes = 8 << 20;
constexpr std::chrono::nanoseconds chunkTime = std::chrono::milliseconds(20);
constexpr std::chrono::nanoseconds progressTime = std::chrono::milliseconds(10);
constexpr size_t bufferSize = 1 << 20;

// Where the kernel cannot copy between two files, the data goes through this buffer: one per
// thread, made once and left uninitialised. A fresh zeroed one per file cost more than copying a
// small file.
char *copyBuffer() {
    thread_local const std::unique_ptr<char[]> buffer =
        std::make_unique_for_overwrite<char[]>(bufferSize);
    return buffer.get();
}

// The device of a file to copy and that of the directory its copy goes into; to is 0 where
// that directory is not known.
struct Devices {
    quint64 from = 0, to = 0;
    bool operator==(const Devices &) const = default;
};

// The pairs of devices between which the kernel refused to copy in this thread: later files
// between them go straight to reading and writing, without asking again per file.
std::vector<Devices> &refusedDevices() {
    thread_local std::vector<Devices> refused;
    return refused;
}

bool kernelRefuses(const Devices &devices) {
    const std::vector<Devices> &refused = refusedDevices();
    return devices.to != 0 && std::find(refused.begin(), refused.end(), devices) != refused.end();
}

// Copies up to max bytes at the current offsets; returns the bytes copied, 0 at the end, or
// -errno. Clears kernelCopy for good where the kernel does not copy this pair of files, and
// notes devices where it refuses between them.
ssize_t copySome(int in, int out, size_t max, bool &kernelCopy, const Devices &devices) {
    while (kernelCopy) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, max, 0);
        if (n > 0)
            return n;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return -errno;
        if (n < 0 && errno == EXDEV && devices.to != 0 && !kernelRefuses(devices))
            refusedDevices().push_back(devices);
        // Not offered for this pair, or the end: some file systems report 0 instead of copying,
        // so reading tells.
        kernelCopy = false;
    }
    char *buffer = copyBuffer();
    ssize_t got;
    do {
        got = ::read(in, buffer, std::min(max, bufferSize));
    } while (got < 0 && errno == EINTR);
    if (got <= 0)
        return got < 0 ? -errno : 0;
    for (ssize_t written = 0; written < got;) {
        const ssize_t w = ::write(out, buffer + written, size_t(got - written));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return -errno;
        }
        written += w;
    }
    return got;
}

// Where in's data starts again at pos or after it; size when only a hole is left. Moves in's
// offset there, and out's too, so that what lies between stays a hole in the copy. Where holes
// cannot be found, pos: all is data.
qint64 nextData(int in, int out, qint64 pos, qint64 size) {
    const off_t data = ::lseek(in, off_t(pos), SEEK_DATA);
    if (data < 0 && errno == ENXIO)
        return size;
    if (data < 0)
        return errno == EINVAL || errno == EOPNOTSUPP ? pos : -errno;
    if (data > pos && (::lseek(in, data, SEEK_SET) < 0 || ::lseek(out, data, SEEK_SET) < 0))
        return -errno;
    return qint64(data);
}

// Where in's data that starts at pos ends. in's offset stays at pos.
qint64 holeAfter(int in, qint64 pos, qint64 size) {
    const off_t hole = ::lseek(in, off_t(pos), SEEK_HOLE);
    if (hole < 0 && (errno == EINVAL || errno == EOPNOTSUPP))
        return size;
    if (hole < 0 || ::lseek(in, off_t(pos), SEEK_SET) < 0)
        return -errno;
    return std::min(qint64(hole), size);
}

// Copies in to out up to the size it had when it was opened; returns 0 or errno. What another
// program appends meanwhile is not part of the copy, which stays the file as it was stamped. A
// file that says it is empty (some system files do) is read to its end. A sparse file's holes
// stay holes, so that its copy takes no more space than it does. Progress is called between
// chunks but not after the last.
int copyData(int in, int out, qint64 size, bool sparse, const Devices &devices,
             const std::function<void()> &progress) {
    using Clock = std::chrono::steady_clock;
    const qint64 limit = size > 0 ? size : std::numeric_limits<qint64>::max();
    const bool shows = progress && size > 0;
    bool kernelCopy = !kernelRefuses(devices);
    qint64 copied = 0;
    qint64 dataEnd = sparse ? 0 : limit; // of the data being copied; holes lie beyond
    qint64 pace = firstChunk;            // what takes about chunkTime at the speed last seen
    qint64 shownAt = 0;
    Clock::time_point shown = Clock::now();
    Clock::time_point started = shown;
    for (;;) {
        const qint64 chunkStart = copied;
        // A chunk ends where progress is due by its bytes.
        const qint64 chunk = shows ? std::min(pace, shownAt + progressBytes - copied) : pace;
        const qint64 chunkEnd = std::min(copied + chunk, limit);
        while (copied < chunkEnd) {
            if (copied == dataEnd) {
                copied = nextData(in, out, copied, limit);
                if (copied >= 0 && copied < limit)
                    dataEnd = holeAfter(in, copied, limit);
                if (copied < 0 || dataEnd < 0)
                    return int(-std::min(copied, dataEnd));
                if (copied >= limit) // a hole up to the end
                    return ::ftruncate(out, off_t(limit)) == 0 ? 0 : errno;
                continue;
            }
            const ssize_t n = copySome(in, out, size_t(std::min(chunkEnd, dataEnd) - copied),
                                       kernelCopy, devices);
            if (n < 0)
                return int(-n);
            if (n == 0)
                return 0;
            copied += n;
        }
        if (copied >= limit)
            return 0;
        const Clock::time_point now = Clock::now();
        const qint64 took = std::chrono::nanoseconds(now - started).count();
        pace = std::min(2 * pace, progressBytes);
        if (took > 0)
            pace = std::max(std::min(pace, (copied - chunkStart) * chunkTime.count() / took),
                            firstChunk);
        started = now;
        if (shows && (copied - shownAt >= progressBytes || now - shown >= progressTime)) {
            progress();
            shownAt = copied;
            shown = started = Clock::now();
        }
    }
}

// The bits a new file gets from the user's umask.
mode_t userMask() {
    // Read by setting it: a strict one meanwhile, in case another thread makes a file.
    static const mode_t mask = [] {
        const mode_t was = ::umask(0077);
        ::umask(was);
        return was;
    }();
    return mask;
}

// The open directories a copy goes between, where the caller has them (else null): what they
// know of their volumes is not asked again per file.
struct Ends {
    const Directory *from = nullptr;
    const Directory *to = nullptr;
};

// The permission bits a copy of the file read from in gets in the directory toDir (ends.to where
// set): the source's where its volume keeps them, else the user's defaults for a new file, as cp
// gives them; -1 where the destination's driver makes them up itself and refuses or ignores a
// change.
int copyMode(int in, int toDir, const struct stat &st, const Ends &ends) {
    if (ends.to ? ends.to->isWindowsFormat() : volumeKindOf(toDir).windowsFormat)
        return -1;
    // A file on its directory's device is on its directory's volume.
    const bool fromKnown = ends.from && quint64(st.st_dev) == ends.from->identity().dev;
    if (fromKnown ? ends.from->isWindowsFormat() : volumeKindOf(in).windowsFormat)
        return int(0666 & ~userMask());
    return int(st.st_mode & 0777);
}

// The data, permission bits (mode, -1 for none) and times of the source, as the copy gets them.
// Both times are given as values: some card drivers take "leave this one" for "now" for both.
int writeCopy(int in, int out, const struct stat &st, int mode, quint64 toDev, Flush flush,
              const std::function<void()> &progress) {
    // Fewer blocks than the size needs: there are holes to keep.
    const bool sparse = st.st_size > 0 && qint64(st.st_blocks) * 512 < qint64(st.st_size);
    if (const int err =
            copyData(in, out, st.st_size, sparse, {quint64(st.st_dev), toDev}, progress))
        return err;
    if (mode >= 0 && ::fchmod(out, mode_t(mode)) != 0)
        return errno;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(out, times) != 0)
        return errno;
    if (flush != Flush::Later && ::fsync(out) != 0)
        return errno;
    // Some file systems report write errors only when the file is closed; closing a duplicate
    // asks them while the file stays open to be linked.
    const int copy = ::dup(out);
    if (copy < 0 || ::close(copy) != 0)
        return errno;
    return 0;
}

bool noHardLinks(int err) {
    return err == EPERM || err == EOPNOTSUPP || err == ENOSYS;
}

// Where neither rename flags nor hard links are offered: look, then rename. Nothing guards the
// target between the two; such file systems offer no way to.
int renameIfAbsent(int fromDir, const char *from, int toDir, const char *to) {
    struct stat st;
    if (::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::renameat(fromDir, from, toDir, to) == 0 ? 0 : errno;
}

bool noRenameFlags(int err) {
    return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP;
}

// Returns 0 or errno. Never replaces the target, also where the file system lacks the flag.
// System calls only, so that a signal handler may put an original back with it.
int renameNoReplaceAt(int fromDir, const char *from, int toDir, const char *to) {
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0)
        return 0;
    const int err = errno;
    // No flags on this file system (network shares and phones), or a directory moved into
    // itself.
    if (!noRenameFlags(err))
        return err;
    struct stat st;
    if (::fstatat(fromDir, from, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno;
    // A hard link and the removal of the old name move a file without replacing anything.
    if (!S_ISDIR(st.st_mode)) {
        if (::linkat(fromDir, from, toDir, to, 0) == 0) {
            if (::unlinkat(fromDir, from, 0) == 0)
                return 0;
            const int unlinkErr = errno;
            ::unlinkat(toDir, to, 0);
            return unlinkErr;
        }
        if (!noHardLinks(errno))
            return errno;
    }
    // A directory cannot be linked; the plain rename refuses one moved into itself.
    return renameIfAbsent(fromDir, from, toDir, to);
}

int renameNoReplaceAt(const At &from, const At &to) {
    return renameNoReplaceAt(from.dir, from.c(), to.dir, to.c());
}

void renameAt(const At &from, const At &to) {
    if (const int err = renameNoReplaceAt(from, to))
        failRename(err, from, to);
}

Stamp stampFrom(const struct stat &st) {
    return {quint64(st.st_dev),
            quint64(st.st_ino),
            qint64(st.st_size),
            qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec,
            S_ISDIR(st.st_mode)};
}

Stamp stampAt(const At &at) {
    struct stat st;
    if (::fstatat(at.dir, at.c(), &st, 0) != 0)
        fail(errno, Act::Read, at);
    return stampFrom(st);
}

// 0, or the code for an entry that is no file to delete: a directory, or a file whose owner has
// no write permission (read-only whoever asks, root too).
int refusal(const At &at) {
    struct stat st;
    if (::fstatat(at.dir, at.c(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return codeFor(errno, Act::Change, at);
    return S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR) ? int(PathFileAccess) : 0;
}

void removeAt(const At &at) {
    if (const int code = refusal(at))
        throw Error(code);
    if (::unlinkat(at.dir, at.c(), 0) != 0)
        fail(errno, Act::Change, at);
}

// Gives an unnamed file (O_TMPFILE) a name; returns 0 or errno.
int linkFd(int fd, const At &to) {
    // AT_EMPTY_PATH spares a walk through /proc for every file. Kernels before 6.10 refuse it
    // to callers without a capability; once /proc has done what it refused, /proc it is.
    static std::atomic<bool> emptyPathRefused{false};
    const bool triedEmptyPath = !emptyPathRefused.load(std::memory_order_relaxed);
    if (triedEmptyPath) {
        if (::linkat(fd, "", to.dir, to.c(), AT_EMPTY_PATH) == 0)
            return 0;
        if (errno != ENOENT)
            return errno;
    }
    char proc[32];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, proc, to.dir, to.c(), AT_SYMLINK_FOLLOW) == 0) {
        if (triedEmptyPath)
            emptyPathRefused.store(true, std::memory_order_relaxed);
        return 0;
    }
    if (errno != ENOENT)
        return errno;
    // Both refused though the directory is there: this process cannot name unnamed files.
    return parentIsDir(to) ? EOPNOTSUPP : ENOENT;
}

// Tries hidden names, prefix and six letters or digits, until take() finds one free; returns 0
// or errno, and leaves name empty unless it was taken.
template <class Take> int takeHiddenName(QByteArray &name, const char *prefix, Take take) {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    int err = EEXIST;
    for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
        name = prefix;
        for (int i = 0; i < 6; ++i)
            name += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
        err = take(name.constData());
    }
    if (err != 0)
        name.clear();
    return err;
}

// A copy while it is written. Unnamed where the file system offers it, so that nothing, not even
// a crash, leaves it behind; else under a hidden name that goes again unless the copy is put in
// its place.
class Temp {
public:
    explicit Temp(int dir) : dir_(dir) {}
    ~Temp() {
        // Removed while still locked, so that nothing else can have taken the name meanwhile.
        if (!name_.isEmpty())
            ::unlinkat(dir_, name_.constData(), 0);
        if (held_)
            leftovers::releaseTemp();
        if (fd_ >= 0)
            ::close(fd_);
    }
    Temp(const Temp &) = delete;
    Temp &operator=(const Temp &) = delete;
    int fd() const { return fd_; }

    // 0 or errno.
    int open(bool unnamed) {
        if (unnamed) {
            fd_ = ::openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
            return fd_ < 0 ? errno : 0;
        }
        const int err = takeHiddenName(name_, leftovers::tempPrefix, [this](const char *name) {
            fd_ = ::openat(dir_, name, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
            if (fd_ < 0)
                return errno;
            // Locked while it is written, so that a listing leaves it; one that came before the
            // lock took it for a dead run's.
            if (leftovers::lockOwn(dir_, name, fd_))
                return 0;
            ::close(fd_);
            fd_ = -1;
            return EEXIST;
        });
        if (err == 0)
            held_ = leftovers::holdTemp(dir_, name_.constData(), fd_);
        return err;
    }

    // Puts the copy at to (in the same directory), over the file old there when replace is set,
    // else never over anything; returns 0 or errno.
    int place(const At &to, bool replace, const struct stat &old) {
        if (name_.isEmpty() && !replace)
            return linkFd(fd_, to);
        if (name_.isEmpty()) {
            // The old file goes first and the finished copy takes its name, so that no hidden
            // name exists at any moment: a crash in between leaves the source and no temporary.
            // Only the file the user agreed to replace is deleted.
            struct stat now;
            if (::fstatat(to.dir, to.c(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                (now.st_dev != old.st_dev || now.st_ino != old.st_ino))
                return EEXIST;
            if (::unlinkat(to.dir, to.c(), 0) != 0 && errno != ENOENT)
                return errno;
            return linkFd(fd_, to);
        }
        int err = 0;
        if (!replace)
            err = renameNoReplaceAt({dir_, name_}, to);
        else if (::renameat(dir_, name_.constData(), to.dir, to.c()) != 0)
            err = errno;
        if (err == 0) {
            name_.clear(); // the copy's own name now
            if (std::exchange(held_, false))
                leftovers::releaseTemp();
        }
        return err;
    }

private:
    int dir_;
    int fd_ = -1;
    QByteArray name_;
    bool held_ = false; // noted for the signal handlers
};

// The entries of a directory on disk; 0 or errno.
int syncDir(int dir) {
    const Fd fd(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno;
    return ::fsync(fd.get()) == 0 ? 0 : errno;
}

// ends: the open directories of from.dir and to.dir where the caller has them.
Stamp copyAt(const At &from, const At &to, Ends ends, Existing existing, Flush flush,
             const std::function<void()> &progress) {
    // O_NONBLOCK so that a FIFO does not hang the open; it is refused below.
    Fd in(::openat(from.dir, from.c(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (in.get() < 0)
        fail(errno, Act::Read, from);
    struct stat st;
    if (::fstat(in.get(), &st) != 0)
        fail(errno, Act::Read, from);
    if (!S_ISREG(st.st_mode))
        throw Error(PathFileAccess);
    const Stamp stamp = stampFrom(st);

    // Refuse before copying what would be refused after it.
    struct stat target {};
    const bool replace = ::fstatat(to.dir, to.c(), &target, AT_SYMLINK_NOFOLLOW) == 0;
    if (replace) {
        if (existing == Existing::Fail)
            throw Error(FileAlreadyExists);
        if (S_ISDIR(target.st_mode))
            throw Error(PathFileAccess);
        if (target.st_dev == st.st_dev && target.st_ino == st.st_ino)
            throw Error(PermissionDenied); // the file being read
        if (!(target.st_mode & S_IWUSR))
            throw Error(PathFileAccess); // read-only, as removeFile judges it
    }

    // The directory that gets the copy, held open: renamed meanwhile, it still gets the copy
    // and no temporary is lost in it.
    const qsizetype slash = to.name.lastIndexOf('/');
    const Fd parent(slash < 0 ? -1
                              : ::openat(to.dir, parentBytes(to.name).constData(),
                                         O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (slash >= 0 && parent.get() < 0)
        fail(errno, Act::Change, to, Kind::Dir);
    const At place{slash < 0 ? to.dir : parent.get(), to.name.mid(slash + 1)};
    if (slash >= 0)
        ends.to = nullptr; // the copy goes into a directory below it
    const int mode = copyMode(in.get(), place.dir, st, ends);
    const quint64 toDev = ends.to ? ends.to->identity().dev : 0;

    for (const bool unnamed : {true, false}) {
        Temp temp(place.dir);
        int err = temp.open(unnamed);
        if (unnamed && (err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOSYS))
            continue; // no unnamed files on this file system
        if (unnamed && err == EPERM && !parentIsDir(place))
            err = ENOENT; // what a removed directory answers for a new name
        if (err == 0)
            err = writeCopy(in.get(), temp.fd(), st, mode, toDev, flush, progress);
        if (err != 0)
            fail(err, Act::Change, place);
        // Written to or cut meanwhile, the copy may hold neither the old nor the new data: it
        // never gets the real name.
        struct stat after;
        if (::fstat(in.get(), &after) != 0)
            fail(errno, Act::Read, from);
        if (!(stampFrom(after) == stamp))
            throw SourceChanged();
        err = temp.place(place, replace, target);
        if (unnamed && noHardLinks(err)) {
            // Unnamed files but no links to name them: again, under a hidden name.
            if (::lseek(in.get(), 0, SEEK_SET) != 0)
                fail(errno, Act::Read, from);
            continue;
        }
        if (err != 0)
            fail(err, Act::Change, place);
        // Not known to be on disk: the row fails, and a move keeps its original.
        if (flush == Flush::Each) {
            if (const int syncErr = syncDir(place.dir))
                fail(syncErr, Act::Change, place);
        }
        return stamp;
    }
    Q_UNREACHABLE(); // the named copy returns or throws
}

// The sort key, folded unit by unit as QString::compare(..., Qt::CaseInsensitive) folds.
// QString::toCaseFolded() would turn the escapes into U+FFFD.
void appendFolded(const QString &name, std::vector<char16_t> &out) {
    const char16_t *s = reinterpret_cast<const char16_t *>(name.constData());
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i];
        if (u < 0x80) {
            out.push_back(u >= 'A' && u <= 'Z' ? char16_t(u + ('a' - 'A')) : u);
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(u, s[i + 1]));
            out.push_back(QChar::highSurrogate(folded));
            out.push_back(QChar::lowSurrogate(folded));
            ++i;
        } else {
            out.push_back(char16_t(QChar::toCaseFolded(char32_t(u)))); // lone surrogates stay
        }
    }
}

// Removes name in dir when it is a hidden temporary whose writer is gone; true when removed.
bool removeStaleTemp(int dir, const char *name) {
    if (!leftovers::isTempName(name))
        return false;
    const int fd = leftovers::lockStale(dir, name, false);
    if (fd < 0)
        return false;
    const bool removed = ::unlinkat(dir, name, 0) == 0;
    ::close(fd);
    return removed;
}

// Puts back what a dead move left in its hidden directory name in dir, each entry under its own
// name or beside a file that took it, and removes the directory once it is empty; true when
// something came back.
bool putBackStaleAside(int dir, const char *name) {
    if (!leftovers::isAsideName(name))
        return false;
    const int fd = leftovers::lockStale(dir, name, true);
    if (fd < 0)
        return false;
    DIR *d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return false;
    }
    bool cameBack = false;
    // Entries renamed away while the directory is read may hide others from that reading.
    for (bool moved = true; moved;) {
        moved = false;
        ::rewinddir(d);
        while (const dirent *e = ::readdir(d)) {
            const char *n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                continue;
            if (aside::putBack(fd, dir, n, nullptr) == 0)
                moved = cameBack = true;
        }
    }
    ::unlinkat(dir, name, AT_REMOVEDIR); // only when empty
    ::closedir(d);                       // and the lock with it
    return cameBack;
}

QStringList listEntries(const QString &dir, bool wantDirs, bool includeHidden, Identity *read) {
    const QByteArray path = sysPath(dir);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail(errno, Act::Read, {AT_FDCWD, path}, Kind::Dir);
    if (read) {
        // The directory opened, not what the path leads to a moment later.
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            const int err = errno;
            ::close(fd);
            fail(err, Act::Read, {AT_FDCWD, path}, Kind::Dir);
        }
        *read = {quint64(st.st_dev), quint64(st.st_ino)};
    }
    DIR *d = ::fdopendir(fd);
    if (!d) {
        const int err = errno;
        ::close(fd);
        fail(err, Act::Read, {AT_FDCWD, path}, Kind::Dir);
    }

    // Folded names live in one buffer and the first eight units are kept beside each name:
    // a large directory sorts several times faster than with a QString key per entry.
    struct Item {
        quint64 prefix[2];
        quint32 keyAt;
        quint32 keyLength;
        QString name;
    };
    std::vector<Item> items;
    std::vector<char16_t> keys;
    int readErr = 0;
    bool cameBack = false; // files put back, which this reading may not have seen
    for (;;) {
        errno = 0;
        const dirent *e = ::readdir(d);
        if (!e) {
            readErr = errno;
            break;
        }
        const char *n = e->d_name;
        if (n[0] == '.') {
            if (n[1] == 0 || (n[1] == '.' && n[2] == 0))
                continue;
            // What a dead run left; only a name of that kind costs a look.
            if (!wantDirs && n[1] == '~') {
                if (removeStaleTemp(fd, n))
                    continue;
                if (putBackStaleAside(fd, n)) {
                    cameBack = true;
                    continue;
                }
            }
            if (!includeHidden)
                continue;
        }
        bool isDirectory;
        if (e->d_type == DT_DIR) {
            isDirectory = true;
        } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            // Only links and file systems that give no type cost a stat.
            struct stat st;
            if (::fstatat(fd, n, &st, 0) == 0)
                isDirectory = S_ISDIR(st.st_mode);
            else if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0)
                isDirectory = false; // a dangling link
            else
                continue; // gone since readdir
        } else {
            isDirectory = false;
        }
        if (isDirectory != wantDirs)
            continue;
        QString name = decodeName(QByteArray::fromRawData(n, qsizetype(std::strlen(n))));
        const size_t keyAt = keys.size();
        appendFolded(name, keys);
        const size_t keyLength = keys.size() - keyAt;
        quint64 prefix[2] = {0, 0};
        for (size_t k = 0; k < 8; ++k)
            prefix[k / 4] = (prefix[k / 4] << 16) | (k < keyLength ? keys[keyAt + k] : 0);
        items.push_back(
            {{prefix[0], prefix[1]}, quint32(keyAt), quint32(keyLength), std::move(name)});
    }
    ::closedir(d);
    if (readErr != 0)
        fail(readErr, Act::Read, {AT_FDCWD, path}, Kind::Dir);
    if (cameBack)
        return listEntries(dir, wantDirs, includeHidden, read);

    const char16_t *keyData = keys.data();
    std::sort(items.begin(), items.end(), [keyData](const Item &a, const Item &b) {
        if (a.prefix[0] != b.prefix[0])
            return a.prefix[0] < b.prefix[0];
        if (a.prefix[1] != b.prefix[1])
            return a.prefix[1] < b.prefix[1];
        // Equal prefixes: both keys share their first eight units, or are equal and shorter.
        const char16_t *ka = keyData + a.keyAt;
        const char16_t *kb = keyData + b.keyAt;
        const quint32 common = std::min(a.keyLength, b.keyLength);
        for (quint32 k = 8; k < common; ++k) {
            if (ka[k] != kb[k])
                return ka[k] < kb[k];
        }
        if (a.keyLength != b.keyLength)
            return a.keyLength < b.keyLength;
        return a.name < b.name;
    });
    QStringList result;
    result.reserve(qsizetype(items.size()));
    for (Item &item : items)
        result.append(std::move(item.name));
    return result;
}

} // namespace

QString errorText(int code) {
    for (const TableEntry &entry : errorTable) {
        if (entry.code == code)
            return QString::fromUtf8(entry.text);
    }
    return QString::fromUtf8(unknownErrorText);
}

QString decodeName(const QByteArray &bytes) {
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    QString out(n, Qt::Uninitialized); // never longer than the bytes
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    qsizetype j = 0;
    qsizetype i = 0;
    while (i < n) {
        const unsigned c = p[i];
        if (c < 0x80) {
            o[j++] = char16_t(c);
            ++i;
            continue;
        }
        int len = 0;
        char32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        }
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            const unsigned cc = p[i + k];
            if ((cc & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, encoded surrogates and code points past U+10FFFF are not UTF-8.
        if (ok && len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))
            ok = false;
        if (ok && len == 4 && (cp < 0x10000 || cp > 0x10FFFF))
            ok = false;
        if (!ok) {
            o[j++] = char16_t(0xDC00 + c);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            o[j++] = QChar::highSurrogate(cp);
            o[j++] = QChar::lowSurrogate(cp);
        } else {
            o[j++] = char16_t(cp);
        }
        i += len;
    }
    out.truncate(j);
    return out;
}

QByteArray encodeName(const QString &name) {
    const char16_t *s = reinterpret_cast<const char16_t *>(name.constData());
    const qsizetype n = name.size();
    QByteArray out;
    out.reserve(n * 3);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i];
        char32_t cp = u;
        if (u < 0x80) {
            out.append(char(u));
            continue;
        }
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            cp = QChar::surrogateToUcs4(u, s[i + 1]);
            ++i;
        } else if (isEscape(u)) {
            out.append(char(u - 0xDC00));
            continue;
        }
        // Other lone surrogates cannot come from decodeName(); they get the three-byte form
        // so that distinct names stay distinct.
        if (cp < 0x800) {
            out.append(char(0xC0 | (cp >> 6)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.append(char(0xE0 | (cp >> 12)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else {
            out.append(char(0xF0 | (cp >> 18)));
            out.append(char(0x80 | ((cp >> 12) & 0x3F)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

QString displayName(const QString &name) {
    auto isControl = [](QChar c) {
        return c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F);
    };
    const bool escaped = hasEscapes(name);
    if (!escaped && std::none_of(name.cbegin(), name.cend(), isControl))
        return name;
    QString shown = name;
    if (escaped) {
        // Names from old Japanese disks are Shift-JIS.
        QStringDecoder sjis("Shift_JIS", QStringConverter::Flag::Stateless);
        if (sjis.isValid()) {
            const QString decoded = sjis.decode(encodeName(name));
            if (!sjis.hasError())
                shown = decoded;
        }
    }
    char16_t *s = reinterpret_cast<char16_t *>(shown.data());
    const qsizetype n = shown.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (QChar::isHighSurrogate(s[i]) && i + 1 < n && QChar::isLowSurrogate(s[i + 1]))
            ++i;
        else if (isEscape(s[i]))
            s[i] = QChar::ReplacementCharacter;
        // Control characters as their pictures, so that a newline in a name shows.
        else if (s[i] < 0x20)
            s[i] = char16_t(0x2400 + s[i]);
        else if (s[i] == 0x7F)
            s[i] = char16_t(0x2421);
        // C1 controls have no pictures; unmarked they would not show at all.
        else if (s[i] >= 0x80 && s[i] <= 0x9F)
            s[i] = QChar::ReplacementCharacter;
    }
    return shown;
}

QString displayPath(const QString &path) {
    QStringList parts = path.split(QLatin1Char('/'));
    for (QString &part : parts)
        part = displayName(part);
    return parts.join(QLatin1Char('/'));
}

QList<Volume> volumes() {
    QMap<QString, Volume> byRoot; // a later mount on the same root hides the earlier one
    const QList<QStorageInfo> mounted = QStorageInfo::mountedVolumes();
    for (const QStorageInfo &info : mounted) {
        if (!info.isValid() || !info.isReady())
            continue;
        const QString root = info.rootPath();
        if (root != QLatin1String("/") && isPseudoVolume(info))
            continue;
        byRoot.insert(root, Volume{root, info.name()});
    }
    if (!byRoot.contains(QStringLiteral("/")))
        byRoot.insert(QStringLiteral("/"),
                      Volume{QStringLiteral("/"), QStorageInfo::root().name()});
    return byRoot.values();
}

Volume volumeOf(const QString &path) {
    const QString root = mountHolding(realPathOf(nearestExistingDir(path)), mountPoints());
    // The label the drive list shows for it, if any.
    const QStorageInfo info(root);
    return {root, info.isValid() && info.rootPath() == root ? info.name() : QString()};
}

bool sameVolume(const QString &a, const QString &b) {
    // Same mount and same device: bind mounts share a device and btrfs subvolumes share a
    // mount, and a rename crosses neither.
    const QByteArray dirA = nearestExistingDir(a);
    const QByteArray dirB = nearestExistingDir(b);
    const QStringList points = mountPoints();
    if (mountHolding(realPathOf(dirA), points) != mountHolding(realPathOf(dirB), points))
        return false;
    struct stat sa, sb;
    if (::stat(dirA.constData(), &sa) != 0 || ::stat(dirB.constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev;
}

QString currentDirOn(const Volume &volume) {
    const QString cwd = currentDir();
    return volumeOf(cwd) == volume ? cwd : volume.root;
}

QString currentDir() {
    char *cwd = ::getcwd(nullptr, 0);
    if (!cwd)
        return QStringLiteral("/"); // the directory was removed under us
    const QString result = decodeName(QByteArray(cwd));
    std::free(cwd);
    return result;
}

bool exists(const QString &path) {
    QByteArray bytes;
    struct stat st;
    return sysPath(path, bytes) && ::lstat(bytes.constData(), &st) == 0;
}

bool isDir(const QString &path) {
    QByteArray bytes;
    return sysPath(path, bytes) && isDirBytes(bytes);
}

bool isNotDir(const QString &path) {
    QByteArray bytes;
    struct stat st;
    if (!sysPath(path, bytes) || ::lstat(bytes.constData(), &st) != 0)
        return false;
    return !S_ISDIR(st.st_mode) && !isDirBytes(bytes);
}

QString cleanPath(const QString &path) {
    const QString absolute =
        path.startsWith(QLatin1Char('/')) ? path : joinPath(currentDir(), path);
    QString clean = QDir::cleanPath(absolute);
    // QDir keeps ".." above the root; the system treats it as the root.
    while (clean == QLatin1String("/..") || clean.startsWith(QLatin1String("/../")))
        clean = clean.mid(3);
    return clean.isEmpty() ? QStringLiteral("/") : clean;
}

QString parentDir(const QString &path) {
    const QString clean = cleanPath(path);
    if (clean == QLatin1String("/"))
        return QString();
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    return slash == 0 ? QStringLiteral("/") : clean.left(slash);
}

QString joinPath(const QString &dir, const QString &name) {
    if (dir.isEmpty())
        return name;
    if (dir.endsWith(QLatin1Char('/')))
        return dir + name;
    return dir + QLatin1Char('/') + name;
}

QStringList listDirs(const QString &dir, Identity *read) {
    return listEntries(dir, true, false, read);
}

QStringList listFiles(const QString &dir, bool includeHidden, Identity *read) {
    return listEntries(dir, false, includeHidden, read);
}

void renameNoReplace(const QString &from, const QString &to) {
    renameAt({AT_FDCWD, sysPath(from)}, {AT_FDCWD, sysPath(to)});
}

void copyFile(const QString &from, const QString &to, Existing existing, Flush flush) {
    copyAt({AT_FDCWD, sysPath(from)}, {AT_FDCWD, sysPath(to)}, {}, existing, flush, {});
}

bool volumeSyncReaches(const Directory &dir) {
    return !volumeKindOf(dir.fd()).syncPassedOn;
}

bool takesWindowsNamesOnly(const QString &dir) {
    QByteArray bytes;
    if (!sysPath(dir, bytes))
        return false;
    const Fd fd(::open(bytes.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return fd.get() >= 0 && volumeKindOf(fd.get()).windowsFormat;
}

void syncDirectory(const Directory &dir) {
    if (::fsync(dir.fd()) != 0)
        fail(errno, Act::Change, {dir.fd(), "."}, Kind::Dir);
}

void syncVolume(const Directory &dir) {
    // The volume the directory is on, not what its path leads to now: a stick detached lazily
    // leaves its mount folder on the root volume.
    if (::syncfs(dir.fd()) != 0)
        fail(errno, Act::Change, {dir.fd(), "."}, Kind::Dir);
}

void removeFile(const QString &path) {
    removeAt({AT_FDCWD, sysPath(path)});
}

void removeFile(const Directory &dir, const QString &name) {
    removeAt({dir.fd(), sysPath(name)});
}

Directory::Directory(const QString &path) : m_path(path), m_bytes(sysPath(path)) {
    m_fd = ::open(m_bytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0)
        fail(errno, Act::Read, {AT_FDCWD, m_bytes}, Kind::Dir);
    struct stat st;
    if (::fstat(m_fd, &st) == 0) {
        m_dev = st.st_dev;
        m_ino = st.st_ino;
    }
    m_windowsFormat = volumeKindOf(m_fd).windowsFormat;
}

Directory::Directory(const QString &path, const Identity &listed) : Directory(path) {
    if (identity() != listed)
        throw Error(PathNotFound);
}

Directory::~Directory() {
    if (m_fd >= 0)
        ::close(m_fd);
}

Directory::Directory(Directory &&other) noexcept
    : m_path(std::move(other.m_path)), m_bytes(std::move(other.m_bytes)),
      m_fd(std::exchange(other.m_fd, -1)), m_dev(other.m_dev), m_ino(other.m_ino),
      m_windowsFormat(other.m_windowsFormat) {}

bool Directory::isSameAs(const Directory &other) const {
    // An open directory keeps the identity it was opened with.
    return m_ino != 0 && m_dev == other.m_dev && m_ino == other.m_ino;
}

bool Directory::isStillAtPath() const {
    struct stat there;
    return ::stat(m_bytes.constData(), &there) == 0 && there.st_dev == m_dev &&
           there.st_ino == m_ino;
}

bool isNotDir(const Directory &dir, const QString &name) {
    QByteArray bytes;
    struct stat st;
    if (!sysPath(name, bytes) ||
        ::fstatat(dir.fd(), bytes.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISDIR(st.st_mode))
        return false;
    // A link to a directory is a directory.
    return ::fstatat(dir.fd(), bytes.constData(), &st, 0) != 0 || !S_ISDIR(st.st_mode);
}

Stamp stampOf(const Directory &dir, const QString &name) {
    return stampAt({dir.fd(), sysPath(name)});
}

void renameFileNoReplace(const Directory &fromDir, const QString &from, const Directory &toDir,
                         const QString &to) {
    const At source{fromDir.fd(), sysPath(from)};
    const At target{toDir.fd(), sysPath(to)};
    struct stat st;
    if (::fstatat(source.dir, source.c(), &st, 0) == 0 && S_ISDIR(st.st_mode))
        throw Error(FileNotFound);
    // Another letter case of the name in its own directory: where the volume ignores case the
    // target is the file itself, which a rename leaves as it is, and on FUSE a look at the
    // target would leave it taken for another file for a while. In two steps, never over
    // another file.
    const bool sameDir = fromDir.isSameAs(toDir);
    if (sameDir && from != to && from.compare(to, Qt::CaseInsensitive) == 0) {
        Aside(fromDir).renameThrough(from, to);
        return;
    }
    const int err = renameNoReplaceAt(source, target);
    if (err == 0)
        return;
    // The file itself under a spelling that only the volume's own folding makes the same.
    struct stat there;
    if (err == EEXIST && sameDir &&
        ::fstatat(source.dir, source.c(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        ::fstatat(target.dir, target.c(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == there.st_dev && st.st_ino == there.st_ino) {
        Aside(fromDir).renameThrough(from, to);
        return;
    }
    failRename(err, source, target);
}

bool sameFile(const Directory &dir, const QString &a, const QString &b) {
    QByteArray pa, pb;
    struct stat sa, sb;
    if (!sysPath(a, pa) || !sysPath(b, pb) ||
        ::fstatat(dir.fd(), pa.constData(), &sa, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::fstatat(dir.fd(), pb.constData(), &sb, AT_SYMLINK_NOFOLLOW) != 0 ||
        sa.st_dev != sb.st_dev)
        return false;
    if (sa.st_ino == sb.st_ino)
        return true;
    struct statfs sfs;
    return a.compare(b, Qt::CaseInsensitive) == 0 && ::fstatfs(dir.fd(), &sfs) == 0 &&
           quint32(sfs.f_type) == fuseMagic && sa.st_nlink == 1 && sb.st_nlink == 1 &&
           sa.st_mode == sb.st_mode && sa.st_size == sb.st_size &&
           stampFrom(sa).mtimeNs == stampFrom(sb).mtimeNs &&
           stampFrom(sa).ctimeNs == stampFrom(sb).ctimeNs;
}

void renameNoReplace(const Directory &fromDir, const QString &from, const Directory &toDir,
                     const QString &to) {
    renameAt({fromDir.fd(), sysPath(from)}, {toDir.fd(), sysPath(to)});
}

Stamp copyFile(const Directory &fromDir, const QString &from, const Directory &toDir,
               const QString &to, Existing existing, Flush flush,
               const std::function<void()> &progress) {
    return copyAt({fromDir.fd(), sysPath(from)}, {toDir.fd(), sysPath(to)}, {&fromDir, &toDir},
                  existing, flush, progress);
}

bool linkStampOf(const Directory &dir, const QString &name, Stamp &stamp) {
    const At at{dir.fd(), sysPath(name)};
    struct stat st;
    if (::fstatat(at.dir, at.c(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        fail(errno, Act::Read, at);
    stamp = stampFrom(st);
    return S_ISLNK(st.st_mode);
}

Stamp copyLink(const Directory &fromDir, const QString &from, const Directory &toDir,
               const QString &to, Existing existing, Flush flush) {
    const At source{fromDir.fd(), sysPath(from)};
    const At target{toDir.fd(), sysPath(to)};
    struct stat st;
    if (::fstatat(source.dir, source.c(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        fail(errno, Act::Read, source);
    if (!S_ISLNK(st.st_mode))
        throw Error(PathFileAccess);
    std::vector<char> text(size_t(std::max<off_t>(st.st_size, PATH_MAX)) + 1);
    const ssize_t length = ::readlinkat(source.dir, source.c(), text.data(), text.size());
    if (length < 0)
        fail(errno, Act::Read, source);
    if (size_t(length) >= text.size() - 1 || length != st.st_size)
        throw Error(PathFileAccess); // changed while it was read
    text[size_t(length)] = 0;

    struct stat old;
    if (::fstatat(target.dir, target.c(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
        if (::symlinkat(text.data(), target.dir, target.c()) != 0)
            fail(errno, Act::Change, target);
    } else {
        if (existing == Existing::Fail)
            throw Error(FileAlreadyExists);
        if (S_ISDIR(old.st_mode))
            throw Error(PathFileAccess);
        if (old.st_dev == st.st_dev && old.st_ino == st.st_ino)
            throw Error(PermissionDenied); // the link itself
        if (!(old.st_mode & S_IWUSR))
            throw Error(PathFileAccess); // read-only, as removeFile judges it
        // Made under a hidden name beside it and renamed over it: the old file stays until
        // the link is whole.
        const qsizetype slash = target.name.lastIndexOf('/');
        const Fd parent(slash < 0 ? -1
                                  : ::openat(target.dir, parentBytes(target.name).constData(),
                                             O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (slash >= 0 && parent.get() < 0)
            fail(errno, Act::Change, target, Kind::Dir);
        const At place{slash < 0 ? target.dir : parent.get(), target.name.mid(slash + 1)};
        QByteArray hidden;
        if (const int err = takeHiddenName(hidden, leftovers::tempPrefix, [&](const char *name) {
                return ::symlinkat(text.data(), place.dir, name) == 0 ? 0 : errno;
            }))
            fail(err, Act::Change, place);
        if (::renameat(place.dir, hidden.constData(), place.dir, place.c()) != 0) {
            const int err = errno;
            ::unlinkat(place.dir, hidden.constData(), 0);
            fail(err, Act::Change, place);
        }
    }
    if (flush == Flush::Each) {
        const Fd dir(::openat(target.dir, parentBytes(target.name).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dir.get() < 0 || ::fsync(dir.get()) != 0)
            fail(errno, Act::Change, target, Kind::Dir);
    }
    return stampFrom(st);
}

int removable(const Directory &dir, const QString &name) {
    At at{dir.fd(), {}};
    if (!sysPath(name, at.name))
        return InvalidArgument;
    if (const int code = refusal(at))
        return code;
    // Deleting writes to the directory that holds the name.
    const At parent{at.dir, parentBytes(at.name)};
    if (::faccessat(parent.dir, parent.c(), W_OK | X_OK, AT_EACCESS) != 0)
        return codeFor(errno, Act::Change, parent, Kind::Dir);
    return 0;
}

namespace {

// name + " (n)" in out (NAME_MAX + 1 bytes), the name cut before a character where the whole
// would be too long. No memory taken, as for a signal handler.
void numberedName(const char *name, unsigned n, char *out) {
    char suffix[16] = " (";
    size_t s = 2;
    char digits[12];
    size_t d = 0;
    do {
        digits[d++] = char('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (d > 0)
        suffix[s++] = digits[--d];
    suffix[s++] = ')';
    size_t length = std::strlen(name);
    if (length > NAME_MAX - s) {
        length = NAME_MAX - s;
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length; // not inside a UTF-8 sequence
    }
    std::memcpy(out, name, length);
    std::memcpy(out + length, suffix, s);
    out[length + s] = 0;
}

} // namespace

int aside::putBack(int aside, int dir, const char *name, char *kept) {
    char numbered[NAME_MAX + 1];
    const char *now = name;
    int err = renameNoReplaceAt(aside, name, dir, name);
    for (unsigned n = 2; err == EEXIST && n < 10000; ++n) {
        numberedName(name, n, numbered);
        now = numbered;
        err = renameNoReplaceAt(aside, name, dir, numbered);
    }
    if (err == 0 && kept) {
        const size_t length = std::strlen(now);
        std::memcpy(kept, now, length + 1);
    }
    return err;
}

Aside::Aside(const Directory &dir) : m_dir(dir.fd()), m_onCard(dir.isWindowsFormat()) {
    QByteArray tried;
    const int err = takeHiddenName(m_name, aside::prefix, [&](const char *name) {
        tried = name;
        if (::mkdirat(m_dir, name, 0700) != 0)
            return errno;
        m_fd = ::openat(m_dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (m_fd < 0) {
            const int openErr = errno;
            ::unlinkat(m_dir, name, AT_REMOVEDIR);
            return openErr;
        }
        // Locked while it exists, so that a listing leaves it; one that came before the lock
        // took it for a dead run's.
        if (leftovers::lockOwn(m_dir, name, m_fd))
            return 0;
        ::close(std::exchange(m_fd, -1));
        return EEXIST;
    });
    if (err != 0)
        fail(err, Act::Change, {m_dir, tried});
    m_dirHeld = leftovers::holdAsideDir(m_dir, m_name.constData());
}

Aside::~Aside() {
    if (m_fd < 0)
        return;
    if (!m_taken.isEmpty())
        aside::putBack(m_fd, m_dir, m_taken.constData(), nullptr);
    m_guard.reset();
    // Where something could not be put back it stays, hidden directory and all, for a tidy.
    ::unlinkat(m_dir, m_name.constData(), AT_REMOVEDIR);
    if (m_dirHeld)
        leftovers::releaseAsideDir();
    ::close(m_fd);
}

namespace {
// Cards keep times in steps of up to 2 s, and some of their drivers make up the file number anew
// when they read a file again: there the size and the time within its step tell.
constexpr qint64 CardTimeStep = 2000000000;

// The same file with the same data as stamped, the change time aside (a rename changes it).
bool sameData(const Stamp &now, const Stamp &stamp, bool onCard) {
    if (onCard)
        return now.dev == stamp.dev && now.size == stamp.size &&
               std::llabs(now.mtimeNs - stamp.mtimeNs) < CardTimeStep;
    return now.dev == stamp.dev && now.ino == stamp.ino && now.size == stamp.size &&
           now.mtimeNs == stamp.mtimeNs;
}
} // namespace

bool Aside::take(const QString &name, const Stamp &stamp) {
    const At at{m_dir, sysPath(name)};
    struct stat own;
    if (::fstatat(at.dir, at.c(), &own, AT_SYMLINK_NOFOLLOW) != 0)
        fail(errno, Act::Read, at);
    const bool link = S_ISLNK(own.st_mode);
    const Stamp now = stampFrom(own);
    // Deleting another name of the file changed its change time, and nothing else.
    auto unlinkedHere = [&](const Stamp &after) {
        Stamp was = stamp;
        was.ctimeNs = after.ctimeNs;
        return after == now && was == now;
    };
    const bool unchanged = m_onCard ? sameData(now, stamp, true) : now == stamp;
    if (!unchanged && std::none_of(m_unlinked.begin(), m_unlinked.end(), unlinkedHere))
        return false;
    if (S_ISDIR(own.st_mode) || !(own.st_mode & S_IWUSR))
        throw Error(PathFileAccess); // as refusal() judges it
    // The hidden directory is this run's own and fresh: nothing in it to replace, so a plain
    // rename is safe where the flag is missing. A link and an unlink would take the name twice.
    const At to{m_fd, at.name};
    // Put back if a signal ends the program while it is aside.
    m_guard = std::make_unique<leftovers::AsideGuard>(to.dir, to.c(), at.dir, at.c());
    int err = 0;
    if (::renameat2(at.dir, at.c(), to.dir, to.c(), RENAME_NOREPLACE) != 0) {
        err = errno;
        if (noRenameFlags(err))
            err = renameIfAbsent(at.dir, at.c(), to.dir, to.c());
    }
    if (err != 0) {
        m_guard.reset();
        failRename(err, at, to);
    }
    m_taken = at.name;
    m_stamp = now;
    m_takenLink = link;
    return true;
}

void Aside::renameThrough(const QString &from, const QString &to) {
    const At at{m_dir, sysPath(from)};
    const At target{m_dir, sysPath(to)};
    const At there{m_fd, at.name};
    // Put back if a signal ends the program between the steps; a later listing puts it back
    // after a kill.
    m_guard = std::make_unique<leftovers::AsideGuard>(there.dir, there.c(), at.dir, at.c());
    if (const int err = renameNoReplaceAt(at, there)) {
        m_guard.reset();
        failRename(err, at, there);
    }
    m_taken = at.name;
    if (const int err = renameNoReplaceAt(there, target))
        failRename(err, there, target); // put back by the destructor
    m_taken.clear();
    m_guard.reset();
}

QString Aside::removeTaken() {
    const At at{m_fd, m_taken};
    // What was taken, by its identity and data: a rename changes its ctime, not those.
    struct stat st;
    if (::fstatat(at.dir, at.c(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        m_taken.clear(); // gone: nothing to put back
        m_guard.reset();
        fail(err, Act::Read, at);
    }
    const Stamp now = stampFrom(st);
    const bool same =
        (m_takenLink ? S_ISLNK(st.st_mode) : S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR)) &&
        sameData(now, m_stamp, m_onCard);
    int err = 0;
    if (same) {
        // Its other names stay: what they are after this deletion is noted.
        const Fd file(st.st_nlink > 1 && !m_takenLink
                          ? ::openat(at.dir, at.c(), O_PATH | O_NOFOLLOW | O_CLOEXEC)
                          : -1);
        if (::unlinkat(at.dir, at.c(), 0) == 0) {
            m_taken.clear();
            m_guard.reset();
            struct stat left;
            if (file.get() >= 0 && ::fstat(file.get(), &left) == 0)
                m_unlinked.push_back(stampFrom(left));
            return {};
        }
        err = errno;
    }
    char kept[NAME_MAX + 1];
    if (const int putErr = aside::putBack(at.dir, m_dir, at.c(), kept))
        fail(putErr, Act::Change, {m_dir, m_taken});
    m_taken.clear();
    m_guard.reset();
    if (err != 0)
        fail(err, Act::Change, {m_dir, QByteArray(kept)});
    return decodeName(QByteArray(kept));
}

bool sameDirectory(const QString &a, const QString &b) {
    QByteArray pa, pb;
    struct stat sa, sb;
    return sysPath(a, pa) && sysPath(b, pb) && ::stat(pa.constData(), &sa) == 0 &&
           ::stat(pb.constData(), &sb) == 0 && S_ISDIR(sa.st_mode) && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace fs
