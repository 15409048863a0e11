// Times keystrokes until their effect is painted: for each key, once window WINDOW has drawn
// nothing for --settle ms (300), the key is pressed and released through XTEST, and the time
// runs from the press until the program first draws into the area X Y W H of the window (as
// XDamage reports it). The key goes to whatever has the keyboard focus.
//
//   keypaint WINDOW X Y W H [--settle MS] [--timeout S] KEY...
//
// KEY: a keysym name ("m", "BackSpace"). Prints the seconds of each key, one a line; exits 1
// with the reason on stderr when a key's painting does not come within the time limit.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void die(const std::string &text) {
    std::fprintf(stderr, "keypaint: %s\n", text.c_str());
    std::exit(1);
}

struct Area {
    int x, y, w, h;
    bool meets(const XRectangle &r) const {
        return r.x < x + w && x < r.x + r.width && r.y < y + h && y < r.y + r.height;
    }
};

class Painting {
public:
    Painting(Display *display, Window window) : m_display(display), m_window(window) {
        int error;
        if (!XDamageQueryExtension(display, &m_event, &error))
            die("the display has no DAMAGE extension");
        // The extension serves only a client that has told it its version.
        int major = 1, minor = 1;
        XDamageQueryVersion(display, &major, &minor);
        XDamageCreate(display, window, XDamageReportRawRectangles);
        XSync(display, False);
    }

    // Waits up to ms for a drawing into the window (into area, if given); the moment it was
    // seen, or nothing.
    bool next(int ms, const Area *area, Clock::time_point &at) {
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            while (XPending(m_display)) {
                XEvent e;
                XNextEvent(m_display, &e);
                if (e.type != m_event + XDamageNotify)
                    continue;
                const auto &d = reinterpret_cast<const XDamageNotifyEvent &>(e);
                if (d.drawable == m_window && (!area || area->meets(d.area))) {
                    at = Clock::now();
                    return true;
                }
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{ConnectionNumber(m_display), POLLIN, 0};
            poll(&p, 1, int(left.count()) + 1);
        }
    }

private:
    Display *m_display;
    Window m_window;
    int m_event = 0;
};

} // namespace

int main(int argc, char **argv) {
    if (argc < 7)
        die("usage: keypaint WINDOW X Y W H [--settle MS] [--timeout S] KEY...");
    const Window window = Window(std::strtoul(argv[1], nullptr, 0));
    const Area area{std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5])};
    int settle = 300;
    double timeout = 30;
    std::vector<std::string> keys;
    for (int i = 6; i < argc; ++i) {
        if (std::strcmp(argv[i], "--settle") == 0 && i + 1 < argc)
            settle = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--timeout") == 0 && i + 1 < argc)
            timeout = std::atof(argv[++i]);
        else
            keys.push_back(argv[i]);
    }
    if (keys.empty() || area.w <= 0 || area.h <= 0)
        die("give an area of some size and at least one key");

    Display *display = XOpenDisplay(nullptr);
    if (!display)
        die("cannot open the display");
    int event, error, major, minor;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor))
        die("the display has no XTEST");
    Painting painting(display, window);
    for (const std::string &key : keys) {
        const KeySym sym = XStringToKeysym(key.c_str());
        const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display, sym);
        if (code == 0)
            die("no key gives " + key);
        Clock::time_point at;
        while (painting.next(settle, nullptr, at)) {
        }
        const Clock::time_point begin = Clock::now();
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XFlush(display);
        if (!painting.next(int(timeout * 1000), &area, at))
            die("nothing was drawn into the area within the time limit after " + key);
        std::printf("%.6f\n", std::chrono::duration<double>(at - begin).count());
        std::fflush(stdout);
    }
    XCloseDisplay(display);
    return 0;
}
