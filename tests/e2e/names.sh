#!/usr/bin/env bash
# What a screen reader finds in every window: each control's name and role read through
# AT-SPI, none speaking a layout name, every control a person works with named (a drop-down list
# by the label beside it), and the picture buttons pressed by their press action, as an
# assistive tool presses them. The windows are opened that way where they can be: the version
# window, the file operations window, the delete confirmation; the same-name question over the
# copy's progress window; the message boxes; DIRSET through its button.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

main='ﾐﾙﾌｫﾝ Ver1.2a'
copymode='ﾌｧｲﾙ操作(ｺﾋﾟｰ/移動)'
files="$E2E_OUT/files"
mkdir -p "$files/dest"
printf 'a' >"$files/A.TXT"
printf 'old a' >"$files/dest/A.TXT"

e2e_start_x
e2e_start_wm
e2e_start_atspi
e2e_start_app "$files"
win=$(e2e_find_window "$main" 30)
e2e_wait_mapped "$win"

# Fails with what a screen reader would find amiss in the window captioned $1; sets AUDITED,
# the window's id.
audit() {
    local problems
    AUDITED=$(e2e_find_window "$1" 20)
    e2e_wait_mapped "$AUDITED"
    if ! problems=$(e2e_at audit "$1" 2>&1); then
        e2e_at tree >"$E2E_OUT/failure-tree.txt" 2>&1 || true
        e2e_fail "the window \"$1\" as a screen reader finds it:"$'\n'"$problems"
    fi
    e2e_log "audited \"$1\""
}

# Presses the control of role $2 named $3 in the window captioned $1 through its press action.
press() {
    e2e_control "$1" "$2" "$3"
    e2e_at press "$1" "$2" "$3" || e2e_fail "expected to press the $2 \"$3\" in \"$1\" through AT-SPI"
}

# What the main window's controls are called, as a screen reader says them.
e2e_expect_at "the fixed part's text box" '(固定部分)' name "$main" text '(固定部分)'
e2e_expect_at "the number's drop-down list, by its entry" 01 name "$main" 'combo box' 'labelled by (数字部分)'
e2e_expect_at "the file list" FILENAME: name "$main" list FILENAME:
e2e_expect_at "the destination, labelled" "$files" name "$main" label 'labelled by リネーム先：'
audit "$main"

press "$main" 'push button' 'バージョン情報'
audit 'ﾊﾞｰｼﾞｮﾝ情報'
e2e_click_control 'ﾊﾞｰｼﾞｮﾝ情報' 'push button' OK
e2e_wait_unmapped "$AUDITED"

e2e_click_control "$main" 'push button' 'DIR設定'
audit 'DIR設定'
e2e_click_control 'DIR設定' 'push button' CANCEL
e2e_wait_unmapped "$AUDITED"

# The same press as the mouse's: the file operations window opens, the main window goes.
press "$main" 'push button' 'ファイル の コピー／移動'
copy=$(e2e_find_window "$copymode" 20)
e2e_wait_mapped "$copy"
e2e_wait_unmapped "$win"
audit "$copymode"

e2e_click_control "$copymode" 'list item' A.TXT 元のファイル
press "$copymode" 'push button' 'ファイル の 削除'
audit 'ﾌｧｲﾙ削除の確認'
e2e_click_control 'ﾌｧｲﾙ削除の確認' 'push button' 'キャンセル'
e2e_wait_unmapped "$AUDITED"
[ -e "$files/A.TXT" ] || e2e_fail "A.TXT was deleted, yet the deletion was cancelled"

# A copy into dest, where A.TXT is: the question over the progress window, answered "中止".
e2e_click_control "$copymode" 'list item' dest 先のディレクトリ
e2e_key "$copy" Return
e2e_expect_at "the destination" "$files/dest" name "$copymode" label 'labelled by ｺﾋﾟｰ/移動 先'
e2e_click_control "$copymode" 'list item' A.TXT 元のファイル
press "$copymode" 'push button' 'ファイル の コピー'
audit DOUMEI
audit 'ｺﾋﾟｰ中'
e2e_click_control DOUMEI 'push button' 中止
audit '警告'
e2e_click_control '警告' 'push button' OK
e2e_wait_unmapped "$AUDITED"
e2e_expect_file "$files/dest/A.TXT" 'old a'

press "$copymode" 'push button' 'メイン画面へ戻る'
e2e_wait_mapped "$win"
press "$main" 'push button' EXIT
e2e_expect_exit 20 0
echo "PASS"
