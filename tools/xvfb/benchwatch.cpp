// Times one step of a benchmark: from its start, a click sent through XTEST or the start of a
// command, until the files it makes have arrived and the directories it empties are empty.
// The directories are watched through inotify, so waiting takes no CPU time from the step.
//
//   benchwatch [--arrived DIR NAMES] [--written DIR NAMES] [--emptied DIR] [--timeout S]
//              (--click | -- COMMAND ARGS...)
//
// --arrived: every name listed in the file NAMES has been renamed or linked into DIR.
// --written: every name has been renamed into DIR or closed there after writing.
// --emptied: DIR holds no entry. With a command, it must also have exited with status 0.
// Prints the seconds; exits 1 with the reason on stderr when the time limit passes first.

#include "inotifydrain.h"
#include "xwindows.h"

#include <X11/Xlib.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string &text) {
    std::fprintf(stderr, "benchwatch: %s\n", text.c_str());
    std::exit(1);
}

[[noreturn]] void dieErrno(const std::string &what) {
    die(what + ": " + std::strerror(errno));
}

// One directory on an inotify instance of its own: an instance queues at most
// max_queued_events (16384 by default), more than one directory's 10,000 events.
struct Watch {
    std::string dir;
    int fd = -1;
    bool counts = false; // --emptied: entries, else the names still awaited
    long entries = 0;
    std::unordered_set<std::string> awaited;

    bool done() const { return counts ? entries == 0 : awaited.empty(); }
};

Watch open(const std::string &dir, uint32_t mask) {
    Watch w;
    w.dir = dir;
    w.fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (w.fd < 0)
        dieErrno("inotify_init1");
    if (inotify_add_watch(w.fd, dir.c_str(), mask) < 0)
        dieErrno("cannot watch " + dir);
    return w;
}

// Names awaited that are there already would make the step look done before it starts.
Watch awaiting(const std::string &dir, const std::string &namesFile, uint32_t mask) {
    Watch w = open(dir, mask);
    std::ifstream in(namesFile);
    if (!in)
        die("cannot read " + namesFile);
    for (std::string name; std::getline(in, name);)
        if (!name.empty())
            w.awaited.insert(name);
    if (w.awaited.empty())
        die(namesFile + " names no file");
    for (const std::string &name : w.awaited)
        if (access((dir + '/' + name).c_str(), F_OK) == 0)
            die(dir + '/' + name + " is there before the start");
    return w;
}

// Counted after the watch is set, so that no change is missed between the two.
Watch emptying(const std::string &dir) {
    Watch w = open(dir, IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM);
    w.counts = true;
    DIR *d = opendir(dir.c_str());
    if (!d)
        dieErrno("cannot read " + dir);
    while (dirent *e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            ++w.entries;
    closedir(d);
    return w;
}

void drain(Watch &w) {
    if (const int err = drainInotify(w.fd, [&w](const inotify_event &e) {
            if (e.mask & IN_Q_OVERFLOW)
                die("the events of " + w.dir + " overflowed their queue");
            if (w.counts)
                w.entries += (e.mask & (IN_CREATE | IN_MOVED_TO)) ? 1 : -1;
            else if (e.len > 0)
                w.awaited.erase(e.name);
        })) {
        errno = err;
        dieErrno("reading the events of " + w.dir);
    }
}

int start(char **argv) {
    const pid_t pid = fork();
    if (pid < 0)
        dieErrno("fork");
    if (pid == 0) {
        dup2(2, 1); // stdout carries the figure alone
        execvp(argv[0], argv);
        std::fprintf(stderr, "benchwatch: cannot run %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    const int fd = int(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        dieErrno("pidfd_open");
    return fd;
}

std::string unfinished(const std::vector<Watch> &watches, bool running) {
    std::string text;
    for (const Watch &w : watches) {
        if (w.counts && w.entries != 0)
            text += " " + w.dir + " still holds " + std::to_string(w.entries) + " entries;";
        else if (!w.counts && !w.awaited.empty())
            text += " " + std::to_string(w.awaited.size()) + " names have not arrived in " + w.dir +
                    " (one is " + *w.awaited.begin() + ");";
    }
    if (running)
        text += " the command is still running;";
    return text;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<Watch> watches;
    double limit = 300;
    bool clicks = false;
    char **command = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const int left = argc - i - 1;
        if (arg == "--arrived" && left >= 2) {
            watches.push_back(awaiting(argv[i + 1], argv[i + 2], IN_MOVED_TO | IN_CREATE));
            i += 2;
        } else if (arg == "--written" && left >= 2) {
            watches.push_back(awaiting(argv[i + 1], argv[i + 2], IN_MOVED_TO | IN_CLOSE_WRITE));
            i += 2;
        } else if (arg == "--emptied" && left >= 1) {
            watches.push_back(emptying(argv[++i]));
        } else if (arg == "--timeout" && left >= 1) {
            limit = std::atof(argv[++i]);
        } else if (arg == "--click") {
            clicks = true;
        } else if (arg == "--" && left >= 1) {
            command = argv + i + 1;
            break;
        } else {
            die("usage: benchwatch [--arrived DIR NAMES] [--written DIR NAMES] [--emptied DIR] "
                "[--timeout S] (--click | -- COMMAND ARGS...)");
        }
    }
    if (clicks == (command != nullptr) || watches.empty())
        die("give what to wait for, and either --click or a command");

    const Clock::time_point begin = Clock::now();
    int child = -1;
    if (clicks) {
        if (const char *why = xwindows::click())
            die(why);
    } else {
        child = start(command);
    }
    const Clock::time_point deadline =
        begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));

    Clock::time_point end = begin;
    for (;;) {
        std::vector<pollfd> fds;
        std::vector<Watch *> owners;
        for (Watch &w : watches) {
            if (!w.done()) {
                fds.push_back({w.fd, POLLIN, 0});
                owners.push_back(&w);
            }
        }
        if (child >= 0) {
            fds.push_back({child, POLLIN, 0});
            owners.push_back(nullptr);
        }
        if (fds.empty())
            break;
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (wait.count() <= 0)
            die("the time limit passed:" + unfinished(watches, child >= 0));
        const int ready = poll(fds.data(), fds.size(), int(wait.count()) + 1);
        if (ready < 0 && errno != EINTR)
            dieErrno("poll");
        if (ready <= 0)
            continue;
        const Clock::time_point now = Clock::now();
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!fds[i].revents)
                continue;
            if (owners[i]) {
                drain(*owners[i]);
                if (owners[i]->done())
                    end = now;
                continue;
            }
            siginfo_t info{};
            if (waitid(P_PIDFD, id_t(child), &info, WEXITED) != 0)
                dieErrno("waitid");
            if (info.si_code != CLD_EXITED || info.si_status != 0)
                die(std::string(command[0]) + " failed (status " + std::to_string(info.si_status) +
                    ")");
            close(child);
            child = -1;
            end = now;
        }
    }
    std::printf("%.6f\n", std::chrono::duration<double>(end - begin).count());
    return 0;
}
