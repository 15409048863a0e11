#include "common/leftovers.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/aside.h"

namespace fs::leftovers {

namespace {

constexpr int signals[] = {SIGTERM, SIGINT, SIGHUP};

// A slot is written only by the thread that took it from Empty, and read by a handler only once
// the handler took it from Armed: a handler that comes while it is written leaves it, and what
// it names goes at a later listing.
enum State : int { Empty, Writing, Armed, Taken };

struct TempSlot {
    std::atomic<int> state{Empty};
    int dir = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    char name[NAME_MAX + 1] = {};
};

struct AsideSlot {
    std::atomic<int> state{Empty};
    int asideDir = -1;
    int sourceDir = -1;
    char asideName[PATH_MAX] = {};
    char sourceName[PATH_MAX] = {};
};

struct DirSlot {
    std::atomic<int> state{Empty};
    int dir = -1;
    char name[NAME_MAX + 1] = {};
};

static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slots");

TempSlot tempSlot;
AsideSlot asideSlot;
DirSlot asideDirSlot;
std::atomic<bool> ending{false};

bool take(std::atomic<int> &state, int from, int to) {
    return state.compare_exchange_strong(from, to);
}

bool copyName(char *to, size_t size, const char *name) {
    const size_t length = std::strlen(name);
    if (length >= size)
        return false;
    std::memcpy(to, name, length + 1);
    return true;
}

bool isAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool hasSixAfter(const char *name, const char *prefix, size_t prefixLength) {
    if (std::strncmp(name, prefix, prefixLength) != 0)
        return false;
    const char *rest = name + prefixLength;
    for (int i = 0; i < 6; ++i) {
        if (!isAlnum(rest[i]))
            return false;
    }
    return rest[6] == 0;
}

// The calls below are async-signal-safe ones only.
void putBack(const AsideSlot &slot) {
    if (::syscall(SYS_renameat2, slot.asideDir, slot.asideName, slot.sourceDir, slot.sourceName,
                  RENAME_NOREPLACE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return;
    // No rename flags on this file system: look, then rename.
    struct stat st;
    if (::fstatat(slot.sourceDir, slot.sourceName, &st, AT_SYMLINK_NOFOLLOW) != 0 &&
        errno == ENOENT)
        ::renameat(slot.asideDir, slot.asideName, slot.sourceDir, slot.sourceName);
}

void onSignal(int sig) {
    // Another thread is already ending the program.
    if (ending.exchange(true)) {
        for (;;)
            ::pause();
    }
    if (take(tempSlot.state, Armed, Taken)) {
        struct stat st;
        if (::fstatat(tempSlot.dir, tempSlot.name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            st.st_dev == tempSlot.dev && st.st_ino == tempSlot.ino)
            ::unlinkat(tempSlot.dir, tempSlot.name, 0);
    }
    if (take(asideSlot.state, Armed, Taken))
        putBack(asideSlot);
    if (take(asideDirSlot.state, Armed, Taken))
        ::unlinkat(asideDirSlot.dir, asideDirSlot.name, AT_REMOVEDIR);
    // Ends as the signal would have ended it: delivered again once the handler returns.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    ::raise(sig);
}

} // namespace

void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = onSignal;
    ::sigemptyset(&action.sa_mask);
    for (const int sig : signals)
        ::sigaddset(&action.sa_mask, sig);
    for (const int sig : signals) {
        struct sigaction was {};
        if (::sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN)
            continue; // e.g. started under nohup
        ::sigaction(sig, &action, nullptr);
    }
}

bool isTempName(const char *name) {
    return hasSixAfter(name, tempPrefix, sizeof tempPrefix - 1);
}

bool isAsideName(const char *name) {
    return hasSixAfter(name, aside::prefix, sizeof aside::prefix - 1);
}

bool lockOwn(int dir, const char *name, int fd) {
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    // A file system without locks cannot be tidied by a listing either, which takes nothing
    // it cannot lock.
    struct stat own, there;
    return ::fstat(fd, &own) == 0 && ::fstatat(dir, name, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           own.st_dev == there.st_dev && own.st_ino == there.st_ino;
}

int lockStale(int dir, const char *name, bool directory) {
    // Looked at before it is opened: a device or a FIFO under such a name is not opened.
    struct stat before;
    if (::fstatat(dir, name, &before, AT_SYMLINK_NOFOLLOW) != 0 ||
        (directory ? !S_ISDIR(before.st_mode) : !S_ISREG(before.st_mode)))
        return -1;
    const int fd = ::openat(dir, name,
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                                (directory ? O_DIRECTORY : 0));
    if (fd < 0)
        return -1;
    struct stat locked, after;
    if (::fstat(fd, &locked) == 0 && locked.st_dev == before.st_dev &&
        locked.st_ino == before.st_ino && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dir, name, &after, AT_SYMLINK_NOFOLLOW) == 0 && after.st_dev == locked.st_dev &&
        after.st_ino == locked.st_ino)
        return fd;
    ::close(fd);
    return -1;
}

bool holdTemp(int dir, const char *name, int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !take(tempSlot.state, Empty, Writing))
        return false;
    if (!copyName(tempSlot.name, sizeof tempSlot.name, name)) {
        tempSlot.state.store(Empty);
        return false;
    }
    tempSlot.dir = dir;
    tempSlot.dev = st.st_dev;
    tempSlot.ino = st.st_ino;
    tempSlot.state.store(Armed);
    return true;
}

void releaseTemp() {
    take(tempSlot.state, Armed, Empty);
}

bool holdAsideDir(int dir, const char *name) {
    if (!take(asideDirSlot.state, Empty, Writing))
        return false;
    if (!copyName(asideDirSlot.name, sizeof asideDirSlot.name, name)) {
        asideDirSlot.state.store(Empty);
        return false;
    }
    asideDirSlot.dir = dir;
    asideDirSlot.state.store(Armed);
    return true;
}

void releaseAsideDir() {
    take(asideDirSlot.state, Armed, Empty);
}

AsideGuard::AsideGuard(int asideDir, const char *asideName, int sourceDir, const char *sourceName) {
    if (!take(asideSlot.state, Empty, Writing))
        return;
    if (!copyName(asideSlot.asideName, sizeof asideSlot.asideName, asideName) ||
        !copyName(asideSlot.sourceName, sizeof asideSlot.sourceName, sourceName)) {
        asideSlot.state.store(Empty);
        return;
    }
    asideSlot.asideDir = asideDir;
    asideSlot.sourceDir = sourceDir;
    asideSlot.state.store(Armed);
    m_held = true;
}

AsideGuard::~AsideGuard() {
    if (m_held)
        take(asideSlot.state, Armed, Empty);
}

} // namespace fs::leftovers
