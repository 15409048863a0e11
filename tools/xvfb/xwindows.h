#pragma once
// What the tools that watch the program on Xvfb share: the windows they look for by caption, and
// the click a user makes.

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <string>
#include <vector>

namespace xwindows {

// Windows may go between being seen and being asked about.
inline int ignoreErrors(Display *, XErrorEvent *) {
    return 0;
}

// The click of the first button where the pointer is, as a user's: press, then release, on a
// connection that has XTEST (see hasXTest).
inline void click(Display *display) {
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

inline bool hasXTest(Display *display) {
    int event, error, major, minor;
    return XTestQueryExtension(display, &event, &error, &major, &minor);
}

// The same click on a connection of its own. Returns what went wrong, or nullptr.
inline const char *click() {
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return "cannot open the display";
    const bool xtest = hasXTest(display);
    if (xtest)
        click(display);
    XCloseDisplay(display);
    return xtest ? nullptr : "the display has no XTEST";
}

// Every window below the root, those there already and those to come: the window manager's
// frames and the programs' windows in them.
class Windows {
public:
    explicit Windows(Display *display) : m_display(display) {
        m_netName = XInternAtom(display, "_NET_WM_NAME", False);
        m_utf8 = XInternAtom(display, "UTF8_STRING", False);
        const Window root = DefaultRootWindow(display);
        XSelectInput(display, root, SubstructureNotifyMask);
        tree(root);
    }

    // Follows the windows as they come; true when one may have become viewable or been renamed.
    bool handle(const XEvent &e) {
        switch (e.type) {
        case CreateNotify:
            follow(e.xcreatewindow.window);
            return false;
        case ReparentNotify:
            // The window manager's frame: its mapping makes the window viewable.
            XSelectInput(m_display, e.xreparent.parent, StructureNotifyMask);
            return false;
        case MapNotify:
        case PropertyNotify:
            return true;
        }
        return false;
    }

    // The viewable window called caption, or None.
    Window viewable(const std::string &caption) const {
        for (Window w : m_windows) {
            XWindowAttributes a;
            if (XGetWindowAttributes(m_display, w, &a) && a.map_state == IsViewable &&
                name(w) == caption)
                return w;
        }
        return None;
    }

private:
    void tree(Window w) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(m_display, w, &root, &parent, &children, &count))
            return;
        for (unsigned i = 0; i < count; ++i) {
            follow(children[i]);
            tree(children[i]);
        }
        XFree(children);
    }

    void follow(Window w) {
        XSelectInput(m_display, w, StructureNotifyMask | PropertyChangeMask);
        m_windows.push_back(w);
    }

    std::string name(Window w) const {
        Atom type;
        int format;
        unsigned long items, left;
        unsigned char *data = nullptr;
        std::string text;
        if (XGetWindowProperty(m_display, w, m_netName, 0, 1024, False, m_utf8, &type, &format,
                               &items, &left, &data) == Success &&
            data) {
            text.assign(reinterpret_cast<char *>(data), items);
            XFree(data);
        }
        return text;
    }

    Display *m_display;
    Atom m_netName, m_utf8;
    std::vector<Window> m_windows;
};

} // namespace xwindows
