// A FUSE file system for the tests: it passes a backing directory through, but like many
// network shares and phones it has neither hard links (EPERM) nor rename flags (EINVAL).
//
//     fuse_passthrough BACKING MOUNTPOINT [--attr-cache] [--card] [--throttle BYTES]
//                      [--log=FILE] [--fail-close=TEXT] [--power-cut STATE [--names-at-once]]
//                      [fuse options]
//
// It returns once the mount is in place and serves it in the background until it is unmounted.
// --power-cut keeps only what was made durable when the mount ends (fuse_powercut.h).
// --log appends a line to FILE for each flush to disk it is asked for ("fsync PATH", "fsyncdir
// PATH") and each name it removes or moves ("unlink PATH", "rename FROM TO"), in the order they
// came, each written before the call returns.
// --fail-close makes each close of a file open for writing whose data begins with TEXT fail with
// EIO, as a share whose server refuses the data only when the file is closed.

#include "fuse_powercut.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

int base = -1; // the backing directory

// FUSE hands out "/a/b"; the backing calls want "a/b", or "." for the root.
const char *rel(const char *path) {
    while (*path == '/')
        ++path;
    return *path ? path : ".";
}

int result(int rc) {
    return rc < 0 ? -errno : 0;
}

int logFd = -1; // --log

// A path is null for what was removed while it was open.
void note(const char *what, const char *path, const char *to = nullptr) {
    if (logFd < 0)
        return;
    std::string line = std::string(what) + ' ' + (path ? path : "-");
    if (to)
        line += std::string(" ") + to;
    line += '\n';
    if (::write(logFd, line.data(), line.size()) != ssize_t(line.size()))
        std::perror("fuse_passthrough: --log");
}

int doGetattr(const char *path, struct stat *st, fuse_file_info *fi) {
    if (fi)
        return result(::fstat(int(fi->fh), st));
    return result(::fstatat(base, rel(path), st, AT_SYMLINK_NOFOLLOW));
}

