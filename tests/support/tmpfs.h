/*
 * Mounts a tmpfs on a directory for the life of one object. The constructor leaves either the
 * mounted flag or a reason set. The macro turns that reason into a skip of the calling test
 * function, so it belongs before the directory is used.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/fs.h"

// A tmpfs mounted for one test, to act as another drive, a full disk or a read-only disk.
class Mount {
public:
    Mount(const QString &dir, const char *options) : dir_(fs::encodeName(dir)) {
        if (::geteuid() != 0) {
            why_ = "mounting a file system needs root";
            return;
        }
        ::mkdir(dir_.constData(), 0755);
        // The mkdir above is unchecked: a directory already there is fine, and one that could not
        // be made shows up here as a failed mount.
        if (::mount("tmpfs", dir_.constData(), "tmpfs", 0, options) != 0) {
            why_ = QByteArray("cannot mount a tmpfs here: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    // MNT_DETACH takes the mount out of the tree at once, even while a file on it is still open.
    ~Mount() {
        if (mounted_)
            ::umount2(dir_.constData(), MNT_DETACH);
    }
    bool remountReadOnly() {
        return ::mount("tmpfs", dir_.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    bool ok() const { return mounted_; }
    const char *why() const { return why_.constData(); }

private:
    QByteArray dir_;
    QByteArray why_;
    bool mounted_ = false;
};

#define MOUNT_OR_SKIP(mount)                                                                       \
    do {                                                                                           \
        if (!(mount).ok())                                                                         \
            QSKIP((mount).why());                                                                  \
    } while (false)
