#!/usr/bin/env bash
# The help menu and the double-clicks against a desktop association whose program records what
# it was given; and the version window from its menu item, closed by OK and by its close box.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

caption='ﾐﾙﾌｫﾝ Ver1.2a'
fx="$E2E_OUT/fixture"
files="$E2E_OUT/files"
mkdir -p "$fx/bin" "$fx/config" "$fx/data/applications" "$fx/system" "$files"
ln -s /usr/share/mime "$fx/system/mime"
cat >"$fx/bin/fixture-recorder" <<SCRIPT
#!/bin/sh
{ for a in "\$@"; do printf '%s\n' "\$a"; done; printf 'cwd=%s\n' "\$(pwd)"; } >"$fx/record.tmp"
mv "$fx/record.tmp" "$fx/record"
SCRIPT
chmod +x "$fx/bin/fixture-recorder"
# Found through PATH: the program takes an association's text only up to its 199th character,
# and the fixture lies under the checkout, whose path may be longer.
cat >"$fx/data/applications/fixture-recorder.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Recorder
Exec=fixture-recorder --open %F
ENTRY
printf '[Default Applications]\ntext/plain=fixture-recorder.desktop\nimage/jpeg=fixture-recorder.desktop\n' \
    >"$fx/config/mimeapps.list"
printf 'a' >"$files/A.TXT"
printf 'b' >"$files/b c.JPG"

# Waits for the recorder and compares what it got with $1 (lines joined by "|").
expect_record() {
    for _ in $(seq 100); do
        [ -e "$fx/record" ] && break
        sleep 0.1
    done
    [ -e "$fx/record" ] || e2e_fail "expected the associated program to start with $1; it did not start"
    got=$(paste -sd '|' "$fx/record")
    [ "$got" = "$1" ] || e2e_fail "expected the associated program to get $1; it got $got"
    rm -f "$fx/record"
}

# Double-clicks the row $1 of the list $2 in the main window.
double_click() {
    e2e_control "$caption" 'list item' "$1" "$2"
    e2e_pointer_to "$CX" "$CY"
    xdotool click --repeat 2 --delay 80 1
}

e2e_start_x
e2e_start_wm
e2e_start_atspi
# Only the program sees the fixture's associations; the window manager and the AT-SPI bus keep
# their own files.
export XDG_CONFIG_HOME="$fx/config" XDG_CONFIG_DIRS="$fx/etc" XDG_DATA_HOME="$fx/data" \
    XDG_DATA_DIRS="$fx/system" XDG_CURRENT_DESKTOP=FIXTURE PATH="$fx/bin:$PATH"
e2e_start_app "$files"
win=$(e2e_find_window "$caption" 30)
e2e_wait_mapped "$win"

# ﾍﾙﾌﾟ(&H) → ﾏﾆｭｱﾙ(&M)...: the viewer starts where the manual lies.
e2e_key "$win" alt+h
e2e_control "$caption" 'menu item' 'ﾏﾆｭｱﾙ(M)...' 'ﾍﾙﾌﾟ(H)'
e2e_key "$win" m
# An installed program starts the viewer beside its installed manual, a built one in the sources.
manual_dir=$(realpath -m "$(dirname "$E2E_PROGRAM")/../share/mirufon")
[ -f "$manual_dir/MANUAL.TXT" ] || manual_dir=$(realpath "$(dirname "$0")/../..")
expect_record "--open|MANUAL.TXT|cwd=$manual_dir"

# A double-click on A.TXT in the file list.
double_click A.TXT FILENAME:
expect_record "--open|$files/A.TXT|cwd=$files"

# "b c.JPG" into the rename list, then a double-click on its row.
e2e_click_control "$caption" 'list item' 'b c.JPG' FILENAME:
e2e_click_control "$caption" 'push button' 追加
e2e_expect_at "List3 after \"＞\"" 'b c.JPG >*01.JPG' items "$caption" list 'リネーム前 > リネーム後'
double_click 'b c.JPG >*01.JPG' 'リネーム前 > リネーム後'
expect_record "--open|$files/b c.JPG|cwd=$files"

# ﾍﾙﾌﾟ(&H) → ﾊﾞｰｼﾞｮﾝ情報(&V)...: shown until OK.
e2e_key "$win" alt+h
e2e_control "$caption" 'menu item' 'ﾊﾞｰｼﾞｮﾝ情報(V)...' 'ﾍﾙﾌﾟ(H)'
e2e_key "$win" v
version=$(e2e_find_window 'ﾊﾞｰｼﾞｮﾝ情報' 20)
e2e_wait_mapped "$version"
e2e_shot "$version" version.png >/dev/null
e2e_click_control 'ﾊﾞｰｼﾞｮﾝ情報' 'push button' OK
e2e_wait_unmapped "$version"

# Again, from the menu with the mouse, and closed with its close box this time; then the main
# window takes input again.
e2e_click_control "$caption" 'menu item' 'ﾍﾙﾌﾟ(H)'
e2e_click_control "$caption" 'menu item' 'ﾊﾞｰｼﾞｮﾝ情報(V)...' 'ﾍﾙﾌﾟ(H)'
version=$(e2e_find_window 'ﾊﾞｰｼﾞｮﾝ情報' 20)
e2e_wait_mapped "$version"
frame=$(e2e_frame "$version")
e2e_frame_extents "$version"
e2e_geometry "$frame"
e2e_click_at $((X + W - 1 - FT / 2)) $((Y + FT / 2))
e2e_wait_unmapped "$version"
double_click A.TXT FILENAME:
expect_record "--open|$files/A.TXT|cwd=$files"
echo "PASS"
