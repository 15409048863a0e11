// Pulls the destination's drive part-way through a move, as a user pulls a USB stick: clicks
// where the pointer is (through XTEST), waits on inotify until a given number of the listed
// names has arrived in the mounted directory, and after a further D microseconds makes the
// drive fail (creates the failing disk's switch file), then detaches the mount lazily and
// removes its folder, as desktop automounters do with a stick that is gone.
//
//   pullat --mount DIR --names NAMES --at N --switch FILE [--delay-us D] [--timeout S]
//
// Prints the names seen when the drive went, and the seconds since the click. Exits 0 when it
// pulled the drive, 1 on the time limit or an error.

#include "inotifydrain.h"
#include "xwindows.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <unistd.h>
#include <unordered_set>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string &text) {
    std::fprintf(stderr, "pullat: %s\n", text.c_str());
    std::exit(1);
}

} // namespace

int main(int argc, char **argv) {
    std::string mount, namesFile, switchFile;
    long at = -1, delayUs = 0;
    double limit = 120;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--mount")
            mount = argv[i + 1];
        else if (arg == "--names")
            namesFile = argv[i + 1];
        else if (arg == "--at")
            at = std::atol(argv[i + 1]);
        else if (arg == "--switch")
            switchFile = argv[i + 1];
        else if (arg == "--delay-us")
            delayUs = std::atol(argv[i + 1]);
        else if (arg == "--timeout")
            limit = std::atof(argv[i + 1]);
        else
            die("unknown argument " + arg);
    }
    if (argc % 2 == 0 || mount.empty() || namesFile.empty() || switchFile.empty() || at < 0)
        die("usage: pullat --mount DIR --names NAMES --at N --switch FILE [--delay-us D] "
            "[--timeout S]");

    std::unordered_set<std::string> awaited;
    std::ifstream in(namesFile);
    if (!in)
        die("cannot read " + namesFile);
    for (std::string name; std::getline(in, name);)
        if (!name.empty())
            awaited.insert(name);

    const int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0 || inotify_add_watch(fd, mount.c_str(), IN_CREATE | IN_MOVED_TO) < 0)
        die("cannot watch " + mount + ": " + std::strerror(errno));

    const Clock::time_point begin = Clock::now();
    const Clock::time_point deadline =
        begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit));
    long seen = 0;
    if (const char *why = xwindows::click())
        die(why);
    while (seen < at) {
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (wait.count() <= 0) {
            std::printf("timeout %ld\n", seen);
            return 1;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(wait.count()) + 1) < 0 && errno != EINTR)
            die(std::string("poll: ") + std::strerror(errno));
        bool overflow = false;
        if (int err = drainInotify(fd, [&](const inotify_event &e) {
                if (e.mask & IN_Q_OVERFLOW)
                    overflow = true;
                else if (e.len > 0 && awaited.erase(e.name))
                    ++seen;
            }))
            die(std::string("inotify: ") + std::strerror(err));
        if (overflow) {
            // What is there now is what arrived.
            for (auto it = awaited.begin(); it != awaited.end();) {
                if (access((mount + '/' + *it).c_str(), F_OK) == 0) {
                    ++seen;
                    it = awaited.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
    // Spun rather than slept: a sleep this short would mostly be the timer's slack.
    const Clock::time_point fire = Clock::now() + std::chrono::microseconds(delayUs);
    while (Clock::now() < fire) {
    }
    // The drive goes first; the desktop notices and takes the mount away after it.
    const int s = ::open(switchFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (s < 0)
        die("cannot make " + switchFile + ": " + std::strerror(errno));
    ::close(s);
    ::close(fd);
    if (::umount2(mount.c_str(), MNT_DETACH) != 0)
        die("cannot detach " + mount + ": " + std::strerror(errno));
    if (::rmdir(mount.c_str()) != 0)
        die("cannot remove " + mount + ": " + std::strerror(errno));
    std::printf("pulled %ld %.3f\n", seen,
                std::chrono::duration<double>(Clock::now() - begin).count());
    return 0;
}
