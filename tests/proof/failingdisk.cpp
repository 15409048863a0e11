// A disk that can be pulled: a FUSE file system holding one file, "disk", whose bytes are those
// of IMAGE. A loop device over it is a drive like a USB stick. Once the file SWITCH exists, every
// read, write and flush of the disk fails with EIO, as a pulled stick's do, and IMAGE keeps what
// had reached the drive by then.
//
//     failingdisk IMAGE MOUNTPOINT SWITCH      SWITCH: an absolute path
//
// It returns once the mount is in place and serves it in the background until it is unmounted.

#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char *const Name = "/disk";
int image = -1;
const char *switchPath = nullptr;
bool pulled = false;

// Once pulled, the drive stays gone.
bool isPulled() {
    if (!pulled)
        pulled = ::access(switchPath, F_OK) == 0;
    return pulled;
}

int doGetattr(const char *path, struct stat *st, fuse_file_info *) {
    if (std::strcmp(path, "/") == 0) {
        *st = {};
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    if (std::strcmp(path, Name) != 0)
        return -ENOENT;
    if (::fstat(image, st) != 0)
        return -errno;
    st->st_ino = 2;
    return 0;
}

int doOpen(const char *path, fuse_file_info *) {
    return std::strcmp(path, Name) == 0 ? 0 : -ENOENT;
}

int doRead(const char *, char *buf, size_t size, off_t offset, fuse_file_info *) {
    if (isPulled())
        return -EIO;
    const ssize_t n = ::pread(image, buf, size, offset);
    return n < 0 ? -errno : int(n);
}

int doWrite(const char *, const char *buf, size_t size, off_t offset, fuse_file_info *) {
    if (isPulled())
        return -EIO;
    const ssize_t n = ::pwrite(image, buf, size, offset);
    return n < 0 ? -errno : int(n);
}

int doFlush(const char *, fuse_file_info *) {
    return isPulled() ? -EIO : 0;
}

int doFsync(const char *, int, fuse_file_info *) {
    if (isPulled())
        return -EIO;
    return ::fsync(image) == 0 ? 0 : -errno;
}

int doReaddir(const char *path, void *buf, fuse_fill_dir_t fill, off_t, fuse_file_info *,
              fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0)
        return -ENOTDIR;
    fill(buf, ".", nullptr, 0, fuse_fill_dir_flags(0));
    fill(buf, "..", nullptr, 0, fuse_fill_dir_flags(0));
    fill(buf, Name + 1, nullptr, 0, fuse_fill_dir_flags(0));
    return 0;
}

void *doInit(fuse_conn_info *, fuse_config *cfg) {
    // Every read goes to the drive: nothing is answered from a cache once it is gone.
    cfg->direct_io = 1;
    cfg->kernel_cache = 0;
    cfg->attr_timeout = 0;
    cfg->entry_timeout = 0;
    return nullptr;
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s IMAGE MOUNTPOINT SWITCH\n", argv[0]);
        return 2;
    }
    image = ::open(argv[1], O_RDWR | O_CLOEXEC);
    if (image < 0) {
        std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    // The daemon works from "/" once in the background.
    switchPath = argv[3];
    if (switchPath[0] != '/') {
        std::fprintf(stderr, "%s: SWITCH must be an absolute path\n", argv[0]);
        return 2;
    }
    fuse_operations ops{};
    ops.getattr = doGetattr;
    ops.open = doOpen;
    ops.read = doRead;
    ops.write = doWrite;
    ops.flush = doFlush;
    ops.fsync = doFsync;
    ops.readdir = doReaddir;
    ops.init = doInit;
    // fuse_main() sees the program name and the mount point; single-threaded, and in the
    // background once mounted.
    std::vector<char *> args{argv[0], argv[2], const_cast<char *>("-s")};
    return fuse_main(int(args.size()), args.data(), &ops, nullptr);
}
