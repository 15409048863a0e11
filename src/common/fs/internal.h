#pragma once

// Inside the file-system layer: what its files share. Nothing outside src/common/fs/ includes
// this but the tests' own path forms of the calls (tests/support/fspaths.h).

#include "common/fs.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs::detail {

// What the failing call was doing; the same errno means different things to the user.
enum class Act {
    Read,   // opening or reading a file or listing a directory
    Change, // creating, renaming, deleting or writing entries
};
// What the path names, when the call knows it.
enum class Kind { File, Dir };

// A name as the *at() calls take it: relative to an open directory, or to the current
// directory (AT_FDCWD) for the calls that take whole paths.
struct At {
    int dir;
    QByteArray name;
    const char *c() const { return name.constData(); }
};

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// errors.cpp
bool parentIsDir(const At &at);
int codeFor(int err, Act act, const At &at, Kind kind = Kind::File);
[[noreturn]] void fail(int err, Act act, const At &at, Kind kind = Kind::File);
[[noreturn]] void failRename(int err, const At &from, const At &to);

// names.cpp: the bytes handed to the system; a NUL throws InvalidArgument, or gives false.
QByteArray sysPath(const QString &path);
bool sysPath(const QString &path, QByteArray &out);

// paths.cpp
QByteArray parentBytes(const QByteArray &path);
bool isDirBytes(const QByteArray &path);

// listing.cpp: dirs and files (where given) get the names of each kind, read gets the identity
// of the directory read.
void listEntries(const QString &dir, QStringList *dirs, QStringList *files, bool includeHidden,
                 Identity *read);

// volumes.cpp
constexpr quint32 fuseMagic = 0x65735546;

// What the program needs to know of a kind of volume: the one list of them.
struct VolumeKind {
    quint32 magic;       // statfs f_type
    const char *fuse;    // for FUSE, all of one magic: the type mountinfo gives; "" for any other
    bool syncFallsShort; // a volume sync does not reach where its files are kept
    bool windowsFormat;  // FAT, exFAT, NTFS: permission bits made up by the driver, and names
                         // refused or altered that Windows refuses
    bool memoryOnly = false; // kept in memory alone: nothing of it outlives a power cut
    // The link count of a directory counts the directories in it (each adds its ".."); other
    // volumes keep 1, or whatever their drivers or servers make up.
    bool countsSubdirectories = false;
    // Its driver gives a file it renames the time of the rename and one written to no new time:
    // a file's times tell nothing of a change.
    bool timesUnkept = false;
};
const VolumeKind &volumeKindOf(int fd);

// copydata.cpp
// The device of a file to copy and that of the directory its copy goes into; to is 0 where
// that directory is not known.
struct Devices {
    quint64 from = 0, to = 0;
    bool operator==(const Devices &) const = default;
};
int copyData(int in, int out, qint64 size, bool sparse, const Devices &devices,
             const std::function<void()> &progress);
// What copies found the kernel refuses between pairs of devices is asked again from now on.
void forgetCopyRefusals();

// copy.cpp
// The open directories a copy goes between, where the caller has them (else null): what they
// know of their volumes is not asked again per file.
struct Ends {
    const Directory *from = nullptr;
    const Directory *to = nullptr;
    // What is known of the volume of to (Copies); where not known, the careful answers.
    bool closeReports = true;  // a close may report a write error (FUSE, network)
    bool modesAsAsked = false; // a new file gets its mode less the umask (no default ACL)
};
// With wait, a copy written as an unnamed file straight into to.dir is handed over unnamed
// instead of named (Copies).
// made (where given) gets the copy's identity.
Stamp copyAt(const At &from, const At &to, Ends ends, Existing existing, Flush flush,
             const std::function<void()> &progress, Waiting *wait = nullptr,
             Identity *made = nullptr);

// directory.cpp
// Deletes the file at, refused as removeFile() refuses it.
void removeAt(const At &at);
bool noHardLinks(int err);
int renameIfAbsent(int fromDir, const char *from, int toDir, const char *to);
bool noRenameFlags(int err);
int renameNoReplaceAt(int fromDir, const char *from, int toDir, const char *to);
int renameNoReplaceAt(const At &from, const At &to);
void renameAt(const At &from, const At &to);
Stamp stampFrom(const struct stat &st);
Stamp stampAt(const At &at);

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

} // namespace fs::detail
