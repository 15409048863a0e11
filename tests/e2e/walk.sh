#!/usr/bin/env bash
# The whole program walked as a user walks it, every control found through the accessibility
# tree by its role and name and worked with real clicks and keys: a rename run into a
# directory set in DIRSET, a copy back with a same-name question in the file operations
# window, a delete through KILLFILE, and the door. Each state a user sees is kept as a
# screenshot in the test's folder.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

main='ﾐﾙﾌｫﾝ Ver1.2a'
copymode='ﾌｧｲﾙ操作(ｺﾋﾟｰ/移動)'
files="$E2E_OUT/files"
album="$files/album"
mkdir -p "$album"
for n in 1 2 3; do printf 'photo %s' "$n" >"$files/photo$n.jpg"; done
printf 'notes' >"$files/notes.txt"
# Already there under the name the copy back will bring: the same-name question.
printf 'old 2' >"$files/walk002.png"

e2e_start_x
e2e_start_wm
e2e_start_atspi
e2e_start_app "$files"
win=$(e2e_find_window "$main" 30)
e2e_wait_mapped "$win"
e2e_shot "$win" 01-main.png >/dev/null

# Waits for a message box captioned $1, keeps its picture as $2, and answers it with its OK
# button.
answer_message() {
    local box
    box=$(e2e_find_window "$1" 20)
    e2e_wait_mapped "$box"
    e2e_shot "$box" "$2" >/dev/null
    e2e_click_control "$1" 'push button' OK
    e2e_wait_unmapped "$box"
}

# Moves the pointer onto the picture button $2 of the window captioned $1, which is named by
# its hint, and waits for the hint in the hint line; keeps a picture of window $3 as $4.
hover_picture() {
    e2e_control "$1" 'push button' "$2"
    e2e_pointer_to $((CX - 2)) "$CY"
    e2e_pointer_to "$CX" "$CY"
    e2e_expect_at "the hint of $2" "$2" name "$1" label "$2"
    e2e_shot "$3" "$4" >/dev/null
}

# Presses the picture button $1 found by hover_picture in the window captioned $2, waits for
# its pressed picture, keeps a picture of window $3 as $4 while it is held down, and releases
# it.
press_picture() {
    local states=
    xdotool mousedown 1
    for _ in $(seq 50); do
        states=$(e2e_at state "$2" 'push button' "$1" 2>&1) || true
        grep -qx pressed <<<"$states" && break
        sleep 0.2
    done
    grep -qx pressed <<<"$states" ||
        e2e_fail "expected the picture button \"$1\" to show it is pressed; AT-SPI says: $(paste -sd ' ' <<<"$states")"
    e2e_shot "$3" "$4" >/dev/null
    xdotool mouseup 1
}

# Keeps a picture of the progress window captioned $1 as $2 if it is on the screen; a short
# run may well be over before it can be seen.
shot_if_shown() {
    local id
    for id in $(xdotool search --all --onlyvisible --pid "$E2E_APP_PID" --name . 2>/dev/null || true); do
        if [ "$(xdotool getwindowname "$id" 2>/dev/null || true)" = "$1" ]; then
            e2e_shot "$id" "$2" >/dev/null
            e2e_log "the progress window was seen: $2"
            return
        fi
    done
}

# The rename list: photo1.jpg to photo3.jpg from File1, a click and a shift-click, then "＞".
e2e_click_control "$main" 'list item' photo1.jpg FILENAME:
e2e_control "$main" 'list item' photo3.jpg FILENAME:
e2e_pointer_to "$CX" "$CY"
xdotool keydown shift click 1 keyup shift
e2e_click_control "$main" 'push button' 追加
e2e_expect_at "List3 after \"＞\"" 'photo1.jpg >*01.jpg photo2.jpg >*02.jpg photo3.jpg >*03.jpg' \
    items "$main" list 'リネーム前 > リネーム後'
e2e_shot "$win" 02-rename-list.png >/dev/null

# The fixed part with an extension of its own, three digits, and the extension from Text2.
e2e_click_control "$main" text '(固定部分)'
e2e_key "$win" ctrl+a
e2e_type "$win" walk.png
e2e_expect_at "Text2 after typing" walk.png text "$main" text '(固定部分)'
e2e_click_control "$main" 'combo box' 'labelled by (数字部分)'
e2e_click_control "$main" 'list item' 001 'labelled by (数字部分)'
e2e_expect_at "Combo1 after choosing" 001 name "$main" 'combo box' 'labelled by (数字部分)'
e2e_click_control "$main" 'check box' '拡張子は変えない。'
state=$(e2e_at state "$main" 'check box' '拡張子は変えない。')
grep -qx checked <<<"$state" && e2e_fail "expected Check1 unchecked after a click; its states: $(paste -sd ' ' <<<"$state")"
e2e_expect_at "List3 with the new names" \
    'photo1.jpg >walk001.png photo2.jpg >walk002.png photo3.jpg >walk003.png' items "$main" list 'リネーム前 > リネーム後'
e2e_shot "$win" 03-new-names.png >/dev/null

