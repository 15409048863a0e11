#!/usr/bin/env bash
# A rename run as a user makes it: select every file in the file list, move them into the
# rename list with "＞", type a fixed part, start with the GO! button; the files on disk get
# their new names and the rename list is emptied.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

caption='ﾐﾙﾌｫﾝ Ver1.2a'
files="$E2E_OUT/files"
mkdir -p "$files"
for n in 1 2 3 4 5; do printf 'picture %s' "$n" >"$files/DSC000$n.JPG"; done

e2e_start_x
e2e_start_wm
e2e_start_app "$files"
win=$(e2e_find_window "$caption" 30)
e2e_wait_mapped "$win"
e2e_note_client "$win" 362

# Client-area pixels of the controls (twips / 15 within their frames).
file_row0=(40 200)     # first row of File1
add_button=(268 242)   # Command1 "＞"
fixed_part=(364 129)   # Text2
go_button=(267 11)     # RGO1 on the toolbar strip
list3=(301 221 215 100) # inside List3: x y w h

# Pixels of List3's inside: one colour when it is empty.
list3_colours() {
    local shot
    shot=$(e2e_shot "$win" "$1")
    convert "$shot" -crop "${list3[2]}x${list3[3]}+${list3[0]}+$((list3[1] + E2E_TOP[$win]))" \
        -format '%k' info:
}

e2e_click_client "$win" "${file_row0[@]}"
e2e_key "$win" ctrl+a
e2e_click_client "$win" "${add_button[@]}"
for _ in $(seq 50); do
    [ "$(list3_colours filled.png)" -gt 1 ] && break
    sleep 0.1
done
[ "$(list3_colours filled.png)" -gt 1 ] || e2e_fail "expected rows in the rename list after \"＞\"; it looks empty (filled.png)"

e2e_click_client "$win" "${fixed_part[@]}"
e2e_key "$win" ctrl+a
e2e_type "$win" TRIP
sleep 0.3
e2e_click_client "$win" "${go_button[@]}"

expected="TRIP01.JPG TRIP02.JPG TRIP03.JPG TRIP04.JPG TRIP05.JPG"
for _ in $(seq 100); do
    got=$(cd "$files" && echo *)
    [ "$got" = "$expected" ] && break
    sleep 0.1
done
[ "$got" = "$expected" ] || e2e_fail "expected the files $expected; found $got"
for n in 1 2 3 4 5; do
    [ "$(cat "$files/TRIP0$n.JPG")" = "picture $n" ] || e2e_fail "TRIP0$n.JPG does not hold picture $n"
done
for _ in $(seq 50); do
    [ "$(list3_colours done.png)" -eq 1 ] && break
    sleep 0.1
done
[ "$(list3_colours done.png)" -eq 1 ] || e2e_fail "expected the rename list to be empty after the run (done.png)"
echo "PASS"