int doReadlink(const char *path, char *buf, size_t size) {
    const ssize_t n = ::readlinkat(base, rel(path), buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = 0;
    return 0;
}

int doMknod(const char *path, mode_t mode, dev_t dev) {
    return result(::mknodat(base, rel(path), mode, dev));
}

int doMkdir(const char *path, mode_t mode) {
    return result(::mkdirat(base, rel(path), mode));
}

int doUnlink(const char *path) {
    const int rc = result(::unlinkat(base, rel(path), 0));
    if (rc == 0)
        note("unlink", path);
    return rc;
}

int doRmdir(const char *path) {
    return result(::unlinkat(base, rel(path), AT_REMOVEDIR));
}

int doSymlink(const char *target, const char *path) {
    return result(::symlinkat(target, base, rel(path)));
}

int doRename(const char *from, const char *to, unsigned int flags) {
    if (flags)
        return -EINVAL;
    const int rc = result(::renameat(base, rel(from), base, rel(to)));
    if (rc == 0)
        note("rename", from, to);
    return rc;
}

int doLink(const char *, const char *) {
    return -EPERM;
}

int doChmod(const char *path, mode_t mode, fuse_file_info *fi) {
    if (fi)
        return result(::fchmod(int(fi->fh), mode));
    return result(::fchmodat(base, rel(path), mode, 0));
}

int doChown(const char *path, uid_t uid, gid_t gid, fuse_file_info *fi) {
    if (fi)
        return result(::fchown(int(fi->fh), uid, gid));
    return result(::fchownat(base, rel(path), uid, gid, AT_SYMLINK_NOFOLLOW));
}

int doTruncate(const char *path, off_t size, fuse_file_info *fi) {
    if (fi)
        return result(::ftruncate(int(fi->fh), size));
    const int fd = ::openat(base, rel(path), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    const int rc = result(::ftruncate(fd, size));
    ::close(fd);
    return rc;
}

// --card: times as a memory card's driver keeps them: in 2 s steps, and both set to now when
// either is to be left as it is.
bool card = false;

int doUtimens(const char *path, const struct timespec given[2], fuse_file_info *fi) {
    struct timespec times[2] = {given[0], given[1]};
    if (card) {
        const bool left = given[0].tv_nsec == UTIME_OMIT || given[1].tv_nsec == UTIME_OMIT;
        for (struct timespec &t : times) {
            if (left || t.tv_nsec == UTIME_NOW)
                ::clock_gettime(CLOCK_REALTIME, &t);
            t = {t.tv_sec - t.tv_sec % 2, 0};
        }
    }
    const struct timespec *tv = times;
    if (fi)
        return result(::futimens(int(fi->fh), tv));
    return result(::utimensat(base, rel(path), tv, AT_SYMLINK_NOFOLLOW));
}

int doOpen(const char *path, fuse_file_info *fi) {
    const int fd = ::openat(base, rel(path), fi->flags | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    fi->fh = uint64_t(fd);
    return 0;
}

int doCreate(const char *path, mode_t mode, fuse_file_info *fi) {
    const int fd = ::openat(base, rel(path), fi->flags | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0)
        return -errno;
    fi->fh = uint64_t(fd);
    return 0;
}

// --throttle BYTES: data is read and written at about BYTES a second, as over a slow share.
long throttle = 0;

void slowDown(size_t size) {
    if (throttle > 0)
        ::usleep(useconds_t(double(size) * 1e6 / double(throttle)));
}

int doRead(const char *, char *buf, size_t size, off_t offset, fuse_file_info *fi) {
    slowDown(size);
    const ssize_t n = ::pread(int(fi->fh), buf, size, offset);
    return n < 0 ? -errno : int(n);
}

int doWrite(const char *, const char *buf, size_t size, off_t offset, fuse_file_info *fi) {
    slowDown(size);
    const ssize_t n = ::pwrite(int(fi->fh), buf, size, offset);
    return n < 0 ? -errno : int(n);
}

int doStatfs(const char *, struct statvfs *st) {
    return result(::fstatvfs(base, st));
}

int doRelease(const char *, fuse_file_info *fi) {
    ::close(int(fi->fh));
    return 0;
}

// --fail-close=TEXT
std::string refusedAtClose;

// Asked at each close(2) of the file, whose caller gets the answer; what the release after the
// last close answers reaches nobody.
int doFlush(const char *, fuse_file_info *fi) {
    const int fd = int(fi->fh);
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
        return 0;
    // Opened anew for reading: the file may be open for writing only.
    char proc[32];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    const int in = ::open(proc, O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return -errno;
    std::string start(refusedAtClose.size(), '\0');
    const ssize_t n = ::pread(in, start.data(), start.size(), 0);
    ::close(in);
    return n == ssize_t(start.size()) && start == refusedAtClose ? -EIO : 0;
}

int doFsync(const char *path, int dataOnly, fuse_file_info *fi) {
    note("fsync", path);
    const int rc = result(dataOnly ? ::fdatasync(int(fi->fh)) : ::fsync(int(fi->fh)));
    if (rc == 0 && powercut::enabled())
        powercut::fileSynced(int(fi->fh));
    return rc;
}

int doFsyncdir(const char *path, int, fuse_file_info *) {
    note("fsyncdir", path);
    if (!path)
        return 0; // removed: none of its names are left to flush
    const int fd = ::openat(base, rel(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    const int rc = result(::fsync(fd));
    ::close(fd);
    if (rc == 0 && powercut::enabled())
        powercut::dirSynced(base, rel(path));
    return rc;
}

int doReaddir(const char *path, void *buf, fuse_fill_dir_t fill, off_t, fuse_file_info *,
              fuse_readdir_flags) {
    const int fd = ::openat(base, rel(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    DIR *d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return -errno;
    }
    // No types, as many network file systems give none: readers must ask for each entry.
    while (const dirent *e = ::readdir(d))
        fill(buf, e->d_name, nullptr, 0, fuse_fill_dir_flags(0));
    ::closedir(d);
    return 0;
}

int doAccess(const char *path, int mask) {
    return result(::faccessat(base, rel(path), mask, AT_EACCESS));
}

// --attr-cache: attributes are kept for a while, as network shares keep them, so that a change
// made in the backing directory is not seen at once through the mount.
bool cacheAttributes = false;

void *doInit(fuse_conn_info *, fuse_config *cfg) {
    // The tests look into the backing directory too: nothing may be cached or hidden, and a
    // file keeps its identity.
    cfg->use_ino = 1;
    cfg->entry_timeout = cacheAttributes ? 30 : 0;
    cfg->attr_timeout = cacheAttributes ? 30 : 0;
    cfg->negative_timeout = 0;
    cfg->hard_remove = 1;
    return nullptr;
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s BACKING MOUNTPOINT [--attr-cache] [--card] [--throttle BYTES] "
                     "[--log=FILE] [--fail-close=TEXT] [--power-cut STATE [--names-at-once]] "
                     "[fuse options]\n",
                     argv[0]);
        return 2;
    }
    base = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base < 0) {
        std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    fuse_operations ops{};
    ops.getattr = doGetattr;
    ops.readlink = doReadlink;
    ops.mknod = doMknod;
    ops.mkdir = doMkdir;
    ops.unlink = doUnlink;
    ops.rmdir = doRmdir;
    ops.symlink = doSymlink;
    ops.rename = doRename;
    ops.link = doLink;
    ops.chmod = doChmod;
    ops.chown = doChown;
    ops.truncate = doTruncate;
    ops.open = doOpen;
    ops.read = doRead;
    ops.write = doWrite;
    ops.statfs = doStatfs;
    ops.release = doRelease;
    ops.fsync = doFsync;
    ops.fsyncdir = doFsyncdir;
    ops.readdir = doReaddir;
    ops.init = doInit;
    ops.access = doAccess;
    ops.create = doCreate;
    ops.utimens = doUtimens;
    // fuse_main() sees the program name, the mount point and the options; single-threaded,
    // and in the background once mounted.
    argv[1] = argv[0];
    std::vector<char *> args(argv + 1, argv + argc);
    if (!powercut::takeOption(args))
        return 2;
    for (auto arg = args.begin() + 2; arg != args.end();) {
        if (std::strcmp(*arg, "--attr-cache") == 0) {
            cacheAttributes = true;
        } else if (std::strcmp(*arg, "--card") == 0) {
            card = true;
        } else if (std::strcmp(*arg, "--throttle") == 0 && arg + 1 != args.end()) {
            throttle = std::atol(arg[1]);
            arg = args.erase(arg);
        } else if (std::strncmp(*arg, "--log=", 6) == 0) {
            logFd = ::open(*arg + 6, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (logFd < 0) {
                std::fprintf(stderr, "%s: %s\n", *arg + 6, std::strerror(errno));
                return 1;
            }
        } else if (std::strncmp(*arg, "--fail-close=", 13) == 0 && arg[0][13]) {
            refusedAtClose = *arg + 13;
            ops.flush = doFlush;
        } else {
            ++arg;
            continue;
        }
        arg = args.erase(arg);
    }
    if (powercut::enabled())
        powercut::start(base);
    powercut::wrap(ops, base);
    args.push_back(const_cast<char *>("-s"));
    const int rc = fuse_main(int(args.size()), args.data(), &ops, nullptr);
    if (powercut::enabled())
        powercut::cut(base);
    return rc;
}
