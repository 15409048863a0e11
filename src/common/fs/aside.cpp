// The hidden directory in which a move deletes its originals, and how what it holds is put back.

#include "common/fs.h"
#include "common/fs/internal.h"

#include "common/aside.h"
#include "common/leftovers.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs {

using namespace detail;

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

Aside::Aside(const Directory &dir)
    : m_dir(dir.fd()), m_onCard(dir.isWindowsFormat()), m_keepsTimes(dir.keepsTimes()) {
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

// A read of up to size bytes that stops short only at the end; errno in err on failure.
size_t readUpTo(int fd, char *buffer, size_t size, int &err) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            err = errno;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    return got;
}

// Whether the file at holds the data of copy in copies; errno in err where either cannot be
// read.
bool holdsDataOf(const At &at, const Directory &copies, const QString &copy,
                 const std::function<void()> &progress, int &err) {
    const At other{copies.fd(), sysPath(copy)};
    const Fd file(::openat(at.dir, at.c(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    const Fd copied(
        file.get() < 0 ? -1 : ::openat(other.dir, other.c(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0 || copied.get() < 0) {
        err = errno;
        return false;
    }
    constexpr size_t Step = 1 << 20;
    std::vector<char> a(Step), b(Step);
    for (;;) {
        const size_t n = readUpTo(file.get(), a.data(), Step, err);
        const size_t m = err ? 0 : readUpTo(copied.get(), b.data(), Step, err);
        if (err || n != m || std::memcmp(a.data(), b.data(), n) != 0)
            return false;
        if (n < Step)
            return true;
        if (progress)
            progress();
    }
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

QString Aside::removeTaken(const Directory *copies, const QString &copy,
                           const std::function<void()> &progress) {
    const At at{m_fd, m_taken};
    // What was taken, by its identity and data: a rename changes its ctime, not those.
    struct stat st;
    if (::fstatat(at.dir, at.c(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int err = errno;
        m_taken.clear(); // gone: nothing to put back
        m_guard.reset();
        fail(err, Act::Read, at);
    }
    Stamp now = stampFrom(st);
    // Where the rename gave it a time and a write gives none, its data tell.
    if (!m_keepsTimes)
        now.mtimeNs = m_stamp.mtimeNs;
    int err = 0;
    bool same =
        (m_takenLink ? S_ISLNK(st.st_mode) : S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR)) &&
        sameData(now, m_stamp, m_onCard);
    if (same && !m_keepsTimes && !m_takenLink)
        same = copies && holdsDataOf(at, *copies, copy, progress, err);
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

} // namespace fs
