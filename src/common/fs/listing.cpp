// Directory listings, sorted by their folded names; what a dead run left in a directory is
// tidied on the way.

#include "common/fs.h"
#include "common/fs/internal.h"

#include "common/aside.h"
#include "common/fs/pending.h"
#include "common/leftovers.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace fs {

using namespace detail;

namespace {

// The sort key of name into out, folded unit by unit as QString::compare(...,
// Qt::CaseInsensitive) folds, one unit for each unit of the name. QString::toCaseFolded() would
// turn the escapes into U+FFFD.
void foldInto(const QString &name, char16_t *out) {
    const char16_t *s = reinterpret_cast<const char16_t *>(name.constData());
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s[i];
        if (u < 0x80) {
            out[i] = u >= 'A' && u <= 'Z' ? char16_t(u + ('a' - 'A')) : u;
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(u, s[i + 1]));
            out[i] = QChar::highSurrogate(folded);
            out[i + 1] = QChar::lowSurrogate(folded);
            ++i;
        } else {
            out[i] = char16_t(QChar::toCaseFolded(char32_t(u))); // lone surrogates stay
        }
    }
}

// Removes name in dir when it is a hidden temporary whose writer is gone; true when removed.
bool removeStaleTemp(int dir, const char *name) {
    if (!leftovers::isTempName(name))
        return false;
    const int fd = leftovers::lockStale(dir, name, false);
    if (fd < 0)
        return false;
    const bool removed = ::unlinkat(dir, name, 0) == 0;
    ::close(fd);
    return removed;
}

// Puts back what a dead move left in its hidden directory name in dir, each entry under its own
// name or beside a file that took it, and removes the directory once it is empty; true when
// something came back.
bool putBackStaleAside(int dir, const char *name) {
    if (!leftovers::isAsideName(name))
        return false;
    const int fd = leftovers::lockStale(dir, name, true);
    if (fd < 0)
        return false;
    DIR *d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return false;
    }
    bool cameBack = false;
    // Entries renamed away while the directory is read may hide others from that reading.
    for (bool moved = true; moved;) {
        moved = false;
        ::rewinddir(d);
        while (const dirent *e = ::readdir(d)) {
            const char *n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                continue;
            if (aside::putBack(fd, dir, n, nullptr) == 0)
                moved = cameBack = true;
        }
    }
    ::unlinkat(dir, name, AT_REMOVEDIR); // only when empty
    ::closedir(d);                       // and the lock with it
    return cameBack;
}

// The subdirectories of dir into dirs and its other entries into files, each list when given.
// How long a directory to be shown may take to open: the window waits for it. A mount that has
// not answered by then is taken for a drive that cannot be reached.
constexpr std::chrono::seconds opensWithin{5};

// The directory at path opened for reading; -1 with errno set when it fails, ETIMEDOUT when its
// mount does not answer in time (the late descriptor is closed).
int openDirWithin(const QByteArray &path) {
    struct Opened {
        int fd;
        int err;
    };
    Pending<Opened> opening(
        [path] {
            const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            return Opened{fd, fd < 0 ? errno : 0};
        },
        [](Opened &late) {
            if (late.fd >= 0)
                ::close(late.fd);
        });
    const std::optional<Opened> opened =
        opening.until(std::chrono::steady_clock::now() + opensWithin);
    errno = opened ? opened->err : ETIMEDOUT;
    return opened ? opened->fd : -1;
}

} // namespace

namespace detail {

void listEntries(const QString &dir, QStringList *dirs, QStringList *files, bool includeHidden,
                 Identity *read) {
    const QByteArray path = sysPath(dir);
    const int fd = openDirWithin(path);
    if (fd < 0)
        fail(errno, Act::Read, {AT_FDCWD, path}, Kind::Dir);
    if (read) {
        // The directory opened, not what the path leads to a moment later.
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            const int err = errno;
            ::close(fd);
            fail(err, Act::Read, {AT_FDCWD, path}, Kind::Dir);
        }
        *read = {quint64(st.st_dev), quint64(st.st_ino)};
    }
    DIR *d = ::fdopendir(fd);
    if (!d) {
        const int err = errno;
        ::close(fd);
        fail(err, Act::Read, {AT_FDCWD, path}, Kind::Dir);
    }

