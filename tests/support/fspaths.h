#pragma once

// The whole-path forms of the file-system calls, and what a volume's kind tells, for tests and
// benchmarks: the program works relative to open directories (fs::Directory) alone. Built on the
// layer's own internals, so that they answer as the program's own calls do.

#include "common/fs.h"
#include "common/fs/internal.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace fs {

// Any entry, dangling symbolic links included.
inline bool exists(const QString &path) {
    QByteArray bytes;
    struct stat st;
    return detail::sysPath(path, bytes) && ::lstat(bytes.constData(), &st) == 0;
}

// A directory, or a link to one.
inline bool isDir(const QString &path) {
    QByteArray bytes;
    return detail::sysPath(path, bytes) && detail::isDirBytes(bytes);
}

// Rename or move within one volume; fails with FileAlreadyExists when the target exists.
inline void renameNoReplace(const QString &from, const QString &to) {
    detail::renameAt({AT_FDCWD, detail::sysPath(from)}, {AT_FDCWD, detail::sysPath(to)});
}

// copyFile() between whole paths.
inline void copyFile(const QString &from, const QString &to, Existing existing = Existing::Fail,
                     Flush flush = Flush::Each) {
    detail::copyAt({AT_FDCWD, detail::sysPath(from)}, {AT_FDCWD, detail::sysPath(to)}, {}, existing,
                   flush, {});
}

// Deletes a file, refused as removeFile() refuses it.
inline void removeFile(const QString &path) {
    detail::removeAt({AT_FDCWD, detail::sysPath(path)});
}

// The directories in dir, as listDirectory() lists them.
inline QStringList listDirs(const QString &dir, Identity *read = nullptr) {
    QStringList dirs;
    detail::listEntries(dir, &dirs, nullptr, false, read);
    return dirs;
}

// Whether syncVolume() puts what was written in dir on its storage. FUSE and network file
// systems do not pass a volume sync on: there each file needs Flush::Each.
inline bool volumeSyncReaches(const Directory &dir) {
    return !detail::volumeKindOf(dir.fd()).syncFallsShort;
}

} // namespace fs
