// Measures how long a window goes without painting while a step runs, from outside the program.
// Once a top-level window called CAPTION is viewable, a small area of it is exposed every
// PERIOD ms (an XClearArea with exposures: on a window without background, as Qt's are, the
// server draws nothing itself and only the program's repaint changes it), and every drawing
// into the window is seen through XDamage. The gaps run from the moment it became viewable, from
// paint to paint, to the moment NAME is closed after writing, or renamed, in DIR; with --after,
// to AFTER ms past that moment (or the window's closing, if sooner), so that the work which
// follows the last file counts too.
//
//   paintgaps CAPTION DIR NAME [--period MS] [--after MS] [--timeout S]
//
// Prints "ready" once it watches, so that the step can be started; at the end, in seconds:
// the longest gap, the 99th percentile of the gaps, their count, and the time watched.

#include "inotifydrain.h"
#include "xwindows.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string &text) {
    std::fprintf(stderr, "paintgaps: %s\n", text.c_str());
    std::exit(1);
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

class Watcher {
public:
    Watcher(Display *display, std::string caption)
        : m_display(display), m_caption(std::move(caption)), m_windows(display) {
        int error;
        if (!XDamageQueryExtension(display, &m_damageEvent, &error))
            die("the display has no DAMAGE extension");
        // The extension serves only a client that has told it its version.
        int major = 1, minor = 1;
        XDamageQueryVersion(display, &major, &minor);
        check();
    }

    bool found() const { return m_target != None; }
    Window target() const { return m_target; }
    Clock::time_point shownAt() const { return m_shown; }
    const std::vector<Clock::time_point> &paints() const { return m_paints; }
    bool gone() const { return m_gone; }

    void handle(const XEvent &e) {
        if (e.type == m_damageEvent + XDamageNotify) {
            const auto &d = reinterpret_cast<const XDamageNotifyEvent &>(e);
            if (found() && d.drawable == m_target)
                m_paints.push_back(Clock::now());
            return;
        }
        if (m_windows.handle(e))
            check();
        switch (e.type) {
        case UnmapNotify:
        case DestroyNotify:
            if (found() && e.xany.window == m_target)
                m_gone = true;
            break;
        }
    }

private:
    void check() {
        if (found())
            return;
        const Window w = m_windows.viewable(m_caption);
        if (w == None)
            return;
        m_shown = Clock::now();
        m_target = w;
        XDamageCreate(m_display, w, XDamageReportRawRectangles);
        XFlush(m_display);
    }

    Display *m_display;
    std::string m_caption;
    xwindows::Windows m_windows;
    int m_damageEvent = 0;
    Window m_target = None;
    Clock::time_point m_shown;
    std::vector<Clock::time_point> m_paints;
    bool m_gone = false;
};

// Done once NAME has been closed after writing, or renamed, in the directory watched.
bool arrived(int fd, const std::string &name) {
    bool seen = false;
    if (const int err = drainInotify(fd, [&](const inotify_event &e) {
            if (e.mask & IN_Q_OVERFLOW)
                die("the inotify queue overflowed");
            if (e.len > 0 && name == e.name)
                seen = true;
        }))
        die(std::string("reading inotify events: ") + std::strerror(err));
    return seen;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4)
        die("usage: paintgaps CAPTION DIR NAME [--period MS] [--timeout S]");
    const std::string caption = argv[1], dir = argv[2], name = argv[3];
    double periodMs = 5, afterMs = 0, limit = 300;
    for (int i = 4; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--period" && i + 1 < argc)
            periodMs = std::atof(argv[++i]);
        else if (arg == "--after" && i + 1 < argc)
            afterMs = std::atof(argv[++i]);
        else if (arg == "--timeout" && i + 1 < argc)
            limit = std::atof(argv[++i]);
        else
            die("unknown argument " + arg);
    }
    if (periodMs <= 0)
        die("the period must be positive");
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(periodMs));

    const int notify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // A copy written unnamed and linked into place arrives whole, as IN_CREATE.
    if (notify < 0 ||
        inotify_add_watch(notify, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE) < 0)
        die("cannot watch " + dir + ": " + std::strerror(errno));
    if (access((dir + '/' + name).c_str(), F_OK) == 0)
        die(dir + '/' + name + " is there before the start");

    Display *display = XOpenDisplay(nullptr);
    if (!display)
        die("cannot open the display");
    XSetErrorHandler(xwindows::ignoreErrors);
    Watcher watcher(display, caption);
    std::printf("ready\n");
    std::fflush(stdout);

    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(limit));
    const auto after = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double, std::milli>(afterMs));
    Clock::time_point nextExpose;
    Clock::time_point end;
    std::optional<Clock::time_point> arrivedAt;
    for (;;) {
        // Paints are read before the file's arrival, so none that came first is missed.
        while (XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            const bool before = watcher.found();
            watcher.handle(e);
            if (!before && watcher.found())
                nextExpose = watcher.shownAt() + period;
        }
        // A window closed right after the last file: its arrival is queued already.
        if (!arrivedAt && arrived(notify, name))
            arrivedAt = Clock::now();
        const Clock::time_point now = Clock::now();
        if (arrivedAt && (watcher.gone() || now - *arrivedAt >= after)) {
            end = now;
            break;
        }
        if (watcher.gone())
            die("the window \"" + caption + "\" went away before " + name + " arrived");
        if (!arrivedAt && now >= deadline)
            die(name + " did not arrive in " + dir + " within the time limit");
        if (watcher.found() && now >= nextExpose) {
            XClearArea(display, watcher.target(), 0, 0, 16, 16, True);
            XFlush(display);
            nextExpose = std::max(nextExpose + period, now);
        }
        Clock::time_point wake = watcher.found() ? std::min(nextExpose, deadline) : deadline;
        if (arrivedAt)
            wake = std::min(wake, *arrivedAt + after);
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(wake - now);
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {notify, POLLIN, 0}};
        if (poll(fds, 2, std::max(0, int(wait.count()))) < 0 && errno != EINTR)
            die(std::string("poll: ") + std::strerror(errno));
    }
    if (!watcher.found())
        die("no window \"" + caption + "\" was shown before " + name + " arrived");

    std::vector<double> gaps;
    Clock::time_point last = watcher.shownAt();
    for (Clock::time_point paint : watcher.paints()) {
        gaps.push_back(seconds(paint - last));
        last = paint;
    }
    gaps.push_back(seconds(end - last));
    std::sort(gaps.begin(), gaps.end());
    const size_t rank = size_t(std::ceil(0.99 * double(gaps.size())));
    std::printf("%.6f %.6f %zu %.6f\n", gaps.back(), gaps[rank - 1], gaps.size(),
                seconds(end - watcher.shownAt()));
    return 0;
}
