#!/usr/bin/env python3
"""Draws the program's pictures and writes them as XPM into src/ui/pictures/.

Run from anywhere: python3 tools/pictures/draw.py
The artwork lives here as code and pixel strings so it stays diffable and
can be redrawn consistently (the mascot shares one palette everywhere).
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, '..', '..', 'src', 'ui', 'pictures'))

# One palette for every picture; the key doubles as the XPM pixel character,
# so the files read like the strings below.
PALETTE = {
    'K': (0, 0, 0),
    'W': (255, 255, 255),
    'g': (192, 192, 192),   # button face
    'l': (224, 224, 224),
    'd': (128, 128, 128),
    'm': (160, 160, 160),
    'Y': (248, 208, 40),    # yellow
    'y': (176, 128, 0),     # dark yellow
    'w': (255, 240, 160),   # light yellow
    'R': (224, 16, 16),     # red
    'r': (136, 0, 0),       # dark red
    'G': (16, 184, 16),     # green
    'h': (150, 240, 130),   # light green
    'e': (0, 104, 0),       # dark green
    'B': (168, 100, 44),    # brown
    'b': (100, 56, 20),     # dark brown
    'L': (208, 150, 90),    # light brown
    'N': (32, 48, 128),     # floppy / title bar blue
    'n': (150, 160, 200),   # faded blue
    'k': (96, 40, 8),       # mascot outline
    'O': (255, 150, 40),    # mascot orange
    'o': (222, 108, 16),    # mascot shade
    'C': (255, 230, 180),   # mascot belly
    'P': (255, 136, 160),   # mascot cheeks
    'Q': (244, 200, 0),     # gold
    'q': (150, 108, 0),     # dark gold
    'U': (198, 198, 255),   # full-body picture background
}


class Canvas:
    def __init__(self, w, h, fill=None):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h and c is not None:
            self.px[y][x] = c

    def paint(self, pts, c):
        for x, y in pts:
            self.set(x, y, c)

    def art(self, x0, y0, rows, ink='K'):
        """Overlay pixel strings; '.' leaves the pixel alone, '#' is ink."""
        for j, row in enumerate(rows):
            for i, ch in enumerate(row):
                if ch == '#':
                    ch = ink
                if ch != '.':
                    self.set(x0 + i, y0 + j, ch)

    def blob(self, pts, fill, line='k', shade=None):
        """Fill a shape and ring it with a 1-pixel outline; an optional shade
        along the lower edge gives it some roundness."""
        self.paint(ring(pts), line)
        self.paint(pts, fill)
        if shade:
            self.paint({(x, y) for x, y in pts if (x, y + 1) not in pts}, shade)


def ellipse(cx, cy, rx, ry):
    """Pixels whose centres lie inside the ellipse (coordinates on pixel edges)."""
    pts = set()
    for y in range(int(cy - ry) - 1, int(cy + ry) + 2):
        for x in range(int(cx - rx) - 1, int(cx + rx) + 2):
            # a hair under 1 keeps lone pixels off the extremes
            if ((x + 0.5 - cx) / rx) ** 2 + ((y + 0.5 - cy) / ry) ** 2 <= 0.97:
                pts.add((x, y))
    return pts


def rect(x0, y0, x1, y1):
    return {(x, y) for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)}


def ring(pts):
    out = set()
    for x, y in pts:
        for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
            p = (x + dx, y + dy)
            if p not in pts:
                out.add(p)
    return out


def line(x0, y0, x1, y1):
    pts = set()
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        t = i / n
        pts.add((round(x0 + (x1 - x0) * t), round(y0 + (y1 - y0) * t)))
    return pts


def write_xpm(name, cv, max_colours, allow_none):
    used = []
    for row in cv.px:
        for c in row:
            if c not in used:
                used.append(c)
    if None in used and not allow_none:
        sys.exit(f'{name}: transparent pixels in an opaque picture')
    solid = [c for c in used if c is not None]
    if len(solid) > max_colours:
        sys.exit(f'{name}: {len(solid)} colours, limit {max_colours}')
    keys = sorted(solid) + ([None] if None in used else [])
    ident = name.replace('.', '_')
    lines = ['/* XPM */', f'static const char *const {ident}[] = {{',
             f'"{cv.w} {cv.h} {len(keys)} 1",']
    for k in keys:
        if k is None:
            lines.append('"  c None",')
        else:
            r, g, b = PALETTE[k]
            lines.append(f'"{k} c #{r:02X}{g:02X}{b:02X}",')
    for j, row in enumerate(cv.px):
        s = ''.join(' ' if c is None else c for c in row)
        lines.append(f'"{s}"' + (',' if j < cv.h - 1 else ''))
    lines.append('};')
    with open(os.path.join(OUT, name), 'w') as f:
        f.write('\n'.join(lines) + '\n')
    return len(solid)


# ---------------------------------------------------------------- buttons

def button(symbol, pressed):
    """23x23 bevelled button; the symbol draws on an 18x18 field that moves
    one pixel right and down when pressed, as real pushed buttons do."""
    cv = Canvas(23, 23, 'g')
    hi_o, hi_i, lo_i, lo_o = ('W', 'l', 'd', 'K')
    if pressed:
        hi_o, hi_i, lo_i, lo_o = ('K', 'd', 'l', 'W')
    n = 22
    for i in range(23):
        cv.set(i, 0, hi_o); cv.set(0, i, hi_o)
    for i in range(1, 22):
        cv.set(i, 1, hi_i); cv.set(1, i, hi_i)
    for i in range(1, 22):
        cv.set(i, n - 1, lo_i); cv.set(n - 1, i, lo_i)
    for i in range(23):
        cv.set(i, n, lo_o); cv.set(n, i, lo_o)
    field = Canvas(18, 18)
    symbol(field)
    off = 3 if pressed else 2
    for y in range(18):
        for x in range(18):
            cv.set(x + off, y + off, field.px[y][x])
    return cv


def sym_file(cv):
    drawer = ['...KwwwwwwwwwwK...',
              '...KwYYYYYYYYyK...',
              '...KwYYKKKKYYyK...',
              '...KyyyyyyyyyyK...']
    rows = ['...KKKKKKKKKKKK...']
    for i in range(3):
        rows += drawer
        rows.append('...KKKKKKKKKKKK...')
    rows.append('....KK......KK....')
    cv.art(0, 0, rows)


def sym_clear(cv):
    cv.art(0, 0, [
        'KKKKKKKKKKKKK.....',
        'KWWWWWWWWWWWKK....',
        'KWWWWWWWWWWWKlK...',
        'KWWWWWWWWWWWKllK..',
        'KWWWWWWWWWWWKlllK.',
        'KWWWWWWWWWWWKKKKKK',
    ] + ['KWWWWWWWWWWWWWWWWK'] * 11 + [
        'KKKKKKKKKKKKKKKKKK',
    ])
    # ク リ ア in a 7-pixel-high hand-made font
    cv.art(2, 7, [
        '.#...#.#.#####',
        '.###.#.#.....#',
        '#..#.#.#...#.#',
        '...#.#.#...##.',
        '..#....#...#..',
        '.#....#...#...',
        '#....#...#....',
    ])


def floppy16(cv, x0, y0):
    cv.art(x0, y0, [
        'KKKKKKKKKKKKKK..',
        'KNNlllllllllNNK.',
        'KNNlldddllllNNNK',
        'KNNlldddllllNNNK',
        'KNNlldddllllNNNK',
        'KNNlllllllllNNNK',
        'KNNNNNNNNNNNNNNK',
        'KNWWWWWWWWWWWWNK',
        'KNWWWWWWWWWWWWNK',
        'KNWmmmmmmmmmmWNK',
        'KNWWWWWWWWWWWWNK',
        'KNWmmmmmmmmmmWNK',
        'KNWWWWWWWWWWWWNK',
        'KNWWWWWWWWWWWWNK',
        'KNNNNNNNNNNNNNNK',
        'KKKKKKKKKKKKKKKK',
    ])


def sym_kill(cv):
    floppy16(cv, 1, 1)
    for t in range(-1, 2):
        cv.paint(line(1 + t, 1, 16 + t, 16), 'R')
        cv.paint(line(16 + t, 1, 1 + t, 16), 'R')


def sym_go(cv):
    cv.art(4, 0, [
        '...eeeee...',
        '.eeGGGGGee.',
        '.eGhhGGGGe.',
        'eGhhhGGGGGe',
        'eGhhGGGGGGe',
        'eGGGGGGGGGe',
        'eGGGGGGGGGe',
        'eGGGGGGGGGe',
        '.eGGGGGGGe.',
        '.eeGGGGGee.',
        '...eeeee...',
    ])
    cv.art(1, 12, [
        '.####...####...##',
        '##..##.##..##..##',
        '##.....##..##..##',
        '##.###.##..##..##',
        '##..##.##..##....',
        '.####...####...##',
    ])


MASCOT_FACE = [
    '.......kkk.......',
    '......kRWRk......',
    '......kRRRk......',
    '.......kkk.......',
    '........k........',
    '.....kkkkkkk.....',
    '...kkOOOOOOOkk...',
    '..kOOOOOOOOOOOk..',
    '.kOOOOOOOOOOOOOk.',
    '.kOOWWOOOOOWWOOk.',
    'kOOWWWWOOOWWWWOOk',
    'kOOWKKWOOOWKKWOOk',
    'kOOWKKWOOOWKKWOOk',
    'kOOOWWOOOOOWWOOOk',
    'kOPPOOOkOkOOOPPOk',
    '.kOOOOOOkOOOOOOk.',
    '..kkoooooooookk..',
    '....kkkkkkkkk....',
]


def sym_mirufon(cv):
    cv.art(1, 0, MASCOT_FACE)


def sym_help(cv):
    mark = [
        '..................',
        '......YYYYYY......',
        '....YYYYYYYYYY....',
        '...YYYY....YYYY...',
        '...YYY......YYY...',
        '............YYY...',
        '...........YYYY...',
        '.........YYYYY....',
        '........YYYY......',
        '........YYY.......',
        '........YYY.......',
        '..................',
        '..................',
        '..................',
        '........YYY.......',
        '........YYY.......',
        '........YYY.......',
    ]
    pts = {(x, y) for y, r in enumerate(mark) for x, ch in enumerate(r) if ch == 'Y'}
    cv.blob(pts, 'Y', 'K')
    cv.paint({(6, 1), (7, 1), (5, 2), (4, 3), (8, 14)}, 'w')


def sym_door(cv):
    panel = ['...KBbbbbbbbLBK...'] + ['...KBbBBBBBBLBK...'] * 3 + ['...KBbLLLLLLLBK...']
    cv.art(0, 0, ['...KKKKKKKKKKKK...', '...KBBBBBBBBBBK...'] + panel + [
        '...KBBBBBBBBBBK...',
        '...KBBBBBBBQQBK...',
        '...KBBBBBBBqqBK...',
        '...KBBBBBBBBBBK...',
    ] + panel + ['...KBBBBBBBBBBK...', '...KKKKKKKKKKKK...'])
    cv.paint({(4, y) for y in range(1, 17)}, 'L')


def sym_main(cv):
    win = ['KKKKKKKK',
           'KNNNNWNK',
           'KNNNNNNK',
           'KWWWWWWK',
           'KWmmmmWK',
           'KWWWWWWK',
           'KWmmmWWK',
           'KWWWWWWK',
           'KWmmmmWK',
           'KKKKKKKK']
    cv.art(1, 0, win)
    cv.art(10, 0, win)
    cv.art(1, 12, [
        '#...#..##..#.#..#',
        '##.##.#..#.#.##.#',
        '#.#.#.####.#.#.##',
        '#...#.#..#.#.#..#',
        '#...#.#..#.#.#..#',
    ])


FLOPPY9 = ['KKKKKKKK.',
           'KNlldlNKK',
           'KNlldlNNK',
           'KNNNNNNNK',
           'KNWWWWWNK',
           'KNWmmmWNK',
           'KNWWWWWNK',
           'KNWmmmWNK',
           'KKKKKKKKK']


def red_arrow(cv):
    cv.art(10, 2, [
        'RRRR..',
        'RRRR..',
        '..RR..',
        '..RR..',
        'RRRRRR',
        '.RRRR.',
        '..RR..',
    ])


def sym_copy(cv):
    cv.art(0, 0, FLOPPY9)
    cv.art(9, 9, FLOPPY9)
    red_arrow(cv)


def sym_move(cv):
    ghost = []
    for j, r in enumerate(FLOPPY9):
        s = ''
        for i, ch in enumerate(r):
            if ch == 'K':
                s += 'd' if (i + j) % 2 == 0 else '.'
            else:
                s += '.'
        ghost.append(s)
    cv.art(0, 0, ghost)
    cv.art(9, 9, FLOPPY9)
    red_arrow(cv)


# ---------------------------------------------------------------- icons

def floppy10(cv, x0, y0):
    cv.art(x0, y0, ['KKKKKKKKK.',
                    'KNllldlNKK',
                    'KNllldlNNK',
                    'KNlllllNNK',
                    'KNNNNNNNNK',
                    'KNWWWWWWNK',
                    'KNWmmmmWNK',
                    'KNWWWWWWNK',
                    'KNWmmmmWNK',
                    'KKKKKKKKKK'])


def antenna(cv, bx, by, stick):
    """Red ball on a stick: the mascot's trademark."""
    cv.paint(stick, 'k')
    cv.blob(ellipse(bx, by, 2, 2), 'R')
    cv.set(int(bx) - 1, int(by) - 1, 'W')


