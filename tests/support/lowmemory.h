#pragma once

// A child process whose address space is held a little above what it uses: the commands that
// run in it meet the end of memory as a user with too many files would.

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QVariantMap>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <typeinfo>
#include <unistd.h>

// AddressSanitizer reserves terabytes of shadow memory at start, which no address-space limit
// leaves room for.
#if defined(__SANITIZE_ADDRESS__)
#define MIRUFON_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MIRUFON_ADDRESS_SANITIZER 1
#endif
#endif

// A figure of /proc/self/status, in bytes; read without taking memory, as there may be none.
inline qint64 statusBytes(const char *field) {
    char text[8192];
    const int fd = ::open("/proc/self/status", O_RDONLY);
    const ssize_t n = fd < 0 ? -1 : ::read(fd, text, sizeof text - 1);
    if (fd >= 0)
        ::close(fd);
    if (n <= 0)
        return 0;
    text[n] = '\0';
    const char *at = std::strstr(text, field);
    return at ? std::strtoll(at + std::strlen(field) + 1, nullptr, 10) * 1024 : 0;
}

// The address space is held, and so is its data: malloc grows an arena it has already reserved
// by making its pages writable, which the kernel weighs against the data limit, not against the
// address space.
inline void holdAt(qint64 headroom) {
    const rlimit space = {rlim_t(statusBytes("VmSize") + headroom), RLIM_INFINITY};
    const rlimit data = {rlim_t(statusBytes("VmData") + headroom), RLIM_INFINITY};
    ::setrlimit(RLIMIT_AS, &space);
    ::setrlimit(RLIMIT_DATA, &data);
}

// Blocks malloc had free, taken for good.
inline void *ballast = nullptr;

// From now on the process may take only headroom bytes more than it has. What malloc keeps free
// for reuse would be room beyond that: with no room at all, every block of it is taken first.
inline void holdAddressSpace(qint64 headroom) {
    holdAt(0);
    for (size_t size = size_t(1) << 20; size >= sizeof(void *); size /= 2) {
        while (void *block = std::malloc(size)) {
            *static_cast<void **>(block) = ballast;
            ballast = block;
        }
    }
    holdAt(headroom);
}

inline void releaseAddressSpace() {
    const rlimit free = {RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_AS, &free);
    ::setrlimit(RLIMIT_DATA, &free);
}

// How a child ended and what it reported.
struct ChildEnd {
    bool exited = false; // by itself, not by a signal
    int status = -1;     // exit status, or the signal
    QVariantMap report;
};

// Runs body in a child process and hands back what it returned; an abort or any other signal
// shows in the result instead of ending the test, and an exception that left body shows as
// "escaped" in the report.
inline ChildEnd inChild(const std::function<QVariantMap()> &body) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        QVariantMap report;
        try {
            report = body();
        } catch (const std::exception &e) {
            releaseAddressSpace();
            report = {{"escaped", QString::fromLocal8Bit(typeid(e).name())}};
        }
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << report;
        }
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n =
                ::write(fds[1], bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                ::_exit(2);
            done += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n > 0)
            bytes.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(fds[0]);
    ChildEnd end;
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return end;
    end.exited = WIFEXITED(status);
    end.status = end.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    QDataStream in(bytes);
    in >> end.report;
    return end;
}
