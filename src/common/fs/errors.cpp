// The program's error codes: their texts and the one mapping from errno.

#include "common/fs.h"
#include "common/fs/internal.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace fs {

using namespace detail;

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

} // namespace

QString errorText(int code) {
    for (const TableEntry &entry : errorTable) {
        if (entry.code == code)
            return QString::fromUtf8(entry.text);
    }
    return QString::fromUtf8(unknownErrorText);
}

namespace detail {

// Whether the directory that holds at.name is there; an open directory removed meanwhile has no
// links left.
bool parentIsDir(const At &at) {
    struct stat st;
    return ::fstatat(at.dir, parentBytes(at.name).constData(), &st, 0) == 0 &&
           S_ISDIR(st.st_mode) && st.st_nlink > 0;
}

// The one mapping from errno to the program's codes.
int codeFor(int err, Act act, const At &at, Kind kind) {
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

[[noreturn]] void fail(int err, Act act, const At &at, Kind kind) {
    throw Error(codeFor(err, act, at, kind));
}

// A rename names two entries; ENOENT is about whichever of them is missing.
[[noreturn]] void failRename(int err, const At &from, const At &to) {
    struct stat st;
    if (err == ENOENT && ::fstatat(from.dir, from.c(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        fail(err, Act::Change, to);
    fail(err, Act::Change, from);
}

} // namespace detail

} // namespace fs
