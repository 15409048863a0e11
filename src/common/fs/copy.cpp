// Copies of files and links: written unnamed or under a hidden name and given the real one only
// once whole, never over a file the caller did not name.

#include "common/fs.h"
#include "common/fs/internal.h"

#include "common/leftovers.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs {

using namespace detail;

namespace {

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

// What a copy's directory tells of its volume: that of ends.to where set, else asked of dir.
struct ToVolume {
    bool windowsFormat;
    bool timesUnkept;
};
ToVolume toVolume(int dir, const Ends &ends) {
    if (ends.to)
        return {ends.to->isWindowsFormat(), !ends.to->keepsTimes()};
    const VolumeKind &kind = volumeKindOf(dir);
    return {kind.windowsFormat, kind.timesUnkept};
}

// The permission bits a copy of the file read from in gets on the volume to: the source's where
// its volume keeps them, else the user's defaults for a new file, as cp gives them; -1 where the
// destination's driver makes them up itself and refuses or ignores a change.
int copyMode(int in, const ToVolume &to, const struct stat &st, const Ends &ends) {
    if (to.windowsFormat)
        return -1;
    // A file on its directory's device is on its directory's volume.
    const bool fromKnown = ends.from && quint64(st.st_dev) == ends.from->identity().dev;
    if (fromKnown ? ends.from->isWindowsFormat() : volumeKindOf(in).windowsFormat)
        return int(0666 & ~userMask());
    return int(st.st_mode & 0777);
}

// The data, permission bits (mode, -1 for none) and times of the source, as the copy gets them.
// Both times are given as values: some card drivers take "leave this one" for "now" for both.
// closeReports: the copy's volume may report a write error only when the file is closed.
int writeCopy(int in, int out, const struct stat &st, int mode, quint64 toDev, Flush flush,
              bool closeReports, const std::function<void()> &progress) {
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
    if (closeReports) {
        const int copy = ::dup(out);
        if (copy < 0 || ::close(copy) != 0)
            return errno;
    }
    return 0;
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

// A copy while it is written. Unnamed where the file system offers it, so that nothing, not even
// a crash, leaves it behind; else under a hidden name that goes again unless the copy is put in
// its place.
class Temp {
public:
    explicit Temp(int dir) : m_dir(dir) {}
    ~Temp() {
        // Removed while still locked, so that nothing else can have taken the name meanwhile.
        if (!m_name.isEmpty())
            ::unlinkat(m_dir, m_name.constData(), 0);
        if (m_held)
            leftovers::releaseTemp();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Temp(const Temp &) = delete;
    Temp &operator=(const Temp &) = delete;
    int fd() const { return m_fd; }

    // 0 or errno. An unnamed one is made with mode, which nobody sees before it is named; a
    // named one only its owner may open until it is whole.
    int open(bool unnamed, mode_t mode = 0600) {
        if (unnamed) {
            // Readable too: a copy that waits unnamed may have to be written again elsewhere.
            m_fd = ::openat(m_dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
            return m_fd < 0 ? errno : 0;
        }
        const int err = takeHiddenName(m_name, leftovers::tempPrefix, [this](const char *name) {
            m_fd = ::openat(m_dir, name, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
            if (m_fd < 0)
                return errno;
            // Locked while it is written, so that a listing leaves it; one that came before the
            // lock took it for a dead run's.
            if (leftovers::lockOwn(m_dir, name, m_fd))
                return 0;
            ::close(m_fd);
            m_fd = -1;
            return EEXIST;
        });
        if (err == 0)
            m_held = leftovers::holdTemp(m_dir, m_name.constData(), m_fd);
        return err;
    }

    // Puts the copy at to (in the same directory), over the file old there when replace is set,
    // else never over anything; returns 0 or errno.
    int place(const At &to, bool replace, const struct stat &old) {
        if (m_name.isEmpty() && !replace)
            return linkFd(m_fd, to);
        if (m_name.isEmpty()) {
            // The old file goes first and the finished copy takes its name, so that no hidden
            // name exists at any moment: a crash in between leaves the source and no temporary.
            // Only the file the user agreed to replace is deleted.
            struct stat now;
            if (::fstatat(to.dir, to.c(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
                (now.st_dev != old.st_dev || now.st_ino != old.st_ino))
                return EEXIST;
            if (::unlinkat(to.dir, to.c(), 0) != 0 && errno != ENOENT)
                return errno;
            return linkFd(m_fd, to);
        }
        int err = 0;
        if (!replace)
            err = renameNoReplaceAt({m_dir, m_name}, to);
        else if (::renameat(m_dir, m_name.constData(), to.dir, to.c()) != 0)
            err = errno;
        if (err == 0) {
            m_name.clear(); // the copy's own name now
            if (std::exchange(m_held, false))
                leftovers::releaseTemp();
        }
        return err;
    }

private:
    int m_dir;
    int m_fd = -1;
    QByteArray m_name;
    bool m_held = false; // noted for the signal handlers
};

// The entries of a directory on disk; 0 or errno.
int syncDir(int dir) {
    const Fd fd(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0)
        return errno;
    return ::fsync(fd.get()) == 0 ? 0 : errno;
}

// Refuses before copying what would be refused after it: target is what holds the name, st the
// file the copy is made of.
void refuseReplacing(const struct stat &target, const struct stat &st, Existing existing) {
    if (existing == Existing::Fail)
        throw Error(FileAlreadyExists);
    if (S_ISDIR(target.st_mode))
        throw Error(PathFileAccess);
    if (target.st_dev == st.st_dev && target.st_ino == st.st_ino)
        throw Error(PermissionDenied); // the file being read
    if (!(target.st_mode & S_IWUSR))
        throw Error(PathFileAccess); // read-only, as removeFile judges it
}

// The directory that holds at.name where the name goes below at.dir, held open so that,
// renamed meanwhile, it still gets what is made in it; -1 where at.dir holds it.
int openParentOf(const At &at) {
    if (at.name.lastIndexOf('/') < 0)
        return -1;
    const int fd =
        ::openat(at.dir, parentBytes(at.name).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail(errno, Act::Change, at, Kind::Dir);
    return fd;
}

// Where at.name lies in the directory openParentOf gave.
At placeIn(const At &at, const Fd &parent) {
    return {parent.get() < 0 ? at.dir : parent.get(), at.name.mid(at.name.lastIndexOf('/') + 1)};
}

// The identity of the copy open at fd, into made where given.
void noteIdentity(int fd, const At &place, Identity *made) {
    if (!made)
        return;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        fail(errno, Act::Change, place);
    *made = {quint64(st.st_dev), quint64(st.st_ino)};
}

} // namespace

namespace detail {

// A copy written in full that waits unnamed for its name (Copies).
struct Waiting {
    std::unique_ptr<Temp> temp;
    QByteArray name; // in the directory of the copies
    bool replace;
    struct stat old; // the file it replaces
    struct stat st;  // its source's, as it was read
    int mode;
    quint64 toDev;
};

// ends: the open directories of from.dir and to.dir where the caller has them.
Stamp copyAt(const At &from, const At &to, Ends ends, Existing existing, Flush flush,
             const std::function<void()> &progress, Waiting *wait, Identity *made) {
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

    // The directory that gets the copy, held open: no temporary is lost in it.
    const Fd parent(openParentOf(to));
    const At place = placeIn(to, parent);
    const bool below = parent.get() >= 0;
    if (below)
        ends = {ends.from, nullptr}; // the copy goes into a directory below it
    const bool waits = wait && !below;

    // Refuse before copying what would be refused after it. A copy named as soon as it is
    // written, over nothing, is refused by its naming, which never replaces.
    struct stat target {};
    const bool replace = (existing == Existing::Replace || waits) &&
                         ::fstatat(to.dir, to.c(), &target, AT_SYMLINK_NOFOLLOW) == 0;
    if (replace)
        refuseReplacing(target, st, existing);

    const ToVolume volume = toVolume(place.dir, ends);
    const int mode = copyMode(in.get(), volume, st, ends);
    const quint64 toDev = ends.to ? ends.to->identity().dev : 0;
    // An unnamed copy is made with its mode where nothing but the umask takes bits from it.
    const bool modeAtOpen = mode >= 0 && ends.modesAsAsked && (mode_t(mode) & userMask()) == 0;

    for (const bool unnamed : {true, false}) {
        auto temp = std::make_unique<Temp>(place.dir);
        const bool modeMade = unnamed && modeAtOpen;
        int err = modeMade ? temp->open(true, mode_t(mode)) : temp->open(unnamed);
        if (unnamed && (err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOSYS))
            continue; // no unnamed files on this file system
        if (unnamed && err == EPERM && !parentIsDir(place))
            err = ENOENT; // what a removed directory answers for a new name
        if (err == 0)
            // A copy that is to wait has its data put on the storage with those of its group.
            err = writeCopy(in.get(), temp->fd(), st, modeMade ? -1 : mode, toDev,
                            unnamed && waits ? Flush::Later : flush, ends.closeReports, progress);
        if (err != 0)
            fail(err, Act::Change, place);
        // Written to or cut meanwhile, the copy may hold neither the old nor the new data: it
        // never gets the real name.
        struct stat after;
        if (::fstat(in.get(), &after) != 0)
            fail(errno, Act::Read, from);
        if (!(stampFrom(after) == stamp))
            throw SourceChanged();
        if (unnamed && waits) {
            noteIdentity(temp->fd(), place, made);
            *wait = {std::move(temp), place.name, replace, target, st, mode, toDev};
            return stamp;
        }
        err = temp->place(place, replace, target);
        if (unnamed && noHardLinks(err)) {
            // Unnamed files but no links to name them: again, under a hidden name.
            if (::lseek(in.get(), 0, SEEK_SET) != 0)
                fail(errno, Act::Read, from);
            continue;
        }
        // Where the naming gave it the time of the rename, its times once more.
        if (err == 0 && !unnamed && volume.timesUnkept) {
            const struct timespec times[2] = {st.st_atim, st.st_mtim};
            if (::futimens(temp->fd(), times) != 0)
                err = errno;
        }
        if (err != 0)
            fail(err, Act::Change, place);
        noteIdentity(temp->fd(), place, made);
        // Not known to be on disk: the row fails, and a move keeps its original.
        if (flush == Flush::Each) {
            if (const int syncErr = syncDir(place.dir))
                fail(syncErr, Act::Change, place);
        }
        return stamp;
    }
    Q_UNREACHABLE(); // the named copy returns or throws
}

} // namespace detail

Stamp copyFile(const Directory &fromDir, const QString &from, const Directory &toDir,
               const QString &to, Existing existing, Flush flush,
               const std::function<void()> &progress) {
    return copyAt({fromDir.fd(), sysPath(from)}, {toDir.fd(), sysPath(to)}, {&fromDir, &toDir},
                  existing, flush, progress);
}

namespace {

// A group of copies: each sync of a disk costs a flush of its cache, so they are many, but held
// open while they wait within what the process may open, and no more data than a slow stick
// writes in a few seconds, for which a stop waits.
constexpr size_t CopiesGroup = 4096;
// Copies named at once, flushed each on its own: their folder is synced as often as a move's
// group of originals.
constexpr size_t NamedGroup = 256;
constexpr qint64 CopiesGroupBytes = 32 << 20;

// How many copies of a group may wait open, two groups at once. The soft limit of open files is
// raised towards the hard one for them, as that limit is meant to be raised by a program that needs
// more.
size_t waitingLimit() {
    static const size_t limit = [] {
        struct rlimit rl;
        if (::getrlimit(RLIMIT_NOFILE, &rl) != 0)
            return size_t(64);
        const rlim_t wanted = std::min<rlim_t>(rl.rlim_max, 2 * CopiesGroup + 512);
        if (rl.rlim_cur < wanted) {
            const rlim_t was = rl.rlim_cur;
            rl.rlim_cur = wanted;
            if (::setrlimit(RLIMIT_NOFILE, &rl) != 0)
                rl.rlim_cur = was;
        }
        return rl.rlim_cur <= 640 ? size_t(64)
                                  : std::min(size_t(rl.rlim_cur - 512) / 2, CopiesGroup);
    }();
    return limit;
}

// Where this process cannot name unnamed files: the waiting copy written again from the unnamed
// one under a hidden name, flushed, and renamed into place. 0 or errno.
int nameThroughHidden(int dir, const detail::Waiting &w, bool closeReports) {
    Temp hidden(dir);
    int err = hidden.open(false);
    struct stat st = w.st;
    if (err == 0 && (::fstat(w.temp->fd(), &st) != 0 || ::lseek(w.temp->fd(), 0, SEEK_SET) != 0))
        err = errno;
    st.st_atim = w.st.st_atim;
    st.st_mtim = w.st.st_mtim;
    if (err == 0)
        err = writeCopy(w.temp->fd(), hidden.fd(), st, w.mode, w.toDev, Flush::File, closeReports,
                        {});
    if (err == 0)
        err = hidden.place({dir, w.name}, w.replace, w.old);
    return err;
}

// Whether a new file in dir gets its permission bits from a default ACL rather than the umask.
bool hasDefaultAcl(int dir) {
    if (::fgetxattr(dir, "system.posix_acl_default", nullptr, 0) >= 0)
        return true;
    return errno != ENODATA && errno != EOPNOTSUPP;
}

} // namespace

namespace detail {

// A group of copies whose data a sync puts on the storage while the next group is copied.
struct Syncing {
    std::vector<std::unique_ptr<Waiting>> waiting;
    QSet<QString> names;     // folded
    std::future<int> result; // 0 or errno
};

} // namespace detail

Copies::Copies(const Directory &to) : m_to(to) {
    const VolumeKind &kind = volumeKindOf(to.fd());
    m_grouped = !kind.syncFallsShort && !kind.memoryOnly;
    m_memoryOnly = kind.memoryOnly;
    // A local file system reports write errors while writing and syncing, a daemon or a server
    // perhaps only at the close.
    m_closeReports = kind.syncFallsShort;
    m_modesAsAsked = !kind.syncFallsShort && !hasDefaultAcl(to.fd());
}

Copies::~Copies() = default;

Stamp Copies::copyFile(const Directory &fromDir, const QString &from, const QString &to,
                       Existing existing, Identity *made, const std::function<void()> &progress) {
    const At source{fromDir.fd(), sysPath(from)};
    const At target{m_to.fd(), sysPath(to)};
    auto wait = std::make_unique<detail::Waiting>();
    // Where it cannot wait, named at once, once its data is on the storage (in memory: at once).
    const Stamp stamp = copyAt(source, target, {&fromDir, &m_to, m_closeReports, m_modesAsAsked},
                               existing, m_memoryOnly ? Flush::Later : Flush::File, progress,
                               m_grouped ? wait.get() : nullptr, made);
    if (!wait->temp) {
        m_unsynced = true;
        ++m_namedSinceSync;
        return stamp;
    }
    m_bytes += qint64(wait->st.st_size);
    m_waitingNames.insert(to.toCaseFolded());
    m_waiting.push_back(std::move(wait));
    m_dataSynced = false;
    return stamp;
}

Stamp Copies::copyLink(const Directory &fromDir, const QString &from, const QString &to,
                       Existing existing) {
    const Stamp stamp = fs::copyLink(fromDir, from, m_to, to, existing, Flush::Later);
    m_unsynced = true;
    return stamp;
}

bool Copies::full() const {
    if (!m_grouped)
        return !m_memoryOnly && m_namedSinceSync >= NamedGroup;
    return m_waiting.size() >= waitingLimit() || m_bytes >= CopiesGroupBytes;
}

bool Copies::waitsFor(const QString &name) const {
    if (m_waiting.empty() && !m_syncing)
        return false;
    const QString folded = name.toCaseFolded();
    return m_waitingNames.contains(folded) || (m_syncing && m_syncing->names.contains(folded));
}

void Copies::name() {
    if (!m_grouped) {
        sync();
        return;
    }
    nameSynced();
    if (m_waiting.empty())
        return;
    if (!m_dataSynced)
        sync();
    m_waitingNames.clear();
    m_bytes = 0;
    place(std::exchange(m_waiting, {}));
}

void Copies::nameAfterSync() {
    if (!m_grouped || m_waiting.empty()) {
        name();
        return;
    }
    nameSynced();
    auto syncing = std::make_unique<detail::Syncing>();
    const int dir = m_to.fd();
    try {
        syncing->result =
            std::async(std::launch::async, [dir] { return ::syncfs(dir) == 0 ? 0 : errno; });
    } catch (const std::system_error &) {
        name(); // no thread to be had
        return;
    }
    syncing->waiting = std::exchange(m_waiting, {});
    syncing->names = std::exchange(m_waitingNames, {});
    m_bytes = 0;
    m_dataSynced = true; // nothing else waits
    m_syncing = std::move(syncing);
}

// The copies that wait unnamed go, with their data: none of them is to get a name.
void Copies::dropWaiting() {
    m_waiting.clear();
    m_waitingNames.clear();
    m_bytes = 0;
    m_dataSynced = true;
}

// The copies whose sync ran meanwhile take their names once it is done.
void Copies::nameSynced() {
    if (!m_syncing)
        return;
    const std::unique_ptr<detail::Syncing> synced = std::move(m_syncing);
    if (const int err = synced->result.get()) {
        // Nor is what was copied since known to be on the storage: nothing of it gets a name.
        dropWaiting();
        fail(err, Act::Change, {m_to.fd(), "."}, Kind::Dir);
    }
    place(std::move(synced->waiting));
}

void Copies::place(std::vector<std::unique_ptr<detail::Waiting>> waiting) {
    for (const std::unique_ptr<detail::Waiting> &w : waiting) {
        const At place{m_to.fd(), w->name};
        int err = w->temp->place(place, w->replace, w->old);
        if (noHardLinks(err))
            err = nameThroughHidden(m_to.fd(), *w, m_closeReports);
        if (err != 0)
            fail(err, Act::Change, place); // the rest are dropped with waiting
        m_unsynced = true;
    }
}

void Copies::sync() {
    if (m_memoryOnly || (!m_unsynced && m_dataSynced))
        return;
    try {
        if (m_grouped)
            syncVolume(m_to);
        else
            syncDirectory(m_to);
    } catch (const Error &) {
        // What waits may not be on the storage: it never gets a name.
        dropWaiting();
        m_unsynced = false;
        m_namedSinceSync = 0;
        throw;
    }
    m_unsynced = false;
    m_dataSynced = true;
    m_namedSinceSync = 0;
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
        refuseReplacing(old, st, existing);
        // Made under a hidden name beside it and renamed over it: the old file stays until
        // the link is whole.
        const Fd parent(openParentOf(target));
        const At place = placeIn(target, parent);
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

} // namespace fs
