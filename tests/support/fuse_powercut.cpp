/*
 * Keeps, while the mount runs, a second record of what would survive: directory entries in memory
 * in durableDirs, file data as copies in the state directory, both keyed by inode number.
 * takeOption() comes first, since it opens the state directory on which enabled() rests; start()
 * then records the whole tree, and each sync replaces one file's data or one directory's entries.
 * cut() empties the backing directory and rebuilds it from the two records, so a file needs both
 * its name and its data synced to come back whole.
 */
#include "fuse_powercut.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace powercut {

namespace {

int state = -1; // the directory of the durable data, one file per inode

struct Entry {
    ino_t ino;
    mode_t mode;
    std::string target; // of a symbolic link
};
using Entries = std::map<std::string, Entry>;

// A directory made after the start and never synced has no record here, and comes back empty if
// its parent's record names it.
std::map<ino_t, Entries> durableDirs; // by the directory's inode
ino_t rootIno = 0;

std::string dataName(ino_t ino) {
    return std::to_string(ino);
}

void complain(const char *what, const std::string &name) {
    std::fprintf(stderr, "fuse_passthrough: power cut: %s %s: %s\n", what, name.c_str(),
                 std::strerror(errno));
}

// The static buffer is shared by all calls, so they must not overlap; main() passes -s to keep the
// mount single-threaded.
bool copyData(int in, int out) {
    static char buffer[1 << 20];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        // write() may take less than it was given: with 1000 bytes read and 600 written, the next
        // turn writes 400 from offset 600.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer + done, size_t(got - done));
            if (put < 0)
                return false;
            done += put;
        }
    }
}

// Copies the open file in, with its mode and modification time, to name in dir; false on error.
bool copyFile(int in, int dir, const std::string &name) {
    struct stat st;
    if (::fstat(in, &st) != 0)
        return false;
    const int out = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        return false;
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    // The times are set last, since writing the data would change them again; fchmod() gives the
    // exact mode, which the umask could have narrowed at creation.
    const bool ok =
        copyData(in, out) && ::fchmod(out, st.st_mode & 07777) == 0 && ::futimens(out, times) == 0;
    ::close(out);
    return ok;
}

// Keeps the data of an open file (opened for writing only, perhaps) as durable.
void keepData(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return;
    char proc[32];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    // Opening through /proc gives a separate offset, starting at 0, and works even when the file
    // has lost its name.
    const int in = ::open(proc, O_RDONLY | O_CLOEXEC);
    const std::string name = dataName(st.st_ino);
    // Copied to a name such as "42.new" and then renamed to "42", so that a copy that fails
    // halfway leaves the earlier durable data in place.
    if (in < 0 || !copyFile(in, state, name + ".new") ||
        ::renameat(state, (name + ".new").c_str(), state, name.c_str()) != 0)
        complain("cannot keep the data of inode", name);
    if (in >= 0)
        ::close(in);
}

// Records the entries of the open directory dir; the files in it too when all is set (the
// start, when everything there is durable).
void keepDir(int dir, bool all) {
    struct stat st;
    if (::fstat(dir, &st) != 0)
        return;
    // closedir() closes the descriptor it was given; the duplicate leaves dir open for the caller.
    const int reading = ::dup(dir);
    DIR *d = reading < 0 ? nullptr : ::fdopendir(reading);
    if (!d) {
        complain("cannot read directory inode", dataName(st.st_ino));
        return;
    }
    ::rewinddir(d); // the offset is shared with dir
    Entries entries;
    while (const dirent *e = ::readdir(d)) {
        const std::string name = e->d_name;
        struct stat es;
        if (name == "." || name == ".." || ::fstatat(dir, name.c_str(), &es, AT_SYMLINK_NOFOLLOW))
            continue;
        Entry entry{es.st_ino, es.st_mode, {}};
        // A link's target is kept with its name, as keepData() takes regular files only.
        // readlinkat() adds no final null, hence the explicit length.
        if (S_ISLNK(es.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlinkat(dir, name.c_str(), target, sizeof target);
            entry.target.assign(target, size_t(n > 0 ? n : 0));
        }
        entries[name] = entry;
        if (!all)
            continue;
        // Other kinds are not opened: opening a FIFO for reading would wait for a writer.
        if (S_ISREG(es.st_mode) || S_ISDIR(es.st_mode)) {
            const int fd = ::openat(dir, name.c_str(),
                                    (S_ISDIR(es.st_mode) ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            if (S_ISDIR(es.st_mode))
                keepDir(fd, true);
            else
                keepData(fd);
            ::close(fd);
        }
    }
    ::closedir(d);
    // The new list replaces the old one whole, so names removed or moved away since the last sync
    // drop out.
    durableDirs[st.st_ino] = std::move(entries);
}

void removeAll(int dir) {
    const int reading = ::dup(dir);
    DIR *d = reading < 0 ? nullptr : ::fdopendir(reading);
    if (!d)
        return;
    ::rewinddir(d); // the offset is shared with dir
    while (const dirent *e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        // On Linux, unlinking a directory fails with EISDIR; only then is it emptied and removed
        // below.
        if (::unlinkat(dir, name.c_str(), 0) == 0 || errno != EISDIR)
            continue;
        const int sub =
            ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) {
            removeAll(sub);
            ::close(sub);
        }
        ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
    }
    ::closedir(d);
}

// Puts back in dir the durable entries of directory ino.
void rebuild(int dir, ino_t ino, std::set<ino_t> &seen) {
    // Records synced at different times can name one directory twice, or even form a loop. If
    // directory 7 moved from a to b and only b was synced, both name it: a, first in map order,
    // gets the contents, and b an empty directory.
    if (!seen.insert(ino).second)
        return;
    const auto found = durableDirs.find(ino);
    if (found == durableDirs.end())
        return;
    for (const auto &[name, entry] : found->second) {
        if (S_ISDIR(entry.mode)) {
            if (::mkdirat(dir, name.c_str(), entry.mode & 07777) != 0)
                continue;
            const int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (sub >= 0) {
                rebuild(sub, entry.ino, seen);
                ::close(sub);
            }
        } else if (S_ISLNK(entry.mode)) {
            ::symlinkat(entry.target.c_str(), dir, name.c_str());
        } else if (S_ISREG(entry.mode)) {
            // A name whose data was never made durable holds none of it.
            const int in = ::openat(state, dataName(entry.ino).c_str(), O_RDONLY | O_CLOEXEC);
            // The durable copy brings its own mode and times; entry.mode serves only when there is
            // no copy.
            if (in >= 0) {
                if (!copyFile(in, dir, name))
                    complain("cannot put back", name);
                ::close(in);
            } else {
                const int out =
                    ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, entry.mode & 07777);
                if (out >= 0)
                    ::close(out);
            }
        }
    }
}

} // namespace