def draw_app():
    cv = Canvas(32, 32)
    antenna(cv, 16, 3, line(15, 5, 15, 7) | line(16, 5, 16, 7))
    cv.blob(ellipse(16, 25, 6.5, 5), 'O')
    cv.blob(ellipse(12.5, 30, 3, 1.6), 'O')
    cv.blob(ellipse(19.5, 30, 3, 1.6), 'O')
    cv.blob(ellipse(16, 14, 11, 7.6), 'O', shade='o')
    face_front(cv, 16, 14)
    floppy10(cv, 11, 19)
    hand = ['.kk.', 'kOOk', 'kOOk', '.kk.']
    cv.art(9, 22, hand)
    cv.art(19, 22, hand)
    return cv


def face_front(cv, cx, cy):
    eye = ['.WW.',
           'WWWW',
           'WKKW',
           'WKKW',
           '.WW.']
    cv.art(cx - 7, cy - 3, eye)
    cv.art(cx + 3, cy - 3, eye)
    cv.art(cx - 9, cy + 3, ['PP'])
    cv.art(cx + 7, cy + 3, ['PP'])
    cv.art(cx - 2, cy + 3, ['k..k', '.kk.'])


def mascot_right_small(cv):
    """Whole mascot, 32 pixels, turned to the right."""
    cx, cy = 15, 13
    antenna(cv, cx + 6, 3, line(cx + 2, 5, cx + 4, 4))
    cv.blob(ellipse(12, 29.5, 2.6, 1.6), 'O')
    cv.blob(ellipse(15.5, 24, 6.5, 5), 'O')
    cv.paint(ellipse(17.5, 24.5, 3.4, 3.2), 'C')
    cv.blob(ellipse(19.5, 29.5, 3.2, 1.6), 'O')
    cv.blob(ellipse(22, 23.5, 2.2, 1.5), 'O')
    cv.blob(ellipse(cx, cy, 11, 7.6), 'O', shade='o')
    cv.art(cx + 4, cy - 3, ['.WW.',
                            'WWWW',
                            'WWKK',
                            'WWKK',
                            '.WW.'])
    cv.art(cx - 3, cy - 3, ['.WW',
                            'WWW',
                            'WKK',
                            'WKK',
                            '.WW'])
    cv.art(cx + 3, cy + 3, ['k.k', '.k.'])
    cv.art(cx + 8, cy + 3, ['PP'])
    return cv


