#!/usr/bin/env bash
# The mascot and the door button with real pointer input: a press turns the mascot round, the
# held button keeps it so, and the first movement over it afterwards turns it back; the door
# pressed and dragged off still ends the program, with code 0.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/places.sh"
e2e_init "$@"

caption='ﾐﾙﾌｫﾝ Ver1.2a'

e2e_start_x
e2e_start_wm
# mascot and mascot_at: the mascot picture and its centre; hintline: inside UNDERBAR, off its
# centre; go_button: RGO1; door: RDOOR1.
e2e_learn_places main
e2e_start_app "$E2E_OUT/files"
win=$(e2e_find_window "$caption" 30)
e2e_wait_mapped "$win"
e2e_note_client "$win" 362
e2e_geometry "$win"
wx=$X wy=$((Y + E2E_TOP[$win]))

# ImageMagick's format $1 (%# a signature of the pixels, %k their colours) of area x y w h of
# the client area.
area() {
    local shot
    shot=$(e2e_shot "$win" area.png)
    convert "$shot" -crop "$4x$5+$2+$(($3 + E2E_TOP[$win]))" -format "$1" info:
}
look() { area '%#' "$@"; }

# Waits until area x y w h ($3...) looks the same as, or differs from ($1), signature $2.
wait_look() {
    local want=$1 sig=$2 now
    shift 2
    for _ in $(seq 100); do
        now=$(look "$@")
        if [ "$want" = same ]; then
            [ "$now" = "$sig" ] && return 0
        else
            [ "$now" != "$sig" ] && return 0
        fi
        sleep 0.1
    done
    return 1
}

# The window shows its pictures, not a blank area, before the first look is kept.
for _ in $(seq 100); do
    [ "$(area '%k' "${mascot[@]}")" -gt 2 ] && break
    sleep 0.1
done
front=$(look "${mascot[@]}")
e2e_pointer_to $((wx + mascot_at[0])) $((wy + mascot_at[1]))
xdotool mousedown 1
wait_look differs "$front" "${mascot[@]}" || e2e_fail "expected the mascot to turn round when pressed"
turned=$(look "${mascot[@]}")
# Movements over it with the button held, then the release there.
e2e_pointer_to $((wx + mascot_at[0] + 1)) $((wy + mascot_at[1]))
e2e_pointer_to $((wx + mascot_at[0])) $((wy + mascot_at[1] + 1))
xdotool mouseup 1

# The pointer goes to the rename button; once its hint shows, the movements before have been
# handled too.
blank=$(look "${hintline[@]}")
e2e_pointer_to $((wx + go_button[0])) $((wy + go_button[1]))
wait_look differs "$blank" "${hintline[@]}" || e2e_fail "expected the hint line to show the rename button's hint"
[ "$(look "${mascot[@]}")" = "$turned" ] ||
    e2e_fail "expected the mascot to stay turned round while the button was held and after its release"
e2e_pointer_to $((wx + mascot_at[0])) $((wy + mascot_at[1]))
wait_look same "$front" "${mascot[@]}" || e2e_fail "expected the mascot to turn back when the pointer moved over it"

e2e_pointer_to $((wx + door[0])) $((wy + door[1]))
xdotool mousedown 1
e2e_pointer_to $((wx + off[0])) $((wy + off[1]))
xdotool mouseup 1
e2e_expect_exit 30 0
echo "PASS"
