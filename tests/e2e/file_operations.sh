#!/usr/bin/env bash
# The file operations window as a user works it: opened with the filing-cabinet button, two
# files copied with one clash answered "すべて上書き", one file moved, one deleted through the
# confirmation dialog, and back to the main window.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

caption='ﾐﾙﾌｫﾝ Ver1.2a'
copymode='ﾌｧｲﾙ操作(ｺﾋﾟｰ/移動)'
src="$E2E_OUT/files"
dest="$src/dest"
mkdir -p "$dest"
for n in A B C; do printf 'source %s' "$n" >"$src/$n.TXT"; done
printf 'old B' >"$dest/B.TXT"

e2e_start_x
e2e_start_wm
e2e_start_atspi
e2e_start_app "$src"
main=$(e2e_find_window "$caption" 30)
e2e_wait_mapped "$main"

# Waits for a message box, checks nothing else is asked, and answers it with Enter.
answer_message() {
    local box
    box=$(e2e_find_window "$1" 20)
    e2e_wait_mapped "$box"
    e2e_key "$box" Return
    e2e_wait_unmapped "$box"
}

e2e_click_control "$caption" 'push button' 'ファイル の コピー／移動'
copy=$(e2e_find_window "$copymode" 20)
e2e_wait_mapped "$copy"
e2e_wait_unmapped "$main"

# The destination: the subdirectory "dest" in NDir, opened with Enter.
e2e_click_control "$copymode" 'list item' dest 先のディレクトリ
e2e_key "$copy" Return
e2e_expect_at "NDIRLABEL on dest" "$dest" name "$copymode" label 'labelled by ｺﾋﾟｰ/移動 先'

# A.TXT and B.TXT; B.TXT is there already.
e2e_click_control "$copymode" 'list item' A.TXT 元のファイル
e2e_control "$copymode" 'list item' B.TXT 元のファイル
e2e_pointer_to "$CX" "$CY"
xdotool keydown shift click 1 keyup shift
e2e_click_control "$copymode" 'push button' 'ファイル の コピー'
question=$(e2e_find_window 'DOUMEI' 20)
e2e_wait_mapped "$question"
e2e_click_control DOUMEI 'push button' 'すべて上書き'
answer_message 'FILEのコピー'
e2e_expect_file "$dest/A.TXT" 'source A'
e2e_expect_file "$dest/B.TXT" 'source B'
[ -e "$dest/C.TXT" ] && e2e_fail "C.TXT was not selected, yet it was copied"
e2e_expect_at "OFile after the copy, on the destination" 'A.TXT B.TXT' items "$copymode" list 元のファイル

# The source side now shows dest; back to its parent in ODir, then C.TXT.
e2e_click_control "$copymode" 'list item' files 元のディレクトリ
e2e_key "$copy" Return
e2e_expect_at "OFile on the source directory" 'A.TXT B.TXT C.TXT' items "$copymode" list 元のファイル
e2e_click_control "$copymode" 'list item' C.TXT 元のファイル
e2e_click_control "$copymode" 'push button' 'ファイル の 移動'
answer_message 'FILEの移動'
e2e_expect_file "$dest/C.TXT" 'source C'
[ -e "$src/C.TXT" ] && e2e_fail "C.TXT was moved, yet it is still in the source directory"

# The source side shows dest again: delete A.TXT there.
e2e_expect_at "OFile after the move, on the destination" 'A.TXT B.TXT C.TXT' items "$copymode" list 元のファイル
e2e_click_control "$copymode" 'list item' A.TXT 元のファイル
e2e_click_control "$copymode" 'push button' 'ファイル の 削除'
confirm=$(e2e_find_window 'ﾌｧｲﾙ削除の確認' 20)
e2e_wait_mapped "$confirm"
e2e_expect_at "KILLFILE's list" "$dest/A.TXT" items 'ﾌｧｲﾙ削除の確認' list '以下のファイルを削除してよろしいですか？'
e2e_click_control 'ﾌｧｲﾙ削除の確認' 'push button' 'すべて削除'
answer_message 'ファイル削除'
for _ in $(seq 50); do
    [ -e "$dest/A.TXT" ] || break
    sleep 0.1
done
[ -e "$dest/A.TXT" ] && e2e_fail "expected dest/A.TXT to be deleted"
[ -e "$src/A.TXT" ] || e2e_fail "the A.TXT of the source directory was deleted instead"
e2e_expect_at "OFile after the delete" 'B.TXT C.TXT' items "$copymode" list 元のファイル

e2e_click_control "$copymode" 'push button' 'メイン画面へ戻る'
e2e_wait_mapped "$main"
e2e_wait_unmapped "$copy"
echo "PASS"