def draw_mirufon():
    cv = Canvas(32, 32)
    mascot_right_small(cv)
    cv.px = [row[::-1] for row in cv.px]
    return cv


def draw_copymode():
    """Mascot close-up with a monocle: the file-operations look."""
    cv = Canvas(32, 32)
    cx, cy = 16, 17
    antenna(cv, 16, 3, line(15, 5, 15, 7) | line(16, 5, 16, 7))
    cv.blob(ellipse(16, 30, 9, 4), 'O')
    cv.blob(ellipse(cx, cy, 14, 9.6), 'O', shade='o')
    eye = ['.WWW.',
           'WWWWW',
           'WWKKW',
           'WKKKW',
           'WKKKW',
           '.WWW.']
    cv.art(cx - 9, cy - 4, eye)
    cv.art(cx + 4, cy - 4, eye)
    # gold ring with a dark rim round the right eye, chain hanging down
    lens = ellipse(cx + 6.5, cy - 1, 4.2, 4.6)
    rim = ring(lens)
    cv.paint(ring(lens | rim), 'q')
    cv.paint(rim, 'Q')
    chain = [(cx + 10, cy + 5), (cx + 11, cy + 6), (cx + 11, cy + 7), (cx + 12, cy + 8),
             (cx + 12, cy + 9), (cx + 12, cy + 10), (cx + 11, cy + 11), (cx + 11, cy + 12)]
    for i, (x, y) in enumerate(chain):
        cv.set(x, y, 'Q' if i % 2 else 'q')
    cv.art(cx - 12, cy + 4, ['PP'])
    cv.art(cx - 2, cy + 5, ['k..k', '.kk.'])
    return cv


