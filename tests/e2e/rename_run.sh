#!/usr/bin/env bash
# A rename run as a user makes it: select every file in the file list, move them into the
# rename list with "＞", type a fixed part, start with the GO! button; the files on disk get
# their new names and the rename list is emptied. Controls are found through AT-SPI.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

caption='ﾐﾙﾌｫﾝ Ver1.2a'
files="$E2E_OUT/files"
mkdir -p "$files"
for n in 1 2 3 4 5; do printf 'picture %s' "$n" >"$files/DSC000$n.JPG"; done

e2e_start_x
e2e_start_wm
e2e_start_atspi
e2e_start_app "$files"
win=$(e2e_find_window "$caption" 30)
e2e_wait_mapped "$win"

# List3's rows for the five files, each shown as "old name >new name".
rows() {
    local n out=
    for n in 1 2 3 4 5; do out+="DSC000$n.JPG >$1$n.JPG "; done
    printf '%s' "${out% }"
}

e2e_click_control "$caption" 'list item' DSC0001.JPG FILENAME:
e2e_key "$win" ctrl+a
e2e_click_control "$caption" 'push button' 追加
e2e_expect_at "List3 after \"＞\"" "$(rows '*0')" items "$caption" list 'リネーム前 > リネーム後'
e2e_expect_at "File1 after \"＞\"" 'DSC0001.JPG DSC0002.JPG DSC0003.JPG DSC0004.JPG DSC0005.JPG' \
    items "$caption" list FILENAME:

e2e_click_control "$caption" text '(固定部分)'
e2e_key "$win" ctrl+a
e2e_type "$win" TRIP
e2e_expect_at "Text2 after typing" TRIP text "$caption" text '(固定部分)'
e2e_expect_at "List3 with the fixed part" "$(rows TRIP0)" items "$caption" list 'リネーム前 > リネーム後'
e2e_click_control "$caption" 'push button' '連続リネーム開始！'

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
e2e_expect_at "List3 after the run" '' items "$caption" list 'リネーム前 > リネーム後'
e2e_expect_at "File1 after the run" "$expected" items "$caption" list FILENAME:
echo "PASS"
