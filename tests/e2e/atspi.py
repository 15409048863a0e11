#!/usr/bin/python3
"""Looks up the program's controls through AT-SPI, for the end-to-end tests.

    atspi.py PID find WINDOW ROLE NAME [IN]   centre of the control on the screen: "X Y"
    atspi.py PID name WINDOW ROLE NAME [IN]   its accessible name (what a label shows)
    atspi.py PID text WINDOW ROLE NAME [IN]   its text (a text box's contents)
    atspi.py PID items WINDOW ROLE NAME [IN]  its list items' names, one a line (a list's rows)
    atspi.py PID state WINDOW ROLE NAME [IN]  its states, one a line ("checked", ...)
    atspi.py PID press WINDOW ROLE NAME [IN]  does its "Press" action, as an assistive tool would,
                                            or its only one (a row's "Toggle"); the items of a
                                            menu that is not open count too
    atspi.py PID places WINDOW CONTROL...   where controls lie in the window, one line a CONTROL:
                                            "X Y W H" from the top-left corner of the window's
                                            area below its menu bar (if it has one); CONTROL is
                                            "ROLE|NAME[|IN]"
    atspi.py PID windows                    the captions of the program's showing windows
    atspi.py PID tree                       every showing object, for a failure's evidence
    atspi.py PID audit WINDOW               what a screen reader would find amiss in the window:
                                            a control named by its layout name, or a control a
                                            person works with that has no name

WINDOW is a top-level window's caption. NAME is the accessible name, runs of spaces counting as
one, or "labelled by TEXT": an object that a label or group named TEXT labels (a drop-down list
is named by its entry and labelled by the label beside it, a label showing a path by the label
before it); IN, the name of a control that holds it (a list for its rows). Only showing objects count: a
picture button's pressed picture lies hidden at the same place under the same name. Exits with
2 when the object is not there.
"""

import glob
import os

import re
import sys

import pyatspi
from gi.repository import GLib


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


def walk(obj, hidden=False):
    for child in obj:
        if child is None or not (hidden or showing(child)):
            continue
        yield child
        yield from walk(child, hidden)


def squeezed(text):
    return re.sub(" +", " ", text or "")


def named(obj, name):
    # List3's rows pad their columns with spaces, so runs of spaces count as one.
    return squeezed(name) == squeezed(obj.name)


def labels_of(obj):
    try:
        relations = obj.getRelationSet()
    except Exception:
        return []
    return [r.getTarget(i) for r in relations
            if r.getRelationType() == pyatspi.RELATION_LABELLED_BY
            for i in range(r.getNTargets())]


def matches(obj, name):
    if name.startswith(LABELLED_BY):
        text = name[len(LABELLED_BY):]
        return any(label is not None and named(label, text) for label in labels_of(obj))
    return named(obj, name)


LABELLED_BY = "labelled by "


def inside_box(x, y, obj):
    box = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x <= x < box.x + box.width and box.y <= y < box.y + box.height


def find(app, caption, role, name, inside=None, hidden=False):
    for win in windows(app):
        if win.name != caption:
            continue
        scopes = [win] if inside is None else [o for o in walk(win, hidden) if matches(o, inside)]
        for scope in scopes:
            for obj in walk(scope, hidden):
                if obj.getRoleName() == role and matches(obj, name):
                    return obj
    return None


def places(app, caption, controls):
    wins = [w for w in windows(app) if w.name == caption]
    if not wins:
        print(f'no showing window "{caption}"', file=sys.stderr)
        return 2
    frame = wins[0].queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    top = frame.y
    for child in wins[0]:
        if child is not None and showing(child) and child.getRoleName() == "menu bar":
            top += child.queryComponent().getExtents(pyatspi.DESKTOP_COORDS).height
    lines = []
    for control in controls:
        role, name, inside = (control.split("|") + [""])[:3]
        obj = find(app, caption, role, name, inside or None)
        if obj is None:
            print(f'no showing {role} "{name}" in "{caption}"', file=sys.stderr)
            return 2
        box = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        lines.append(f"{box.x - frame.x} {box.y - top} {box.width} {box.height}")
    print("\n".join(lines))
    return 0


def press(action, index):
    # What the action opens may be a modal window, whose loop runs inside the action: the
    # program answers only once that window has closed, so the answer is not waited for.
    pyatspi.setTimeout(500, 500)
    try:
        action.doAction(index)
    except GLib.Error as error:
        if "reply" not in str(error):
            raise


# The names the layouts give the controls and windows, which a person never hears.
def layout_names():
    src = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src")
    names = {"client"}
    patterns = [r'place<[^>]*>\s*\([^,]*,\s*"([^"]+)"', r'placeLine\([^,]*,\s*"([^"]+)"',
                r'addMenu\("([^"]+)",[^,]*,\s*"([^"]+)"', r'setObjectName\((?:QStringLiteral\()?"([^"]+)"']
    for path in glob.glob(os.path.join(src, "*", "*Layout.cpp")):
        with open(path, encoding="utf-8") as f:
            text = f.read()
        for pattern in patterns:
            for found in re.findall(pattern, text):
                names.update([found] if isinstance(found, str) else found)
    return names


# Roles a person works with, which must be named; a drop-down list is named by its entry and
# needs a label or group that names it.
NEEDS_NAME = {"push button", "check box", "radio button", "text", "list", "menu item",
              "page tab", "toggle button", "spin button", "slider"}


# A list's rows speak the user's own file and folder names, which may be anything, a layout's
# name among them (a checkout in a folder called after the program).
DATA_ROLES = {"list item", "table cell", "tree item"}


def audit(win, layout):
    problems = []
    for obj in walk(win):
        role = obj.getRoleName()
        what = f"{role} {obj.name!r}"
        for text in () if role in DATA_ROLES else (obj.name, obj.description):
            if text in layout:
                problems.append(f"{what}: speaks the layout name {text!r}")
        if role in NEEDS_NAME and not obj.name.strip():
            problems.append(f"{what}: has no name")
        if role == "combo box" and not any(l is not None and l.name.strip() for l in labels_of(obj)):
            problems.append(f"{what}: no label names it")
    return problems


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
    if command == "places":
        return places(app, sys.argv[3], sys.argv[4:])
    if command == "audit":
        wins = [w for w in windows(app) if w.name == sys.argv[3]]
        if not wins:
            print(f'no showing window "{sys.argv[3]}"', file=sys.stderr)
            return 2
        problems = audit(wins[0], layout_names())
        for problem in problems:
            print(problem)
        return 1 if problems else 0
    caption, role, name = sys.argv[3:6]
    inside = sys.argv[6] if len(sys.argv) > 6 else None
    obj = find(app, caption, role, name, inside)
    if obj is None and command == "press":
        obj = find(app, caption, role, name, inside, hidden=True)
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
    elif command == "press":
        action = obj.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if "Press" not in names and len(names) != 1:
            print(f'the {role} "{name}" has no Press action: {names}', file=sys.stderr)
            return 2
        press(action, names.index("Press") if "Press" in names else 0)
    elif command == "state":
        for state in obj.getState().getStates():
            print(pyatspi.stateToString(state))
    else:
        print(f"unknown command {command}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
