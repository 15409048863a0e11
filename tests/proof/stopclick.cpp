// Presses a run's stop button mid-run and times how the run answers. Files arriving in DIR
// (renamed or linked into it) are counted through inotify from before the run starts. Once the
// window PRESS (the progress window) is viewable, the pointer goes to X Y in it (the stop
// button); once AFTER files have arrived (and DELAY ms more have passed), the first button is
// clicked there through XTEST.
// From then on it notes the last arrival and the moment a top-level window called MESSAGE (the
// stop message) becomes viewable, and keeps watching for QUIET ms after that.
//
//   stopclick DIR TOTAL AFTER PRESS X Y MESSAGE [--delay MS] [--quiet MS] [--timeout S]
//
// Prints "ready" once it watches; at the end: arrivals at the click, arrivals in all, seconds
// from the click to the last arrival (0 when none came after it), seconds from the click to
// the message, arrivals after the message. Exits 1 when all TOTAL files arrive (the stop was
// not acted on) or the time passes first.

#include "inotifydrain.h"
#include "xwindows.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string &text) {
    std::fprintf(stderr, "stopclick: %s\n", text.c_str());
    std::exit(1);
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Arrivals since the last call.
long arrivals(int fd) {
    long n = 0;
    if (const int err = drainInotify(fd, [&n](const inotify_event &e) {
            if (e.mask & IN_Q_OVERFLOW)
                die("the inotify queue overflowed");
            if (e.len > 0)
                ++n;
        }))
        die(std::string("reading inotify events: ") + std::strerror(err));
    return n;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 8)
        die("usage: stopclick DIR TOTAL AFTER PRESS X Y MESSAGE [--delay MS] [--quiet MS] "
            "[--timeout S]");
    const std::string dir = argv[1], press = argv[4], message = argv[7];
    const long total = std::atol(argv[2]), after = std::atol(argv[3]);
    const int px = std::atoi(argv[5]), py = std::atoi(argv[6]);
    double delayMs = 0, quietMs = 1000, limit = 300;
    for (int i = 8; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--delay" && i + 1 < argc)
            delayMs = std::atof(argv[++i]);
        else if (arg == "--quiet" && i + 1 < argc)
            quietMs = std::atof(argv[++i]);
        else if (arg == "--timeout" && i + 1 < argc)
            limit = std::atof(argv[++i]);
        else
            die("unknown argument " + arg);
    }
    if (after <= 0 || after >= total)
        die("AFTER must lie between 0 and TOTAL");

    const int notify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (notify < 0 || inotify_add_watch(notify, dir.c_str(), IN_MOVED_TO | IN_CREATE) < 0)
        die("cannot watch " + dir + ": " + std::strerror(errno));
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        die("cannot open the display");
    XSetErrorHandler(xwindows::ignoreErrors);
    int event, error, major, minor;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor))
        die("the display has no XTEST");
    const Window root = DefaultRootWindow(display);
    // The windows there before the watch count only when they change.
    xwindows::Windows windows(display);
    std::printf("ready\n");
    std::fflush(stdout);

    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(limit));
    const auto quiet = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(quietMs));
    const auto delay = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(delayMs));
    long count = 0, atClick = -1, afterMessage = 0;
    Clock::time_point reached, clicked, lastArrival, shownAt;
    bool aimed = false, shown = false, changed = false;
    for (;;) {
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            changed |= windows.handle(e);
        }
        const Clock::time_point now = Clock::now();
        if (!aimed && changed) {
            if (const Window w = windows.viewable(press)) {
                int x, y;
                Window child;
                XTranslateCoordinates(display, w, root, px, py, &x, &y, &child);
                XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
                XFlush(display);
                aimed = true;
            }
        }
        if (atClick >= 0 && !shown && changed && windows.viewable(message)) {
            shown = true;
            shownAt = now;
        }
        changed = false;
        if (const long n = arrivals(notify)) {
            count += n;
            if (shown)
                afterMessage += n;
            else if (atClick >= 0)
                lastArrival = now;
        }
        if (count >= total)
            die("all " + std::to_string(total) + " files arrived: the stop click " +
                (atClick >= 0 ? "was not acted on" : "came too late"));
        if (reached == Clock::time_point() && count >= after)
            reached = now;
        if (aimed && atClick < 0 && count >= after && now - reached >= delay) {
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            XFlush(display);
            clicked = lastArrival = Clock::now();
            atClick = count;
        }
        if (shown && now - shownAt >= quiet)
            break;
        if (now >= deadline)
            die(atClick < 0 ? "only " + std::to_string(count) + " files arrived in time"
                            : "no window \"" + message + "\" was shown within the time limit");
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {notify, POLLIN, 0}};
        if (poll(fds, 2, 10) < 0 && errno != EINTR)
            die(std::string("poll: ") + std::strerror(errno));
    }
    std::printf("%ld %ld %.6f %.6f %ld\n", atClick, count, seconds(lastArrival - clicked),
                seconds(shownAt - clicked), afterMessage);
    return 0;
}
