// Kills a run part-way: clicks where the pointer is (through XTEST), waits on inotify until
// a given number of the listed names has arrived in a directory (or, with --deleted, has been
// deleted there), then, after a further D microseconds, sends SIGKILL to the program. The delay
// spreads the kills over the steps between two files, not only just after a name appears.
//
//   killat --pid PID --dir DIR --names NAMES --at N [--deleted] [--delay-us D] [--timeout S]
//
// Prints the names seen when the signal went, and the seconds since the click. Exits 0 when
// it killed the program, 3 when the program ended by itself first, 1 on the time limit or an
// error.

#include "xwindows.h"

#include <X11/Xlib.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unordered_set>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string &text) {
    std::fprintf(stderr, "killat: %s\n", text.c_str());
    std::exit(1);
}

} // namespace

int main(int argc, char **argv) {
    pid_t pid = 0;
    std::string dir, namesFile;
    long at = -1;
    double limit = 120;
    bool deleted = false;
    long delayUs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--deleted") {
            deleted = true;
            continue;
        }
        if (i + 1 == argc)
            die("no value after " + arg);
        if (arg == "--pid")
            pid = pid_t(std::atol(argv[i + 1]));
        else if (arg == "--dir")
            dir = argv[i + 1];
        else if (arg == "--names")
            namesFile = argv[i + 1];
        else if (arg == "--at")
            at = std::atol(argv[i + 1]);
        else if (arg == "--delay-us")
            delayUs = std::atol(argv[i + 1]);
        else if (arg == "--timeout")
            limit = std::atof(argv[i + 1]);
        else
            die("unknown argument " + arg);
        ++i;
    }
    if (pid <= 0 || dir.empty() || namesFile.empty() || at < 0)
        die("usage: killat --pid PID --dir DIR --names NAMES --at N [--deleted] [--delay-us D] "
            "[--timeout S]");

    std::unordered_set<std::string> awaited;
    std::ifstream in(namesFile);
    if (!in)
        die("cannot read " + namesFile);
    for (std::string name; std::getline(in, name);)
        if (!name.empty())
            awaited.insert(name);

    // A name counts when it is linked or renamed in, not when it was there before the click.
    const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    const uint32_t mask = deleted ? IN_DELETE | IN_MOVED_FROM : IN_CREATE | IN_MOVED_TO;
    if (fd < 0 || inotify_add_watch(fd, dir.c_str(), mask) < 0)
        die("cannot watch " + dir + ": " + std::strerror(errno));
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0)
        die("no process " + std::to_string(pid) + ": " + std::strerror(errno));

    const Clock::time_point begin = Clock::now();
    const Clock::time_point deadline =
        begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
    long seen = 0;
    auto report = [&](const char *what) {
        std::printf("%s %ld %.3f\n", what, seen,
                    std::chrono::duration<double>(Clock::now() - begin).count());
    };
    auto rescan = [&] {
        // The queue overflowed: what is there now is what arrived, or what is gone.
        for (auto it = awaited.begin(); it != awaited.end();) {
            if ((access((dir + '/' + *it).c_str(), F_OK) == 0) != deleted) {
                ++seen;
                it = awaited.erase(it);
            } else {
                ++it;
            }
        }
    };

    if (const char *why = xwindows::click())
        die(why);
    alignas(inotify_event) char buffer[256 * 1024];
    while (seen < at) {
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (wait.count() <= 0) {
            report("timeout");
            return 1;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {pidfd, POLLIN, 0}};
        if (poll(fds, 2, int(wait.count()) + 1) < 0 && errno != EINTR)
            die(std::string("poll: ") + std::strerror(errno));
        for (;;) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (char *p = buffer; p < buffer + got;) {
                const auto *e = reinterpret_cast<const inotify_event *>(p);
                p += sizeof(inotify_event) + e->len;
                if (e->mask & IN_Q_OVERFLOW)
                    rescan();
                else if (e->len > 0 && awaited.erase(e->name))
                    ++seen;
            }
            if (seen >= at)
                break;
        }
        if (seen >= at)
            break;
        if (fds[1].revents) {
            report("ended");
            return 3;
        }
    }
    // Spun rather than slept: a sleep this short would mostly be the timer's slack.
    const Clock::time_point fire = Clock::now() + std::chrono::microseconds(delayUs);
    while (Clock::now() < fire) {
    }
    if (kill(pid, SIGKILL) != 0) {
        report("ended");
        return 3;
    }
    report("killed");
    return 0;
}
