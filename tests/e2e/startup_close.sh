#!/usr/bin/env bash
# The program starts into its main window at the held size, catches the session's signals,
# keeps that size when the WM resizes it, opens, paints and closes each window that its menus
# lead to, and ends with code 0 when the frame's close box is clicked.
#
# With E2E_PLATFORM=wayland, the same program in a Wayland session (a headless weston): there
# the compositor places the windows and Qt draws their frames, so each window's picture is
# looked for on the compositor's screenshot and compared with the X11 run's picture of it, in
# E2E_X11_SHOTS; the program ends through its menu's "終了(X)".
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

platform=${E2E_PLATFORM:-x11}
caption='ﾐﾙﾌｫﾝ Ver1.2a'
client_w=537 client_h=362 # the area below the menu bar
# The Wayland run works in the X11 run's folder: both show its path in the same lists.
files="${E2E_X11_SHOTS:-$E2E_OUT}/files"
[ "$platform" = wayland ] || { mkdir -p "$files" && printf 'a' >"$files/a.txt"; }

declare -A shown # picture name -> window id (X11)

# Waits for the window captioned $2 and checks that it paints: on X11 its picture ($1.png)
# shows controls; on Wayland, that picture is found on the screen.
window_shown() {
    local name=$1 want=$2 id colours
    if [ "$platform" = wayland ]; then
        e2e_expect_window "$want"
        wayland_find "$name"
        return
    fi
    id=$(e2e_find_window "$want" 20)
    e2e_wait_mapped "$id"
    shown[$name]=$id
    for _ in $(seq 100); do
        colours=$(convert "$(e2e_shot "$id" "$name.png")" -format '%k' info:)
        [ "$colours" -gt 8 ] && return 0
        sleep 0.2
    done
    e2e_fail "expected the window \"$want\" to show its controls; its picture has only $colours colours"
}

# Waits until the window captioned $2 (picture $1) is gone: on Wayland from the screen too.
window_gone() {
    local name=$1 want=$2
    if [ "$platform" = x11 ]; then
        e2e_wait_unmapped "${shown[$name]}"
        return
    fi
    e2e_expect_window "$want" no
    local ref="$E2E_X11_SHOTS/$name.png" pixels diff
    pixels=$(identify -format '%[fx:w*h]' "$ref")
    for _ in $(seq 50); do
        diff=$(compare -metric AE -fuzz 10% \
            \( "$(e2e_wayland_shot "$name-closed.png")" -crop "${FOUND[$name]}" +repage \) "$ref" null: 2>&1 >/dev/null) ||
            true
        [ "${diff%%.*}" -gt $((pixels / 4)) ] 2>/dev/null && return 0
        sleep 0.2
    done
    e2e_fail "expected the window \"$want\" to leave the screen; at ${FOUND[$name]} it still shows (only $diff pixels differ)"
}

# Opens the window captioned $2 through the control $3... (see e2e_press): window_shown $1 $2.
open_window() {
    local name=$1 want=$2
    shift 2
    [ "$platform" = x11 ] || e2e_wayland_shot "before-$name.png" >/dev/null
    e2e_press "$@"
    window_shown "$name" "$want"
}

# Closes the window captioned $2 (picture $1) through the control $3...: window_gone $1 $2.
close_window() {
    local name=$1 want=$2
    shift 2
    e2e_press "$@"
    window_gone "$name" "$want"
}

