// Open directories and what is done to names in them: renames that never replace, removal with
// its refusals, stamps, syncs.

#include "common/fs.h"
#include "common/fs/internal.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace fs {

using namespace detail;

namespace {

// 0, or the code for an entry that is no file to delete: a directory, or a file whose owner has
// no write permission (read-only whoever asks, root too).
int refusal(const At &at) {
    struct stat st;
    if (::fstatat(at.dir, at.c(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return codeFor(errno, Act::Change, at);
    return S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR) ? int(PathFileAccess) : 0;
}

} // namespace

namespace detail {

void removeAt(const At &at) {
    if (const int code = refusal(at))
        throw Error(code);
    if (::unlinkat(at.dir, at.c(), 0) != 0)
        fail(errno, Act::Change, at);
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
            S_ISDIR(st.st_mode),
            (st.st_mode & S_IWUSR) != 0};
}

Stamp stampAt(const At &at) {
    struct stat st;
    if (::fstatat(at.dir, at.c(), &st, 0) != 0)
        fail(errno, Act::Read, at);
    return stampFrom(st);
}

} // namespace detail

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
    const VolumeKind &kind = volumeKindOf(m_fd);
    m_windowsFormat = kind.windowsFormat;
    m_countsSubdirectories = kind.countsSubdirectories;
    m_keepsTimes = !kind.timesUnkept;
    // Its volume may be new on a device another had.
    forgetCopyRefusals();
}

Directory::Directory(const QString &path, const Identity &listed) : Directory(path) {
    if (identity() != listed)
        throw Error(PathNotFound);
}

Directory::~Directory() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool Directory::isSameAs(const Directory &other) const {
    // An open directory keeps the identity it was opened with.
    return m_ino != 0 && m_dev == other.m_dev && m_ino == other.m_ino;
}

bool Directory::isStillAtPath() const {
    struct stat there;
    return ::stat(m_bytes.constData(), &there) == 0 && there.st_dev == m_dev &&
           there.st_ino == m_ino;
}

bool Directory::holdsNoDirectory() const {
    // Its own entry and its entry in its parent: any directory in it would add its "..".
    struct stat st;
    return m_countsSubdirectories && ::fstat(m_fd, &st) == 0 && st.st_nlink == 2;
}

bool Directory::holdsNothing() const {
    if (!holdsNoDirectory())
        return false;
    // A reading of its own, so that the open directory's position stays where it was.
    const int fd = ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *reading = ::fdopendir(fd);
    if (!reading) {
        ::close(fd);
        return false;
    }
    bool nothing = true;
    errno = 0;
    while (const dirent *entry = ::readdir(reading)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            nothing = false;
            break;
        }
    }
    nothing = nothing && errno == 0;
    ::closedir(reading);
    return nothing;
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
                         const QString &to, bool mayBeDirectory) {
    // A run renames name after name: their bytes take the same room each time.
    thread_local QByteArray fromBytes, toBytes;
    if (!sysPath(from, fromBytes) || !sysPath(to, toBytes))
        throw Error(InvalidArgument);
    const At source{fromDir.fd(), fromBytes};
    const At target{toDir.fd(), toBytes};
    struct stat st;
    if (mayBeDirectory && ::fstatat(source.dir, source.c(), &st, 0) == 0 && S_ISDIR(st.st_mode))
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

bool linkStampOf(const Directory &dir, const QString &name, Stamp &stamp) {
    const At at{dir.fd(), sysPath(name)};
    struct stat st;
    if (::fstatat(at.dir, at.c(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        fail(errno, Act::Read, at);
    stamp = stampFrom(st);
    return S_ISLNK(st.st_mode);
}

int removableAs(const Stamp &own) {
    return own.isDir || !own.ownerWrites ? int(PathFileAccess) : 0;
}

int removableIn(const Directory &dir) {
    // Deleting writes to the directory that holds the name.
    if (::faccessat(dir.fd(), ".", W_OK | X_OK, AT_EACCESS) != 0)
        return codeFor(errno, Act::Change, {dir.fd(), "."}, Kind::Dir);
    return 0;
}

} // namespace fs