namespace names {

fuse_operations real;
int base = -1;
bool atOnce = false;

// The directory of a FUSE path, relative to the backing one.
std::string parentOf(const char *path) {
    // "/a/b/f" gives "a/b/", and "/f" gives ".".
    std::string dir = path;
    dir.erase(dir.find_last_of('/') + 1);
    while (!dir.empty() && dir.front() == '/')
        dir.erase(0, 1);
    return dir.empty() ? "." : dir;
}

// Runs after the operation, as dirSynced() records the directory as it then stands; a failed
// operation changes no record.
int kept(int rc, const char *path, const char *other = nullptr) {
    if (rc == 0) {
        dirSynced(base, parentOf(path).c_str());
        if (other)
            dirSynced(base, parentOf(other).c_str());
    }
    return rc;
}

int mknod(const char *path, mode_t mode, dev_t dev) {
    return kept(real.mknod(path, mode, dev), path);
}
int mkdir(const char *path, mode_t mode) {
    return kept(real.mkdir(path, mode), path);
}
int unlink(const char *path) {
    return kept(real.unlink(path), path);
}
int rmdir(const char *path) {
    return kept(real.rmdir(path), path);
}
int symlink(const char *target, const char *path) {
    return kept(real.symlink(target, path), path);
}
// Both parents are recorded anew. A moved directory keeps its inode number, so its own record
// still applies.
int rename(const char *from, const char *to, unsigned int flags) {
    return kept(real.rename(from, to, flags), from, to);
}
int link(const char *from, const char *to) {
    return kept(real.link(from, to), to);
}
int create(const char *path, mode_t mode, fuse_file_info *fi) {
    return kept(real.create(path, mode, fi), path);
}

} // namespace names

bool takeOption(std::vector<char *> &args) {
    for (size_t i = 2; i < args.size(); ++i) {
        if (std::strcmp(args[i], "--names-at-once") == 0) {
            names::atOnce = true;
            // Stepping back lets the loop look at the argument that slides into the gap.
            args.erase(args.begin() + long(i--));
        }
    }
    for (size_t i = 2; i < args.size(); ++i) {
        if (std::strcmp(args[i], "--power-cut") != 0)
            continue;
        if (i + 1 == args.size()) {
            std::fprintf(stderr, "fuse_passthrough: --power-cut needs a directory\n");
            return false;
        }
        // Opened before fuse_main() goes into the background and changes the working directory, so
        // STATE may be a relative path.
        state = ::open(args[i + 1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (state < 0) {
            std::fprintf(stderr, "fuse_passthrough: %s: %s\n", args[i + 1], std::strerror(errno));
            return false;
        }
        args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
        return true;
    }
    return true;
}

bool enabled() {
    return state >= 0;
}

// Must be called once ops is filled in: the wrappers call the operations copied here. fsync is not
// wrapped, so data still waits for it.
void wrap(fuse_operations &ops, int base) {
    if (!enabled() || !names::atOnce)
        return;
    names::real = ops;
    names::base = base;
    ops.mknod = names::mknod;
    ops.mkdir = names::mkdir;
    ops.unlink = names::unlink;
    ops.rmdir = names::rmdir;
    ops.symlink = names::symlink;
    ops.rename = names::rename;
    ops.link = names::link;
    ops.create = names::create;
}

void start(int base) {
    struct stat st;
    if (::fstat(base, &st) == 0)
        rootIno = st.st_ino;
    keepDir(base, true);
}

void fileSynced(int fd) {
    keepData(fd);
}

void dirSynced(int base, const char *rel) {
    const int dir = ::openat(base, rel, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    keepDir(dir, false);
    ::close(dir);
}

void cut(int base) {
    // Emptying comes first, as rebuild() skips a directory whose name already exists.
    removeAll(base);
    std::set<ino_t> seen;
    rebuild(base, rootIno, seen);
}

} // namespace powercut