# The destination through DIRSET.
e2e_click_control "$main" 'push button' 'DIR設定'
dirset=$(e2e_find_window 'DIR設定' 20)
e2e_wait_mapped "$dirset"
e2e_shot "$dirset" 04-dirset.png >/dev/null
e2e_click_control 'DIR設定' text DIR:
e2e_key "$dirset" ctrl+a
e2e_type "$dirset" "$album"
e2e_expect_at "DIRSET's Text1 after typing" "$album" text 'DIR設定' text DIR:
e2e_shot "$dirset" 05-dirset-typed.png >/dev/null
e2e_click_control 'DIR設定' 'push button' OK
e2e_wait_unmapped "$dirset"
e2e_expect_at "Label8 with the destination" "$album" name "$main" label 'labelled by リネーム先：'

# The run: the hint of the GO! picture, its pressed look, and the progress window if it is
# quick enough to be seen.
hover_picture "$main" '連続リネーム開始！' "$win" 06-go-hint.png
press_picture '連続リネーム開始！' "$main" "$win" 07-go-pressed.png
shot_if_shown リネーム中 08-nowdoing.png
for n in 1 2 3; do e2e_expect_file "$album/walk00$n.png" "photo $n"; done
for n in 1 2 3; do
    [ -e "$files/photo$n.jpg" ] && e2e_fail "photo$n.jpg was renamed into $album, yet it is still in $files"
done
[ "$(cat "$files/notes.txt")" = notes ] || e2e_fail "notes.txt was not selected, yet it changed"
e2e_expect_at "List3 after the run" '' items "$main" list 'リネーム前 > リネーム後'
e2e_expect_at "File1 on the destination" 'walk001.png walk002.png walk003.png' items "$main" list FILENAME:
e2e_expect_at "Label8 after the run" "$album" name "$main" label 'labelled by リネーム先：'
e2e_shot "$win" 09-after-run.png >/dev/null

# The file operations window through its picture button on the toolbar.
hover_picture "$main" 'ファイル の コピー／移動' "$win" 10-file-hint.png
press_picture 'ファイル の コピー／移動' "$main" "$win" 11-file-pressed.png
copy=$(e2e_find_window "$copymode" 20)
e2e_wait_mapped "$copy"
e2e_wait_unmapped "$win"
e2e_shot "$copy" 12-copymode.png >/dev/null

# Back to the original directory on the destination side: its row in NDir, then Enter.
e2e_click_control "$copymode" 'list item' files 先のディレクトリ
e2e_key "$copy" Return
e2e_expect_at "NDIRLABEL on the original directory" "$files" name "$copymode" label 'labelled by ｺﾋﾟｰ/移動 先'
e2e_expect_at "OFile on the destination of the run" 'walk001.png walk002.png walk003.png' \
    items "$copymode" list 元のファイル
e2e_click_control "$copymode" 'list item' walk002.png 元のファイル
e2e_shot "$copy" 13-copymode-chosen.png >/dev/null

# walk002.png is there already: the same-name question, answered "上書き".
hover_picture "$copymode" 'ファイル の コピー' "$copy" 14-copy-hint.png
press_picture 'ファイル の コピー' "$copymode" "$copy" 15-copy-pressed.png
question=$(e2e_find_window DOUMEI 20)
e2e_wait_mapped "$question"
e2e_shot "$question" 16-doumei.png >/dev/null
# The progress window waits under the question: only the whole screen shows both.
e2e_shot root 17-doumei-over-progress.png >/dev/null
e2e_click_control DOUMEI 'push button' '上書き'
e2e_wait_unmapped "$question"
answer_message 'FILEのコピー' 18-copy-done.png
e2e_expect_file "$files/walk002.png" 'photo 2'
e2e_expect_file "$album/walk002.png" 'photo 2'
[ -e "$files/walk001.png" ] && e2e_fail "walk001.png was not selected, yet it was copied"

# Back to the main window.
hover_picture "$copymode" 'メイン画面へ戻る' "$copy" 20-main-hint.png
e2e_click_at "$CX" "$CY"
e2e_wait_mapped "$win"
e2e_wait_unmapped "$copy"
e2e_shot "$win" 21-main-again.png >/dev/null

# A delete from the main window: walk003.png in File1, the delete picture, "すべて削除".
e2e_click_control "$main" 'list item' walk003.png FILENAME:
hover_picture "$main" 'ファイル削除' "$win" 22-kill-hint.png
e2e_click_at "$CX" "$CY"
confirm=$(e2e_find_window 'ﾌｧｲﾙ削除の確認' 20)
e2e_wait_mapped "$confirm"
e2e_expect_at "KILLFILE's list" "$album/walk003.png" items 'ﾌｧｲﾙ削除の確認' list '以下のファイルを削除してよろしいですか？'
e2e_shot "$confirm" 23-killfile.png >/dev/null
# The dialog covers part of the main window: the screen shows the pressed picture beside it.
e2e_shot root 24-kill-pressed.png >/dev/null
e2e_click_control 'ﾌｧｲﾙ削除の確認' 'push button' 'すべて削除'
answer_message 'ファイル削除' 25-kill-done.png
for _ in $(seq 50); do
    [ -e "$album/walk003.png" ] || break
    sleep 0.1
done
[ -e "$album/walk003.png" ] && e2e_fail "expected $album/walk003.png to be deleted"
e2e_expect_file "$album/walk001.png" 'photo 1'
e2e_expect_at "File1 after the delete" 'walk001.png walk002.png' items "$main" list FILENAME:
e2e_shot "$win" 26-after-kill.png >/dev/null

# The door ends the program.
hover_picture "$main" EXIT "$win" 27-door-hint.png
e2e_click_at "$CX" "$CY"
e2e_expect_exit 20 0
echo "PASS"
