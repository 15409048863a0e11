#pragma once
// The watchers' reading of inotify: every event waiting on a non-blocking descriptor.

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

// Hands each waiting event to visit, until none is left; returns 0, or the errno of a failed
// read.
template <class Visit> int drainInotify(int fd, Visit visit) {
    alignas(inotify_event) char buffer[256 * 1024];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EAGAIN)
                return 0;
            if (errno == EINTR)
                continue;
            return errno;
        }
        for (char *p = buffer; p < buffer + got;) {
            const auto *e = reinterpret_cast<const inotify_event *>(p);
            p += sizeof(inotify_event) + e->len;
            visit(*e);
        }
    }
}
