#!/usr/bin/env python3
"""Fails when the window folders of src/ include each other in a circle.

Usage: window_cycles.py SRC FOLDER...

Reads the quoted #include lines of every file in SRC/FOLDER (and below it); an include of
"OTHER/..." where OTHER is another of the folders given is an edge FOLDER -> OTHER. Each
circle found is printed with the includes that make it, and the exit status is 1.
"""

import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]*"')


def edges(src, folders):
    """{folder: {other: [(file, line), ...]}} for the includes between the given folders."""
    found = {folder: {} for folder in folders}
    for folder in folders:
        for path in sorted((src / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp") or not path.is_file():
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for number, line in enumerate(text.splitlines(), 1):
                match = INCLUDE.match(line)
                if match and match.group(1) in found and match.group(1) != folder:
                    where = f"{path.relative_to(src)}:{number}"
                    found[folder].setdefault(match.group(1), []).append(where)
    return found


def cycles(graph):
    """Every elementary circle once, each starting at its smallest folder."""
    result = []
    order = sorted(graph)
    for start in order:
        # Circles through start that use no folder smaller than start.
        stack = [(start, [start])]
        while stack:
            node, path = stack.pop()
            for nxt in sorted(graph[node]):
                if nxt == start:
                    result.append(path + [start])
                elif nxt > start and nxt not in path:
                    stack.append((nxt, path + [nxt]))
    return result


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    src = pathlib.Path(argv[1])
    folders = argv[2:]
    missing = [f for f in folders if not (src / f).is_dir()]
    if missing:
        print(f"no such folder in {src}: {' '.join(missing)}", file=sys.stderr)
        return 2
    graph = edges(src, folders)
    found = cycles(graph)
    for circle in found:
        print("include cycle: " + " -> ".join(circle))
        for a, b in zip(circle, circle[1:]):
            for where in graph[a][b]:
                print(f"    {where}: {a} includes {b}")
    if found:
        return 1
    print(f"no include cycle between {len(folders)} window folders")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
