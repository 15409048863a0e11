#!/usr/bin/env bash
# The file operations window as a user works it: opened with the filing-cabinet button, two
# files copied with one clash answered "すべて上書き", one file moved, one deleted through the
# confirmation dialog, and back to the main window.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

src="$E2E_OUT/files"
dest="$src/dest"
mkdir -p "$dest"
for n in A B C; do printf 'source %s' "$n" >"$src/$n.TXT"; done
printf 'old B' >"$dest/B.TXT"

e2e_start_x
e2e_start_wm
e2e_start_app "$src"
main=$(e2e_find_window 'ﾐﾙﾌｫﾝ Ver1.2a' 30)
e2e_wait_mapped "$main"
e2e_note_client "$main" 362

# Client-area pixels (twips / 15, within their frames).
rfile=(31 11)       # RFILE1 on the main window's toolbar
rcmain=(27 11)      # RCMAIN1
rccopy=(107 11)     # RCCOPY1
rcido=(139 11)      # RCIDO1
rckill=(207 11)     # RCKILL1
ofile_row0=(40 186) # first row of OFile
ndir=(300 200)      # inside NDir

# Waits for a message box, checks nothing else is asked, and answers it with Enter.
answer_message() {
    local box
    box=$(e2e_find_window "$1" 20)
    e2e_wait_mapped "$box"
    e2e_key "$box" Return
    e2e_wait_unmapped "$box"
}

expect_file() {
    for _ in $(seq 50); do
        [ "$(cat "$1" 2>/dev/null)" = "$2" ] && return 0
        sleep 0.1
    done
    e2e_fail "expected $1 to hold \"$2\"; it holds \"$(cat "$1" 2>/dev/null || echo '(missing)')\""
}

e2e_click_client "$main" "${rfile[@]}"
copy=$(e2e_find_window 'ﾌｧｲﾙ操作(ｺﾋﾟｰ/移動)' 20)
e2e_wait_mapped "$copy"
e2e_wait_unmapped "$main"
e2e_note_client "$copy" 331

# The destination: the subdirectory "dest", the last entry of NDir, opened with Enter.
e2e_click_client "$copy" "${ndir[@]}"
e2e_key "$copy" End Return
sleep 0.3

# A.TXT and B.TXT; B.TXT is there already.
e2e_click_client "$copy" "${ofile_row0[@]}"
e2e_key "$copy" shift+Down
e2e_click_client "$copy" "${rccopy[@]}"
question=$(e2e_find_window 'DOUMEI' 20)
e2e_wait_mapped "$question"
e2e_note_client "$question" 176
e2e_click_client "$question" 176 142 # "すべて上書き"
answer_message 'FILEのコピー'
expect_file "$dest/A.TXT" 'source A'
expect_file "$dest/B.TXT" 'source B'
[ -e "$dest/C.TXT" ] && e2e_fail "C.TXT was not selected, yet it was copied"

# The source side now shows dest; back to its parent (above the current entry), then C.TXT.
e2e_click_client "$copy" "${ofile_row0[@]}"
e2e_key "$copy" shift+Tab Up Return
sleep 0.3
e2e_click_client "$copy" "${ofile_row0[@]}"
e2e_key "$copy" End
e2e_click_client "$copy" "${rcido[@]}"
answer_message 'FILEの移動'
expect_file "$dest/C.TXT" 'source C'
[ -e "$src/C.TXT" ] && e2e_fail "C.TXT was moved, yet it is still in the source directory"

# The source side shows dest again: delete A.TXT there.
e2e_click_client "$copy" "${ofile_row0[@]}"
e2e_click_client "$copy" "${rckill[@]}"
confirm=$(e2e_find_window 'ﾌｧｲﾙ削除の確認' 20)
e2e_wait_mapped "$confirm"
e2e_note_client "$confirm" 209
e2e_click_client "$confirm" 272 174 # "すべて削除"
answer_message 'ファイル削除'
for _ in $(seq 50); do
    [ -e "$dest/A.TXT" ] || break
    sleep 0.1
done
[ -e "$dest/A.TXT" ] && e2e_fail "expected dest/A.TXT to be deleted"
[ -e "$src/A.TXT" ] || e2e_fail "the A.TXT of the source directory was deleted instead"

e2e_click_client "$copy" "${rcmain[@]}"
e2e_wait_mapped "$main"
e2e_wait_unmapped "$copy"
echo "PASS"