declare -A FOUND # picture name -> where it was found on the Wayland screen, WxH+X+Y
# Looks for the X11 picture $1 on weston's output, where the screen changed since
# before-$1.png and shows no background, until it is there with at most 5 % of its pixels
# otherwise (on X11 the window has the keyboard focus, which the control in focus shows; a
# Wayland session without a seat gives none); records its place in FOUND.
wayland_find() {
    local name=$1 ref="$E2E_X11_SHOTS/$1.png" shot box w h x y rw rh best=
    [ -f "$ref" ] || e2e_fail "expected the X11 run's picture $ref; run the X11 test first"
    read -r rw rh < <(identify -format '%w %h\n' "$ref")
    for _ in $(seq 30); do
        shot=$(e2e_wayland_shot "$name.png")
        box=$(convert -respect-parentheses \
            \( "$shot" "$E2E_OUT/before-$name.png" -compose difference -composite -colorspace gray -threshold 1% \) \
            \( "$shot" \( +clone -fill "#$E2E_WESTON_BG" -colorize 100 \) -compose difference -composite \
               -colorspace gray -threshold 1% \) \
            -compose multiply -composite -format '%@' info:)
        IFS='x+' read -r w h x y <<<"$box"
        # A frame's width around it, not more: the search takes long over a wide area.
        if [ "$w" -ge "$rw" ] && [ "$h" -ge "$rh" ] && [ "$w" -le $((rw + 40)) ] && [ "$h" -le $((rh + 60)) ]; then
            # The frame Qt draws lies around the picture: look inside a margin of 4 px.
            x=$((x > 4 ? x - 4 : 0)) y=$((y > 4 ? y - 4 : 0)) w=$((w + 8)) h=$((h + 8))
            local found
            found=$(compare -metric AE -fuzz 10% -dissimilarity-threshold $((rw * rh)) -subimage-search \
                \( "$shot" -crop "${w}x$h+$x+$y" +repage \) "$ref" null: 2>&1 >/dev/null) || true
            if [[ "$found" =~ ^([0-9.e+]+)\ @\ ([0-9]+),([0-9]+) ]]; then
                best=${BASH_REMATCH[1]%%.*}
                if [ "$best" -le $((rw * rh / 20)) ]; then
                    FOUND[$name]="${rw}x$rh+$((x + BASH_REMATCH[2]))+$((y + BASH_REMATCH[3]))"
                    e2e_log "$name: found at ${FOUND[$name]}, $best pixels differ"
                    return 0
                fi
            fi
        fi
        sleep 0.3
    done
    e2e_fail "expected the window $name on the screen as the X11 run pictured it ($ref); the last screenshot $shot changed at ${box:-nowhere}, best match ${best:-none}"
}

# The windows that the menus lead to, each opened, pictured and closed through its own
# controls by AT-SPI's actions, which a Wayland session without a pointer takes as X does.
walk_windows() {
    open_window version 'ﾊﾞｰｼﾞｮﾝ情報' "$caption" 'menu item' 'ﾊﾞｰｼﾞｮﾝ情報(V)...'
    close_window version 'ﾊﾞｰｼﾞｮﾝ情報' 'ﾊﾞｰｼﾞｮﾝ情報' 'push button' OK
    open_window dirset 'DIR設定' "$caption" 'menu item' 'ﾘﾈｰﾑ先DIR設定(D)...'
    close_window dirset 'DIR設定' 'DIR設定' 'push button' CANCEL
    e2e_press "$caption" 'list item' a.txt FILENAME:
    open_window killfile 'ﾌｧｲﾙ削除の確認' "$caption" 'menu item' 'ﾌｧｲﾙ削除(K)...'
    close_window killfile 'ﾌｧｲﾙ削除の確認' 'ﾌｧｲﾙ削除の確認' 'push button' 'キャンセル'
    [ -e "$files/a.txt" ] || e2e_fail "a.txt is gone, yet its delete was cancelled"

    local copymode='ﾌｧｲﾙ操作(ｺﾋﾟｰ/移動)'
    open_window copymode "$copymode" "$caption" 'menu item' 'ﾌｧｲﾙ操作(F)...'
    e2e_expect_window "$caption" no
    # A copy onto itself is refused with a warning.
    e2e_press "$copymode" 'list item' a.txt 元のファイル
    open_window warning '警告' "$copymode" 'menu item' 'ｺﾋﾟｰ開始(C)'
    close_window warning '警告' '警告' 'push button' OK
    close_window copymode "$copymode" "$copymode" 'menu item' 'ﾒｲﾝ画面(M)...'
    e2e_expect_window "$caption"
}

if [ "$platform" = wayland ]; then
    e2e_start_weston
    e2e_start_atspi
    e2e_wayland_shot before-main.png >/dev/null
    e2e_start_app "$files"
    window_shown main "$caption"
    walk_windows
    e2e_press "$caption" 'menu item' '終了(X)'
    e2e_expect_exit 30 0
    echo PASS
    exit 0
fi

e2e_start_x
e2e_start_wm
e2e_start_atspi
e2e_start_app "$files"

win=$(e2e_find_window "$caption" 30)
e2e_wait_mapped "$win"

e2e_geometry "$win"
[ "$W" -eq "$client_w" ] || e2e_fail "expected the window to be $client_w wide; it is ${W}x$H"
[ "$H" -ge $((client_h + 18)) ] && [ "$H" -le $((client_h + 28)) ] ||
    e2e_fail "expected the window to be $client_h high plus a menu bar of 18-28 px (380-390); it is ${W}x$H"
[ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + W)) -le 1280 ] && [ $((Y + H)) -le 1024 ] ||
    e2e_fail "expected the window on the 1280x1024 screen; it is ${W}x$H at $X,$Y"
held_h=$H

# The WM's frame must fit the window, or the WM and the program disagree about its size.
check_frame() {
    local frame=$1 fw=$W fh=$H
    e2e_frame_extents "$win"
    e2e_geometry "$frame"
    [ "$W" -eq $((fw + FL + FR)) ] && [ "$H" -eq $((fh + FT + FB)) ] ||
        e2e_fail "expected the frame to be $((fw + FL + FR))x$((fh + FT + FB)) around the ${fw}x$fh window; it is ${W}x$H"
}
frame=$(e2e_frame "$win")
[ "$((frame))" -ne "$((win))" ] || e2e_fail "expected openbox to put a frame around window $win"
e2e_wait_size "$win" "$client_w" "$held_h"
check_frame "$frame"

# The window shows its controls, not a blank area.
window_shown main "$caption"
# ... and they lie inside it, where a user sees them: the two lists, the box for the fixed
# part, the "＞" button and the GO! picture.
e2e_geometry "$win"
wx=$X wy=$Y ww=$W wh=$H
controls=(list FILENAME: list 'リネーム前 > リネーム後' text '(固定部分)' 'push button' 追加
    'push button' '連続リネーム開始！')
for ((i = 0; i < ${#controls[@]}; i += 2)); do
    control="${controls[i]} ${controls[i + 1]}"
    e2e_control "$caption" "${controls[i]}" "${controls[i + 1]}"
    [ "$CX" -ge "$wx" ] && [ "$CX" -lt $((wx + ww)) ] && [ "$CY" -ge "$wy" ] && [ "$CY" -lt $((wy + wh)) ] ||
        e2e_fail "expected the $control inside the ${ww}x$wh window at $wx,$wy; its centre is at $CX,$CY"
done

# Ended by the session (SIGTERM, SIGHUP), the program first removes the hidden file of a copy
# in hand: it catches them. (SIGINT stays ignored, as it was when the program was started here.)
caught=$((16#$(awk '/^SigCgt:/ { print $2 }' "/proc/$E2E_APP_PID/status")))
for sig in HUP TERM; do
    (((caught >> ($(kill -l "$sig") - 1)) & 1)) ||
        e2e_fail "expected the program to catch SIG$sig; the signals it catches are $(printf '%x' "$caught")"
done

# A resize asked of the WM (a ConfigureRequest, which openbox grants: there is no maximum size).
xdotool windowsize "$win" 800 600
e2e_wait_size "$win" "$client_w" "$held_h"
check_frame "$frame"

# A user's resize: drag the frame's bottom-right grip outwards, hold still, let go. (Letting go
# at once, on a busy machine, has left the window at the dragged size now and then.)
e2e_geometry "$frame"
gx=$((X + W - 3)) gy=$((Y + H - 2))
e2e_pointer_to "$gx" "$gy"
xdotool mousedown 1
e2e_pointer_to $((gx + 100)) $((gy + 80))
e2e_pointer_to $((gx + 200)) $((gy + 150))
sleep 0.3
xdotool mouseup 1
e2e_wait_size "$win" "$client_w" "$held_h"
check_frame "$frame"

walk_windows
# The main window is made anew when the file operations window gives way to it.
win=$(e2e_find_window "$caption" 20)
e2e_wait_mapped "$win"
frame=$(e2e_frame "$win")

# Close through the close box itself, as a user does (wmctrl -c would skip the button and
# only ask the WM). Its place follows from the frame: openbox runs with our own config, so the
# theme is Clearlooks and the close button (C of titleLayout NLIMC) is the rightmost one, a
# square in the title bar whose centre is half a title bar in from the top-right corner.
e2e_frame_extents "$win"
e2e_geometry "$frame"
e2e_click_at $((X + W - 1 - FT / 2)) $((Y + FT / 2))

if ! e2e_wait_exit 30; then
    if state=$(e2e_xwin "$win" 'Map State') && [ "$state" = IsViewable ]; then
        e2e_fail "expected the program to exit after its close box was clicked; its window is still open"
    fi
    e2e_fail "expected the program to exit after its close box was clicked; its window is gone but the process runs on"
fi
[ "$E2E_APP_RC" -eq 0 ] || e2e_fail "expected exit code 0 after the close box; the program $(e2e_describe_rc "$E2E_APP_RC")"
echo "PASS"
