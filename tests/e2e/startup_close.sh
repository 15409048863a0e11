#!/usr/bin/env bash
# The program starts into its main window at the held size, catches the session's signals,
# keeps that size when the WM resizes it, and ends with code 0 when the frame's close box is
# clicked.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

caption='ﾐﾙﾌｫﾝ Ver1.2a'
client_w=537 client_h=362 # the area below the menu bar

e2e_start_x
e2e_start_wm
e2e_start_atspi
e2e_start_app "$E2E_OUT/files"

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
for _ in $(seq 100); do
    colours=$(convert "$(e2e_shot "$win" window.png)" -format '%k' info:)
    [ "$colours" -gt 8 ] && break
    sleep 0.2
done
[ "$colours" -gt 8 ] || e2e_fail "expected the window to show its controls; its picture has only $colours colours"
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
