#!/usr/bin/python3
"""Looks up the program's controls through AT-SPI, for the end-to-end tests.

    atspi.py PID find WINDOW ROLE NAME [IN]   centre of the control on the screen: "X Y"
    atspi.py PID name WINDOW ROLE NAME [IN]   its accessible name (what a label shows)
    atspi.py PID text WINDOW ROLE NAME [IN]   its text (a text box's contents)
    atspi.py PID items WINDOW ROLE NAME [IN]  its list items' names, one a line (a list's rows)
    atspi.py PID state WINDOW ROLE NAME [IN]  its states, one a line ("checked", ...)
    atspi.py PID windows                    the captions of the program's showing windows
    atspi.py PID tree                       every showing object, for a failure's evidence

WINDOW is a top-level window's caption. NAME is the accessible name or the description,
which is the layout name (a label is named by what it shows), runs of spaces counting as one;
IN, the name of a control that holds it (a list for its rows). Only showing objects count: a
picture button's pressed picture lies hidden at the same place under its own name. Exits with 2 when the
object is not there.
"""

import re
import sys

import pyatspi


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def showing(obj):
    try:
        return obj.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def windows(app):
    return [w for w in app if w is not None and showing(w)]


def walk(obj):
    for child in obj:
        if child is None or not showing(child):
            continue
        yield child
        yield from walk(child)


def squeezed(text):
    return re.sub(" +", " ", text or "")


def named(obj, name):
    # Labels and drop-down lists are named by what they show; all go by their description.
    # List3's rows pad their columns with spaces, so runs of spaces count as one.
    return squeezed(name) in (squeezed(obj.name), squeezed(obj.description))


def inside_box(x, y, obj):
    box = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x <= x < box.x + box.width and box.y <= y < box.y + box.height


def find(app, caption, role, name, inside=None):
    for win in windows(app):
        if win.name != caption:
            continue
        scopes = [win] if inside is None else [o for o in walk(win) if named(o, inside)]
        for scope in scopes:
            for obj in walk(scope):
                if obj.getRoleName() == role and named(obj, name):
                    return obj
    return None


def main():
    pid = int(sys.argv[1])
    command = sys.argv[2]
    app = application(pid)
    if app is None:
        print(f"pid {pid} is not on the accessibility bus", file=sys.stderr)
        return 2
    if command == "windows":
        for win in windows(app):
            print(win.name)
        return 0
    if command == "tree":
        for win in windows(app):
            print(f"{win.getRoleName()} {win.name!r}")
            for obj in walk(win):
                box = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                print(f"  {obj.getRoleName()} {obj.name!r} {box.x},{box.y} {box.width}x{box.height}")
        return 0
    caption, role, name = sys.argv[3:6]
    inside = sys.argv[6] if len(sys.argv) > 6 else None
    obj = find(app, caption, role, name, inside)
    if obj is None:
        print(f'no showing {role} "{name}" in "{caption}"', file=sys.stderr)
        return 2
    if command == "find":
        box = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        x, y = box.x + box.width // 2, box.y + box.height // 2
        # A list's rows scrolled out of its view still count as showing; a click there would
        # land on whatever lies around the list.
        if obj.getRoleName() == "list item" and not inside_box(x, y, obj.parent):
            print(f'the {role} "{name}" in "{caption}" is scrolled out of view', file=sys.stderr)
            return 2
        print(x, y)
    elif command == "name":
        print(obj.name)
    elif command == "text":
        text = obj.queryText()
        print(text.getText(0, text.characterCount))
    elif command == "items":
        for child in obj:
            if child is not None and child.getRoleName() == "list item":
                print(child.name)
    elif command == "state":
        for state in obj.getState().getStates():
            print(pyatspi.stateToString(state))
    else:
        print(f"unknown command {command}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