def draw_arrow():
    cv = Canvas(32, 32)
    cv.paint(rect(12, 3, 19, 16), 'K')
    for i in range(12):
        cv.paint(rect(4 + i, 17 + i, 27 - i, 17 + i), 'K')
    return cv


def draw_warning():
    cv = Canvas(32, 32)
    ax, ay, bx, by, ccx, ccy = 16, 1, 1, 30, 31, 30
    edges = [(ax, ay, bx, by), (bx, by, ccx, ccy), (ccx, ccy, ax, ay)]

    def dist(px, py, x0, y0, x1, y1):
        # signed distance to the edge, positive inside (clockwise winding)
        return ((x1 - x0) * (py - y0) - (y1 - y0) * (px - x0)) / math.hypot(x1 - x0, y1 - y0)
    for y in range(32):
        for x in range(32):
            ds = [-dist(x + 0.5, y + 0.5, *e) for e in edges]
            m = min(ds)
            if m >= 0:
                cv.set(x, y, 'Y' if m > 2.0 else 'K')
    cv.paint(rect(14, 11, 17, 16), 'K')
    cv.paint(rect(15, 17, 16, 21), 'K')
    cv.paint(rect(14, 24, 17, 26), 'K')
    return cv


def draw_folder(opened):
    """16x16 folder of the directory lists: an open one for the path, closed below it."""
    cv = Canvas(16, 16)
    cv.paint(rect(1, 3, 6, 4), 'K')
    cv.paint(rect(2, 4, 5, 4), 'Y')
    cv.paint(rect(1, 5, 14, 13), 'K')
    cv.paint(rect(2, 6, 13, 12), 'y' if opened else 'Y')
    cv.paint(rect(2, 6, 13, 6), 'w')
    if opened:
        # the front flap, tilted open
        for y in range(8, 14):
            x0 = 4 - (y - 8) * 2 // 5
            x1 = 15 - (y - 8) * 2 // 5
            edge = y in (8, 13)
            cv.paint(rect(x0, y, x1, y), 'K' if edge else 'Y')
            cv.set(x0, y, 'K')
            cv.set(x1, y, 'K')
    return cv


