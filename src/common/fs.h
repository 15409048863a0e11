#pragma once

// The one door to the file system. Every failure comes out as fs::Error with the program's
// error code and its Japanese text; nothing here ever replaces an existing file unless the
// caller asks for it by name (Existing::Replace). A path holding U+0000 cannot reach the system:
// it fails with InvalidArgument, and the entry tests answer false.

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace fs {

// The program's error codes.
enum Code : int {
    InvalidArgument = 5,
    OutOfMemory = 7,
    FileNotFound = 53,
    DeviceIO = 57,
    FileAlreadyExists = 58,
    DiskFull = 61,
    PermissionDenied = 70,
    DiskNotReady = 71,
    RenameAcrossDrives = 74,
    PathFileAccess = 75,
    PathNotFound = 76,
};

// The Japanese text of a code; unknown codes get a generic text.
QString errorText(int code);

struct Error : std::exception {
    Error(int code) : code(code), text(errorText(code)) {}
    int code;
    QString text;
    const char *what() const noexcept override { return "fs::Error"; }
};

// A copy's source was written to, cut or had its attributes changed while it was read; its copy
// was not kept under any name.
struct SourceChanged : std::exception {
    const char *what() const noexcept override { return "fs::SourceChanged"; }
};

// Names are bytes here. A QString handed out by this layer keeps every byte that is not part of
// valid UTF-8 as a lone surrogate U+DC80 + byte, and encodeName() gives the same bytes back.
QString decodeName(const QByteArray &bytes);
QByteArray encodeName(const QString &name);
// How a name is shown: escaped bytes decoded as Shift-JIS where they form valid Shift-JIS,
// otherwise each shown as U+FFFD; control characters as their pictures (U+2400...), the C1 ones,
// which have none, as U+FFFD. Never use the result to reach a file.
QString displayName(const QString &name);
// A path shown the same way, each of its names on its own.
QString displayPath(const QString &path);

// A mounted, readable volume ("drive").
struct Volume {
    QString root;  // mount point, e.g. "/" or "/media/usb"
    QString label; // may be empty
    bool operator==(const Volume &o) const { return root == o.root; }
};
// One reading of the drives: the mount table and what its mounts said of themselves, for the
// lists read at one moment (the windows made at start-up, a refresh). Mounts come and go, so
// none is kept for a later command.
struct Drives {
    QList<Volume> volumes; // readable ones, pseudo file systems left out, sorted by root
    QStringList points;    // every mount point, in the order of mounting
};
Drives readDrives();
// The volume that holds path (for a missing path, its nearest existing ancestor).
Volume volumeOf(const QString &path);
// The same from that reading, with the label it has for the volume.
Volume volumeOf(const QString &path, const Drives &drives);
// Same mount and same device, so that a rename from one to the other can work.
bool sameVolume(const QString &a, const QString &b);
// The process's current directory when it lies on the volume, else the volume's root.
QString currentDirOn(const Volume &volume);
QString currentDir();

// Entry tests (no exceptions).
bool isNotDir(const QString &path); // an existing entry that is not a directory
// Absolute, clean form of a directory path ("/a/b", never a trailing "/" except for "/").
QString cleanPath(const QString &path);
QString parentDir(const QString &path); // "" for "/"
QString joinPath(const QString &dir, const QString &name);

// What a directory is, whatever path leads to it (links, bind mounts): device and inode.
struct Identity {
    quint64 dev = 0;
    quint64 ino = 0;
    bool operator==(const Identity &) const = default;
};

// Listings, sorted case-insensitively; names only. Hidden entries (leading ".") are left out
// unless asked for; "." and ".." never appear. Throw Error when the directory cannot be read.
// read (when given) gets the identity of the directory that was read.
QStringList listFiles(const QString &dir, bool includeHidden = false, Identity *read = nullptr);
// The directories and the files in one reading, with the identity of the directory read.
struct Listing {
    QStringList dirs;
    QStringList files;
    Identity identity;
};
Listing listDirectory(const QString &dir);

// An open directory: names are resolved relative to it, which spares the system the walk of
// the whole path for every file of a run. Throws Error when the directory cannot be opened.
class Directory {
public:
    explicit Directory(const QString &path);
    // The directory that was listed: where the path leads elsewhere now (another directory put
    // in its place, or a link to one), PathNotFound, and nothing in it is touched.
    Directory(const QString &path, const Identity &listed);
    ~Directory();
    Directory(const Directory &) = delete;
    Directory &operator=(const Directory &) = delete;
    Directory &operator=(Directory &&) = delete;
    const QString &path() const { return m_path; }
    int fd() const { return m_fd; }
    Identity identity() const { return {m_dev, m_ino}; }
    // The same directory, whatever the spelling (links, bind mounts): device and inode.
    bool isSameAs(const Directory &other) const;
    // Whether its path still leads to it: false once it was renamed or removed.
    bool isStillAtPath() const;
    // Whether it is on a Windows disk or a card, whose driver makes up the permission bits.
    bool isWindowsFormat() const { return m_windowsFormat; }
    // Whether its volume's driver keeps the times of files as they are written and set: false
    // where a renamed file gets the time of the rename and a written one no new time.
    bool keepsTimes() const { return m_keepsTimes; }
    // Whether it holds no directory at all now, as its link count shows on a volume whose
    // directories count the directories in them; false where that cannot be told.
    bool holdsNoDirectory() const;
    // Whether it holds nothing at all now: no directory as holdsNoDirectory() tells, and no
    // other entry in a reading of it; false where that cannot be told.
    bool holdsNothing() const;

private:
    QString m_path;
    QByteArray m_bytes; // the path as the system takes it
    int m_fd = -1;
    quint64 m_dev = 0, m_ino = 0;
    bool m_windowsFormat = false;        // of the volume it was opened on, which an open one keeps
    bool m_countsSubdirectories = false; // in its link count
    bool m_keepsTimes = true;
};

// What a file was when it was read: identity, size and times. A file that still has the same
// stamp has not been replaced, written to or had its attributes changed since.
struct Stamp {
    quint64 dev = 0;
    quint64 ino = 0;
    qint64 size = 0;
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;
    bool isDir = false;
    bool ownerWrites = false; // the owner's write permission, by which removeFile() judges
    bool operator==(const Stamp &) const = default;
};
// The same directory, whatever the spelling (links, bind mounts); false when either cannot be
// opened.
bool sameDirectory(const QString &a, const QString &b);
// Whether two names in dir lead to one file: the same identity, or, on FUSE, whose drivers
// number files by their names, names that differ only in letter case with the same size, times
// and mode.
bool sameFile(const Directory &dir, const QString &a, const QString &b);

// An existing entry that is not a directory, as isNotDir() of its path.
bool isNotDir(const Directory &dir, const QString &name);
// Follows symbolic links, as a copy reads through them. Throws Error.
Stamp stampOf(const Directory &dir, const QString &name);
// Rename or move within one volume; fails with FileAlreadyExists when the target exists.
void renameNoReplace(const Directory &fromDir, const QString &from, const Directory &toDir,
                     const QString &to);
// The same for a file alone: a directory, or a link to one, at from fails with FileNotFound.
// Within one directory, a new name that the volume takes for the file itself (another letter
// case) is given through Aside::renameThrough(). mayBeDirectory false spares the look at from,
// for a name listed as a file in a directory that holds no directory (holdsNoDirectory()).
void renameFileNoReplace(const Directory &fromDir, const QString &from, const Directory &toDir,
                         const QString &to, bool mayBeDirectory = true);

enum class Existing { Fail, Replace };
enum class Flush { Each, File, Later };
// Copy data (holes stay holes), permission bits, access and modification time. The data goes to
// an unnamed file in the target's directory first (a hidden temporary name where the file system
// has none), so no half-written file ever stands under the real name and a failed copy leaves
// nothing behind; Replace deletes the old file only once the copy is finished, and gives the copy
// its name at once (in one step, a rename, where the copy had to have a hidden name). Flush::Each
// puts the copy and its name on disk (fsync of the file and of its directory) before it returns;
// Flush::File the copy alone, its name being left to syncDirectory(); Flush::Later leaves
// both to syncVolume(), where that reaches the disk. Replace still refuses a read-only target
// (PathFileAccess, as removeFile) and the source itself (PermissionDenied). Names are relative
// to the open directories. Returns the source's stamp taken before its data was read; a source
// that has another stamp once it is read throws SourceChanged. While a large file is copied,
// progress (when set) is called between chunks.
Stamp copyFile(const Directory &fromDir, const QString &from, const Directory &toDir,
               const QString &to, Existing existing, Flush flush,
               const std::function<void()> &progress = {});
namespace detail {
struct Waiting;
struct Syncing;
} // namespace detail

// Copies into one open directory that take their names only once their data is on the storage,
// so that a power cut leaves under each name the whole copy or what was there before (nothing,
// or the file it was to replace), never a part of it. Where the volume has unnamed files and a
// volume sync reaches its storage, the copies of a group wait unnamed and one volume sync puts
// all their data on the storage before they are named; elsewhere each copy is flushed on its
// own and named at once. On a volume kept in memory alone (tmpfs), which a power cut empties,
// each is named at once. Copies still waiting when this object goes are dropped, as if never
// made.
class Copies {
public:
    explicit Copies(const Directory &to);
    ~Copies();
    Copies(const Copies &) = delete;
    Copies &operator=(const Copies &) = delete;

    // As copyFile() into the directory, but the copy may wait for name() to have its name. made
    // (where given) gets the copy's identity, which it keeps once named.
    Stamp copyFile(const Directory &fromDir, const QString &from, const QString &to,
                   Existing existing, Identity *made, const std::function<void()> &progress = {});
    // As copyLink() into the directory: a link is whole as soon as it has its name.
    Stamp copyLink(const Directory &fromDir, const QString &from, const QString &to,
                   Existing existing);
    // A group's worth of copies wait, or have been named at once since the last sync: time for
    // name().
    bool full() const;
    // Whether a copy that waits is to take name, in any letter case.
    bool waitsFor(const QString &name) const;
    // Gives the waiting copies their names, in order, once a sync has put their data on the
    // storage; where copies are named at once, puts their names there. Throws Error: the copy
    // that could not be named and those after it are dropped.
    void name();
    // As name(), but the sync of the waiting copies runs in a thread of its own while the next
    // ones are copied: they take their names at the next call of this or of name(), once the
    // copies of the call before have taken theirs.
    void nameAfterSync();
    // One sync: what has its name so far, name and data, is on the storage. Throws Error.
    void sync();

private:
    const Directory &m_to;
    bool m_grouped;          // copies wait unnamed for one volume sync
    bool m_memoryOnly;       // nothing to sync
    bool m_closeReports;     // a close may report a write error
    bool m_modesAsAsked;     // a new file gets its mode less the umask
    bool m_unsynced = false; // names given since the last sync
    bool m_dataSynced = true;
    qint64 m_bytes = 0; // of the waiting copies
    size_t m_namedSinceSync = 0;
    std::vector<std::unique_ptr<detail::Waiting>> m_waiting;
    QSet<QString> m_waitingNames;               // folded, looked up for each copy
    std::unique_ptr<detail::Syncing> m_syncing; // copies whose sync runs
    void nameSynced();
    void dropWaiting();
    void place(std::vector<std::unique_ptr<detail::Waiting>> waiting);
};

// The stamp of name itself, a symbolic link as itself (what stampOf() gives for any other
// entry); true when it is a link. Throws Error.
bool linkStampOf(const Directory &dir, const QString &name, Stamp &stamp);
// Makes the link at from again at to, with the same target text, whether or not it leads
// anywhere; Replace puts it over an existing file in one step, refused as copyFile() refuses.
// Returns the stamp of the link at from, which stays.
Stamp copyLink(const Directory &fromDir, const QString &from, const Directory &toDir,
               const QString &to, Existing existing, Flush flush);
// Whether the volume that holds dir is formatted for Windows (FAT, exFAT, NTFS: memory cards,
// sticks, Windows disks), whose drivers refuse or alter names that Windows refuses. False when
// dir cannot be opened.
bool takesWindowsNamesOnly(const QString &dir);
// The names in the open directory, on disk.
void syncDirectory(const Directory &dir);
// Everything written to the volume of the open directory, wherever its path leads now. FUSE and
// network file systems do not pass it on to where their files are kept.
void syncVolume(const Directory &dir);

// Delete a file. A file whose owner has no write permission counts as read-only and is refused
// with PathFileAccess (judged by the bits, so root is refused too).
void removeFile(const Directory &dir, const QString &name);
// 0 when removeFile would delete the file, else the code it would fail with, in two halves for
// a run that has looked at the file already: what the file stamped as itself (linkStampOf())
// allows, and what the directory it is in allows. An original that cannot be deleted by its
// bits or its directory's is found before it is copied; one the file system refuses on other
// grounds (an immutable file, another user's file in a sticky directory) only when it is set
// aside, and the run then ends with its copy made and the original kept.
int removableAs(const Stamp &own);
int removableIn(const Directory &dir);

namespace leftovers {
class AsideGuard;
}

// Where a move deletes its originals: a hidden directory of its own in their directory, locked
// while it exists and removed with this object. An original is first taken into it by an atomic
// rename and only then looked at and deleted, so that a save that puts a new file under its name
// meanwhile (editors write a temporary and rename it over the name) is never what is deleted.
class Aside {
public:
    // Throws Error when the hidden directory cannot be made.
    explicit Aside(const Directory &dir);
    ~Aside();
    Aside(const Aside &) = delete;
    Aside &operator=(const Aside &) = delete;

    // Takes name aside when it is still the file stamped; false, and nothing moved, when it has
    // changed. Throws Error: a read-only file is refused with PathFileAccess, as removeFile()
    // refuses it. A link goes itself, stamped as itself (linkStampOf()). A file that lost
    // another of its names to this object meanwhile counts as unchanged by that.
    bool take(const QString &name, const Stamp &stamp);
    // Gives the file from the name to in the same directory in two steps, through the hidden
    // directory, never over another file: for a name the volume takes for from itself (another
    // letter case where it ignores case), which a rename in one step leaves as it is. Throws
    // Error, FileAlreadyExists where to is another file; the file then stays under from.
    void renameThrough(const QString &from, const QString &to);
    // Deletes what take() took when it is still that file; otherwise puts it back under its name
    // without replacing anything, or under "NAME (2)", "NAME (3)", ... where the name has been
    // taken meanwhile. Returns "" when it was deleted, else the name it is kept under. Throws
    // Error; what cannot be put back stays in the hidden directory, which then stays too.
    // Where the volume keeps no times (Directory::keepsTimes()), a file is still that file only
    // when it holds the data of its copy, copy in copies, read with progress between steps.
    QString removeTaken(const Directory *copies = nullptr, const QString &copy = {},
                        const std::function<void()> &progress = {});

private:
    int m_dir;
    int m_fd = -1;
    QByteArray m_name; // of the hidden directory
    QByteArray m_taken;
    Stamp m_stamp;
    bool m_takenLink = false;
    bool m_onCard; // times in steps, file numbers and change times made up by the driver
    bool m_keepsTimes;
    // Files of several names with one deleted here: the change time that deletion gave them.
    std::vector<Stamp> m_unlinked;
    std::unique_ptr<leftovers::AsideGuard> m_guard; // while one is taken
    bool m_dirHeld = false;                         // noted for the signal handlers
};

} // namespace fs
