// Times one step of a benchmark: from its start, a click sent through XTEST or the start of a
// command, until the files it makes have arrived and the directories it empties are empty.
// It looks with one stat of the last name awaited every --period ms (0.25), sleeping between
// the looks, so that it wakes neither per file nor per event and takes nothing from the step
// it times; only once that name is there are the others checked.
//
//   benchwatch [--arrived DIR NAMES] [--emptied DIR NAMES] [--bytes N] [--period MS]
//              [--cpu N] [--timeout S] (--click | -- COMMAND ARGS...)
//
// --arrived: every name listed in the file NAMES is in DIR (a run that renames in list order
// makes the last one last), of N bytes each with --bytes. --emptied: none of the names is left
// in DIR, and then DIR holds no entry at all. With a command, it must also have exited with
// status 0; --cpu pins the command to that core. Prints the seconds; exits 1 with the reason on
// stderr when the time limit passes first.

#include "xwindows.h"

#include <X11/Xlib.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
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

// What one directory is waited for: names to arrive or to go, the last of them looked at
// first.
struct Watch {
    std::string dir;
    bool arrives = true;
    long long bytes = -1;
    std::vector<std::string> left; // in the order of the file; checked from the back

    bool there(const std::string &name) const {
        struct stat st;
        const bool found = lstat((dir + '/' + name).c_str(), &st) == 0;
        return found && (bytes < 0 || st.st_size == bytes);
    }

    bool empty() const {
        DIR *d = opendir(dir.c_str());
        if (!d)
            dieErrno("cannot read " + dir);
        bool none = true;
        while (const dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                none = false;
        closedir(d);
        return none;
    }

    // One look: the last name until it is done, then all the others once; the directory
    // itself once the names have gone.
    bool done() {
        if (left.empty())
            return arrives || empty();
        if (there(left.back()) != arrives)
            return false;
        std::vector<std::string> still;
        for (const std::string &name : left)
            if (there(name) != arrives)
                still.push_back(name);
        left.swap(still);
        return left.empty() && (arrives || empty());
    }
};

Watch watching(const std::string &dir, const std::string &namesFile, bool arrives) {
    Watch w;
    w.dir = dir;
    w.arrives = arrives;
    std::ifstream in(namesFile);
    if (!in)
        die("cannot read " + namesFile);
    for (std::string name; std::getline(in, name);)
        if (!name.empty())
            w.left.push_back(name);
    if (w.left.empty())
        die(namesFile + " names no file");
    return w;
}

// Names awaited that are there already would make the step look done before it starts.
void checkBefore(const Watch &w) {
    if (!w.arrives)
        return;
    for (const std::string &name : w.left)
        if (access((w.dir + '/' + name).c_str(), F_OK) == 0)
            die(w.dir + '/' + name + " is there before the start");
}

int start(char **argv, int cpu) {
    const pid_t pid = fork();
    if (pid < 0)
        dieErrno("fork");
    if (pid == 0) {
        dup2(2, 1); // stdout carries the figure alone
        if (cpu >= 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(cpu, &set);
            if (sched_setaffinity(0, sizeof set, &set) != 0)
                std::fprintf(stderr, "benchwatch: cannot pin to core %d: %s\n", cpu,
                             std::strerror(errno));
        }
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
        if (!w.left.empty())
            text += " " + std::to_string(w.left.size()) + " names have " +
                    (w.arrives ? "not arrived in " : "not gone from ") + w.dir + " (the last is " +
                    w.left.back() + ");";
        else if (!w.arrives)
            text += " " + w.dir + " still holds entries;";
    }
    if (running)
        text += " the command is still running;";
    return text;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<Watch> watches;
    double limit = 300, period = 0.25;
    long long bytes = -1;
    int cpu = -1;
    bool clicks = false;
    char **command = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const int left = argc - i - 1;
        if ((arg == "--arrived" || arg == "--emptied") && left >= 2) {
            watches.push_back(watching(argv[i + 1], argv[i + 2], arg == "--arrived"));
            i += 2;
        } else if (arg == "--bytes" && left >= 1) {
            bytes = std::atoll(argv[++i]);
        } else if (arg == "--period" && left >= 1) {
            period = std::atof(argv[++i]);
        } else if (arg == "--cpu" && left >= 1) {
            cpu = std::atoi(argv[++i]);
        } else if (arg == "--timeout" && left >= 1) {
            limit = std::atof(argv[++i]);
        } else if (arg == "--click") {
            clicks = true;
        } else if (arg == "--" && left >= 1) {
            command = argv + i + 1;
            break;
        } else {
            die("usage: benchwatch [--arrived DIR NAMES] [--emptied DIR NAMES] [--bytes N] "
                "[--period MS] [--cpu N] [--timeout S] (--click | -- COMMAND ARGS...)");
        }
    }
    if (clicks == (command != nullptr) || watches.empty() || period <= 0)
        die("give what to wait for, and either --click or a command");
    for (Watch &w : watches) {
        if (w.arrives)
            w.bytes = bytes;
        checkBefore(w);
    }

    // The connection is made before the clock starts: the figure is the program's.
    Display *display = nullptr;
    if (clicks) {
        display = XOpenDisplay(nullptr);
        if (!display)
            die("cannot open the display");
        if (!xwindows::hasXTest(display))
            die("the display has no XTEST");
    }
    const Clock::time_point begin = Clock::now();
    int child = -1;
    if (clicks)
        xwindows::click(display);
    else
        child = start(command, cpu);
    const Clock::time_point deadline =
        begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
    const auto step = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(period));

    Clock::time_point end = begin, next = begin;
    size_t done = 0;
    for (;;) {
        const Clock::time_point now = Clock::now();
        while (done < watches.size() && watches[done].done())
            ++done;
        if (child >= 0) {
            siginfo_t info{};
            info.si_pid = 0;
            if (waitid(P_PIDFD, id_t(child), &info, WEXITED | WNOHANG) != 0)
                dieErrno("waitid");
            if (info.si_pid != 0) {
                if (info.si_code != CLD_EXITED || info.si_status != 0)
                    die(std::string(command[0]) + " failed (status " +
                        std::to_string(info.si_status) + ")");
                close(child);
                child = -1;
            }
        }
        if (done == watches.size() && child < 0) {
            end = now;
            break;
        }
        if (now >= deadline)
            die("the time limit passed:" + unfinished(watches, child >= 0));
        // A command's exit ends the wait at once; otherwise the next look is on time.
        next += step;
        if (next < now)
            next = now;
        if (child >= 0) {
            pollfd p{child, POLLIN, 0};
            const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(next - now);
            const timespec ts{0, long(wait.count()) * 1000};
            ppoll(&p, 1, &ts, nullptr);
        } else {
            const auto at = next.time_since_epoch();
            const auto sec = std::chrono::duration_cast<std::chrono::seconds>(at);
            const timespec ts{
                time_t(sec.count()),
                long(std::chrono::duration_cast<std::chrono::nanoseconds>(at - sec).count())};
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
        }
    }
    if (display)
        XCloseDisplay(display);
    std::printf("%.6f\n", std::chrono::duration<double>(end - begin).count());
    return 0;
}
