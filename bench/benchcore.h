#pragma once

// Shared by the benchmarks that need no window: timing, scratch directories on a chosen file
// system and files made in bulk.

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace bench {

inline double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Manual iteration times, kept also for per-item figures: rate counters would divide by the
// CPU time of the whole loop, setup included.
class Timed {
public:
    void add(benchmark::State &state, double s) {
        state.SetIterationTime(s);
        m_total += s;
        ++m_count;
    }
    double mean() const { return m_count ? m_total / m_count : 0; }
    double perItem(int items) const { return mean() / items; }

private:
    double m_total = 0;
    long m_count = 0;
};

// A directory removed afterwards; on tmpfs it is a tmpfs of its own, mounted here, so the
// figures do not depend on what else the machine's /tmp holds.
class Scratch {
public:
    explicit Scratch(bool tmpfs)
        : m_dir(QDir::tempPath() + QStringLiteral("/mirufon-bench-XXXXXX")) {
        if (!m_dir.isValid()) {
            m_error = "cannot create a temporary directory";
            return;
        }
        if (tmpfs) {
            QByteArray where = QFile::encodeName(m_dir.path());
            if (::mount("tmpfs", where.constData(), "tmpfs", 0, "size=2g,mode=0700") != 0)
                m_error = std::string("cannot mount tmpfs (needs root): ") + std::strerror(errno);
            else
                m_mounted = true;
        }
    }
    ~Scratch() {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    Scratch(const Scratch &) = delete;
    Scratch &operator=(const Scratch &) = delete;

    bool ok() const { return m_error.empty(); }
    const std::string &error() const { return m_error; }
    QString path() const { return m_dir.path(); }
    // A new, empty subdirectory.
    QString fresh() {
        QString sub = m_dir.path() + QStringLiteral("/d%1").arg(m_next++);
        QDir().mkpath(sub);
        return sub;
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    int m_next = 0;
    std::string m_error;
};

inline const char *fsName(bool tmpfs) {
    return tmpfs ? "tmpfs" : "disk";
}

// prefix + the number from 1 on, zero-padded to digits, + ".DAT": the old names of a batch.
inline QStringList numberedNames(const QString &prefix, int count, int digits) {
    QStringList names;
    names.reserve(count);
    for (int i = 1; i <= count; ++i)
        names.append(prefix + QStringLiteral("%1").arg(i, digits, 10, QLatin1Char('0')) +
                     QStringLiteral(".DAT"));
    return names;
}

inline bool makeFiles(const QString &dir, const QStringList &names) {
    for (const QString &name : names) {
        QByteArray path = QFile::encodeName(dir + QLatin1Char('/') + name);
        int fd = ::open(path.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        ::close(fd);
    }
    return true;
}

inline void removeTree(const QString &dir) {
    QDir(dir).removeRecursively();
}

} // namespace bench