def draw_mirufonr():
    """Whole mascot, 30x39, turned to the right."""
    cv = Canvas(30, 39)
    cx, cy = 14.5, 15
    antenna(cv, 21, 3, line(16, 7, 19, 4))
    cv.blob(ellipse(11, 35.5, 3, 1.6), 'O')
    cv.blob(ellipse(14.5, 28.5, 7.4, 6.4), 'O')
    cv.paint(ellipse(16.5, 29, 4, 4.2), 'C')
    cv.blob(ellipse(18.5, 35.5, 3.6, 1.6), 'O')
    cv.blob(ellipse(22.5, 28, 2.6, 1.6), 'O')
    cv.blob(ellipse(cx, cy, 12, 8.4), 'O', shade='o')
    cv.art(19, 11, ['.WWW.',
                    'WWWWW',
                    'WWWKK',
                    'WWWKK',
                    'WWWKK',
                    '.WWW.'])
    cv.art(11, 11, ['.WW.',
                    'WWWW',
                    'WWKK',
                    'WWKK',
                    'WWKK',
                    '.WW.'])
    cv.art(19, 18, ['k..k', '.kk.'])
    cv.art(24, 18, ['PP'])
    for y in range(39):
        for x in range(30):
            if cv.px[y][x] is None:
                cv.px[y][x] = 'U'
    return cv


def main():
    os.makedirs(OUT, exist_ok=True)
    made = []
    for name, sym in [('rfile', sym_file), ('rclr', sym_clear),
                      ('rkill', sym_kill), ('rgo', sym_go),
                      ('rmirufon', sym_mirufon), ('rhelp', sym_help),
                      ('rdoor', sym_door), ('rcmain', sym_main),
                      ('rccopy', sym_copy), ('rcido', sym_move)]:
        for state in (1, 2):
            fn = f'{name}{state}.xpm'
            n = write_xpm(fn, button(sym, state == 2), 256, False)
            made.append((fn, n))
    for fn, fnc in [('app.xpm', draw_app), ('mirufon.xpm', draw_mirufon),
                    ('copymode.xpm', draw_copymode), ('arrow.xpm', draw_arrow),
                    ('warning.xpm', draw_warning),
                    ('dirclosed.xpm', lambda: draw_folder(False)),
                    ('diropen.xpm', lambda: draw_folder(True))]:
        made.append((fn, write_xpm(fn, fnc(), 16, True)))
    made.append(('mirufonr.xpm', write_xpm('mirufonr.xpm', draw_mirufonr(), 256, False)))
    with open(os.path.join(OUT, 'pictures.qrc'), 'w') as f:
        f.write('<!DOCTYPE RCC><RCC version="1.0">\n<qresource prefix="/pictures">\n')
        for fn, _ in sorted(made):
            f.write(f'    <file>{fn}</file>\n')
        f.write('</qresource>\n</RCC>\n')
    for fn, n in made:
        print(fn, n)


if __name__ == '__main__':
    main()