    // Folded names live in one buffer and the first eight units are kept beside each name:
    // a large directory sorts several times faster than with a QString key per entry. Lists
    // of values without destructors grow in place, so a large directory's memory is touched
    // once; the names are put in order where they stand.
    struct Item {
        quint64 prefix[2];
        quint32 keyAt;
        quint32 keyLength;
        quint32 at; // in the names
    };
    QList<Item> items[2]; // files, directories
    QStringList names[2];
    QString keys; // end to end; grows without filling what the keys then cover
    int readErr = 0;
    bool cameBack = false; // files put back, which this reading may not have seen
    for (;;) {
        errno = 0;
        const dirent *e = ::readdir(d);
        if (!e) {
            readErr = errno;
            break;
        }
        const char *n = e->d_name;
        if (n[0] == '.') {
            if (n[1] == 0 || (n[1] == '.' && n[2] == 0))
                continue;
            // What a dead run left; only a name of that kind costs a look.
            if (files && n[1] == '~') {
                if (removeStaleTemp(fd, n))
                    continue;
                if (putBackStaleAside(fd, n)) {
                    cameBack = true;
                    continue;
                }
            }
            if (!includeHidden)
                continue;
        }
        bool isDirectory;
        if (e->d_type == DT_DIR) {
            isDirectory = true;
        } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            // Only links and file systems that give no type cost a stat.
            struct stat st;
            if (::fstatat(fd, n, &st, 0) == 0)
                isDirectory = S_ISDIR(st.st_mode);
            else if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0)
                isDirectory = false; // a dangling link
            else
                continue; // gone since readdir
        } else {
            isDirectory = false;
        }
        if (!(isDirectory ? dirs : files))
            continue;
        QStringList &to = names[isDirectory];
        to.append(decodeName(QByteArray::fromRawData(n, qsizetype(std::strlen(n)))));
        const QString &name = to.constLast();
        const qsizetype keyAt = keys.size();
        const qsizetype keyLength = name.size();
        keys.resize(keyAt + keyLength);
        char16_t *key = reinterpret_cast<char16_t *>(keys.data()) + keyAt;
        foldInto(name, key);
        auto unit = [&](qsizetype k) { return quint64(k < keyLength ? key[k] : 0); };
        items[isDirectory].append({{unit(0) << 48 | unit(1) << 32 | unit(2) << 16 | unit(3),
                                    unit(4) << 48 | unit(5) << 32 | unit(6) << 16 | unit(7)},
                                   quint32(keyAt),
                                   quint32(keyLength),
                                   quint32(to.size() - 1)});
    }
    ::closedir(d);
    if (readErr != 0)
        fail(readErr, Act::Read, {AT_FDCWD, path}, Kind::Dir);
    if (cameBack)
        return listEntries(dir, dirs, files, includeHidden, read);

    const char16_t *keyData = reinterpret_cast<const char16_t *>(keys.constData());
    auto sorted = [keyData](QList<Item> &of, QStringList &names) {
        std::sort(of.begin(), of.end(), [keyData, &names](const Item &a, const Item &b) {
            if (a.prefix[0] != b.prefix[0])
                return a.prefix[0] < b.prefix[0];
            if (a.prefix[1] != b.prefix[1])
                return a.prefix[1] < b.prefix[1];
            // Equal prefixes: both keys share their first eight units, or are equal and shorter.
            const char16_t *ka = keyData + a.keyAt;
            const char16_t *kb = keyData + b.keyAt;
            const quint32 common = std::min(a.keyLength, b.keyLength);
            for (quint32 k = 8; k < common; ++k) {
                if (ka[k] != kb[k])
                    return ka[k] < kb[k];
            }
            if (a.keyLength != b.keyLength)
                return a.keyLength < b.keyLength;
            return names[a.at] < names[b.at];
        });
        // Each place i takes the name at of[i].at, one cycle of the order at a time.
        for (qsizetype i = 0; i < of.size(); ++i) {
            if (of[i].at == quint32(i))
                continue;
            QString first = std::move(names[i]);
            qsizetype j = i;
            for (;;) {
                const qsizetype from = of[j].at;
                of[j].at = quint32(j);
                if (from == i)
                    break;
                names[j] = std::move(names[from]);
                j = from;
            }
            names[j] = std::move(first);
        }
        return std::move(names);
    };
    if (dirs)
        *dirs = sorted(items[1], names[1]);
    if (files)
        *files = sorted(items[0], names[0]);
}

} // namespace detail

QStringList listFiles(const QString &dir, bool includeHidden, Identity *read) {
    QStringList files;
    listEntries(dir, nullptr, &files, includeHidden, read);
    return files;
}

Listing listDirectory(const QString &dir) {
    Listing listing;
    listEntries(dir, &listing.dirs, &listing.files, false, &listing.identity);
    return listing;
}

} // namespace fs
