#pragma once

// Shared by the benchmarks: the application they run in, scratch directories on a chosen
// file system, files made in bulk, and the main window set up as a user would leave it.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>

#include "RENAME/Form1.h"
#include "common/fs.h"
#include "ui/look.h"
#include "ui/msgbox.h"
#include "ui/window.h"

namespace bench {

// Message boxes seen since the last take(); a benchmark that meets one has gone wrong.
inline QStringList &messages() {
    static QStringList m;
    return m;
}

inline QString takeMessages() {
    QString all = messages().join(QStringLiteral(" | "));
    messages().clear();
    return all;
}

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

// Leaves the event queue as a user's idle program would have it, deferred deletions included.
inline void settle() {
    ui::doEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ui::doEvents();
}

inline Form1 &form() {
    return ui::window<Form1>();
}

// A list that cannot read a benchmark's own directory leaves nothing worth measuring.
inline void listed(int code) {
    if (code != 0) {
        std::fprintf(stderr, "%s\n", qPrintable(fs::errorText(code)));
        std::abort();
    }
}

// The main window shown and idle, its lists emptied and pointed at dir.
inline void pointFormAt(const QString &dir) {
    Form1 &f = form();
    f.Drive1->setDrive(dir);
    listed(f.Dir1->setPath(dir));
    listed(f.File1->setPath(dir));
    f.List3->clear();
    settle();
}

inline long residentKiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The offscreen platform warns of every window operation it lacks; nothing to measure there.
inline void quietPlatform() {
    static QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
            if (!text.startsWith(QLatin1String("This plugin does not support")))
                previous(type, context, text);
        });
}

// The application every benchmark runs in: headless unless told otherwise, with the look and
// the main window of the real program, and message boxes answered in-process.
inline int run(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    quietPlatform();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    ui::initLook();
    ui::setMsgBoxHook([](const QString &text, ui::MsgStyle, const QString &title) {
        messages().append(title + QStringLiteral(": ") + text);
    });
    form().showModeless();
    settle();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
