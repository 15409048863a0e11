// Times a program's start: from the fork that executes it until its first top-level window is
// viewable (mapped, and so is the window manager's frame around it), or with --painted until
// the area X Y W H of that window then shows more than one colour (a list that shows rows, not
// a blank one), looked at on each drawing XDamage reports there. The windows are seen through
// the X server's own notifications, so the figure has no polling step in it. The program is
// then ended with SIGTERM.
//
//   maptime [--timeout S] [--cpu N] [--painted X Y W H] -- COMMAND ARGS...
//
// A window counts when its _NET_WM_PID is the started process; --cpu pins the program to that
// core. Prints the seconds; exits 1 with the reason on stderr when the program exits or the
// time limit passes first.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string &text) {
    std::fprintf(stderr, "maptime: %s\n", text.c_str());
    std::exit(1);
}

// Windows come and go while they are looked at; a request about one that has gone fails
// harmlessly.
int ignoreErrors(Display *, XErrorEvent *) {
    return 0;
}

long pidOf(Display *display, Window window, Atom netWmPid) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && type == XA_CARDINAL && format == 32 && count == 1)
        pid = *reinterpret_cast<long *>(data);
    if (data)
        XFree(data);
    return pid;
}

bool viewable(Display *display, Window window) {
    XWindowAttributes a;
    return XGetWindowAttributes(display, window, &a) && a.map_state == IsViewable;
}

// Watches a window's own map and reparenting, and its parent's map: the client is viewable
// only once the frame that holds it is mapped too.
void watch(Display *display, Window window) {
    XSelectInput(display, window, StructureNotifyMask);
    Window root, parent, *children = nullptr;
    unsigned int count;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && parent != root)
        XSelectInput(display, parent, StructureNotifyMask | SubstructureNotifyMask);
    if (children)
        XFree(children);
}

// Pixels of more than one value in the area: something drawn in it beyond its background.
bool drawn(Display *display, Window window, const int area[4]) {
    XImage *image = XGetImage(display, window, area[0], area[1], unsigned(area[2]),
                              unsigned(area[3]), AllPlanes, ZPixmap);
    if (!image)
        return false;
    const unsigned long first = XGetPixel(image, 0, 0);
    bool more = false;
    for (int y = 0; y < area[3] && !more; ++y)
        for (int x = 0; x < area[2] && !more; ++x)
            more = XGetPixel(image, x, y) != first;
    XDestroyImage(image);
    return more;
}

bool meets(const XRectangle &r, const int area[4]) {
    return r.x < area[0] + area[2] && area[0] < r.x + r.width && r.y < area[1] + area[3] &&
           area[1] < r.y + r.height;
}

} // namespace

int main(int argc, char **argv) {
    double timeout = 30;
    int cpu = -1;
    int area[4] = {0, 0, 0, 0};
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
            timeout = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--cpu") == 0 && i + 1 < argc) {
            cpu = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--painted") == 0 && i + 4 < argc) {
            for (int &v : area)
                v = std::atoi(argv[++i]);
            if (area[2] <= 0 || area[3] <= 0)
                die("--painted needs an area of some width and height");
        } else {
            die(std::string("unknown argument ") + argv[i]);
        }
    }
    if (i + 1 >= argc)
        die("usage: maptime [--timeout S] [--cpu N] [--painted X Y W H] -- COMMAND ARGS...");
    const bool painted = area[2] > 0;
    char **command = argv + i + 1;

    Display *display = XOpenDisplay(nullptr);
    if (!display)
        die("cannot open the display");
    XSetErrorHandler(ignoreErrors);
    const Window root = DefaultRootWindow(display);
    const Atom netWmPid = XInternAtom(display, "_NET_WM_PID", False);
    int damageEvent = 0, damageError = 0;
    if (painted) {
        if (!XDamageQueryExtension(display, &damageEvent, &damageError))
            die("the display has no DAMAGE extension");
        // The extension serves only a client that has told it its version.
        int major = 1, minor = 1;
        XDamageQueryVersion(display, &major, &minor);
    }
    // New top-levels are created as children of the root, before the window manager
    // reparents them.
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const Clock::time_point begin = Clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        die(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(ConnectionNumber(display));
        if (cpu >= 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(cpu, &set);
            sched_setaffinity(0, sizeof set, &set);
        }
        execvp(command[0], command);
        std::fprintf(stderr, "maptime: cannot run %s: %s\n", command[0], std::strerror(errno));
        _exit(127);
    }

    std::vector<Window> candidates;
    Window shown = None;
    const Clock::time_point deadline =
        begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
    double seconds = -1;
    while (seconds < 0) {
        while (seconds < 0 && XPending(display)) {
            XEvent e;
            XNextEvent(display, &e);
            if (shown != None) {
                // Damage reported from the window's mapping on: each drawing into the area
                // is looked at.
                if (e.type == damageEvent + XDamageNotify) {
                    const auto &d = reinterpret_cast<const XDamageNotifyEvent &>(e);
                    const Clock::time_point at = Clock::now();
                    if (d.drawable == shown && meets(d.area, area) && drawn(display, shown, area))
                        seconds = std::chrono::duration<double>(at - begin).count();
                }
                continue;
            }
            if (e.type == CreateNotify && e.xcreatewindow.parent == root) {
                // Selected before its state is read, so that no later change is missed.
                watch(display, e.xcreatewindow.window);
                candidates.push_back(e.xcreatewindow.window);
            } else if (e.type == ReparentNotify) {
                watch(display, e.xreparent.window);
            } else if (e.type != MapNotify) {
                continue;
            }
            for (Window w : candidates)
                if (viewable(display, w) && pidOf(display, w, netWmPid) == pid) {
                    const Clock::time_point at = Clock::now();
                    if (!painted) {
                        seconds = std::chrono::duration<double>(at - begin).count();
                    } else {
                        // A window without background shows what lay beneath it until the
                        // program draws: only its own drawing from now on counts.
                        shown = w;
                        XDamageCreate(display, w, XDamageReportRawRectangles);
                    }
                    break;
                }
        }
        if (seconds >= 0)
            break;
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid)
            die(std::string(command[0]) + " exited before its window was mapped");
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            die("no window of " + std::string(command[0]) + " was mapped within the time limit");
        }
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        poll(&p, 1, int(std::min<long>(left.count(), 50)));
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(display);
    std::printf("%.6f\n", seconds);
    return 0;
}
