// Paths: their clean forms and the entry tests that take a whole path.

#include "common/fs.h"
#include "common/fs/internal.h"

#include <QDir>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace fs {

using namespace detail;

namespace detail {

// Trailing slashes are stepped over first, so "/a/b//" searches back from the "b", finds the slash
// at 2 and gives "/a"; a bare name gives ".".
QByteArray parentBytes(const QByteArray &path) {
    qsizetype end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    const qsizetype slash = path.lastIndexOf('/', end - 1);
    if (slash < 0)
        return ".";
    if (slash == 0)
        return "/";
    return path.left(slash);
}

// stat follows symlinks, so a link to a directory counts as one; a failed call counts as no
// directory.
bool isDirBytes(const QByteArray &path) {
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace detail

QString currentDir() {
    // With a null buffer getcwd allocates the result itself, hence the free below.
    char *cwd = ::getcwd(nullptr, 0);
    if (!cwd)
        return QStringLiteral("/"); // the directory was removed under us
    const QString result = decodeName(QByteArray(cwd));
    std::free(cwd);
    return result;
}

bool isNotDir(const QString &path) {
    QByteArray bytes;
    struct stat st;
    // lstat lets a dangling link count as existing; isDirBytes then follows links, so a link to a
    // directory is turned down.
    if (!sysPath(path, bytes) || ::lstat(bytes.constData(), &st) != 0)
        return false;
    return !S_ISDIR(st.st_mode) && !isDirBytes(bytes);
}

QString cleanPath(const QString &path) {
    const QString absolute =
        path.startsWith(QLatin1Char('/')) ? path : joinPath(currentDir(), path);
    QString clean = QDir::cleanPath(absolute);
    // QDir keeps ".." above the root; the system treats it as the root.
    while (clean == QLatin1String("/..") || clean.startsWith(QLatin1String("/../")))
        clean = clean.mid(3);
    // "/../a" has become "/a" by now, while "/.." has lost all three characters and must be given
    // back as the root.
    return clean.isEmpty() ? QStringLiteral("/") : clean;
}

QString parentDir(const QString &path) {
    const QString clean = cleanPath(path);
    if (clean == QLatin1String("/"))
        return QString();
    // A clean path has no trailing slash, so what follows the last one is the final name.
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    return slash == 0 ? QStringLiteral("/") : clean.left(slash);
}

QString joinPath(const QString &dir, const QString &name) {
    if (dir.isEmpty())
        return name;
    if (dir.endsWith(QLatin1Char('/')))
        return dir + name;
    return dir + QLatin1Char('/') + name;
}

bool sameDirectory(const QString &a, const QString &b) {
    QByteArray pa, pb;
    struct stat sa, sb;
    // Device and inode together identify a directory, so links and different spellings compare
    // equal. Checking the type of one is enough, as both must be the same inode.
    return sysPath(a, pa) && sysPath(b, pb) && ::stat(pa.constData(), &sa) == 0 &&
           ::stat(pb.constData(), &sb) == 0 && S_ISDIR(sa.st_mode) && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace fs
