#!/usr/bin/env bash
# Every window's frame opens at its stored Left and Top (on X11, where a program places its
# windows), and every window with a fixed border tells the window manager so (its size hints
# and its Motif hints) and keeps its size when a resize is asked of the window manager or its
# frame is dragged. Esc and Enter that close an open drop-down list start no copy; in the
# same-name question, Esc answers nothing and Enter aborts.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

main='ﾐﾙﾌｫﾝ Ver1.2a'
copymode='ﾌｧｲﾙ操作(ｺﾋﾟｰ/移動)'
files="$E2E_OUT/files"
mkdir -p "$files/dest"
printf 'source' >"$files/A.TXT"
printf 'old' >"$files/dest/A.TXT"

e2e_start_x
e2e_start_wm
e2e_start_atspi
e2e_start_app "$files"

# The frame of window $1 ($3) has its top-left corner at $2 (pixels: twips / 15).
check_place() {
    local win=$1 want=$2 what=$3 frame
    frame=$(e2e_frame "$win")
    e2e_geometry "$frame"
    [ "$X,$Y" = "$want" ] || e2e_fail "expected the frame of $what at $want; it is at $X,$Y"
}

# Window $1 ($2) says it is of one size only and cannot be resized, and stays so.
check_fixed() {
    local win=$1 what=$2 w h hints motif flags functions decorations
    e2e_geometry "$win"
    w=$W h=$H
    hints=$(xprop -id "$win" WM_NORMAL_HINTS | tr '\n' ' ' | tr -s ' \t' ' ')
    [[ "$hints" == *"minimum size: $w by $h "* && "$hints" == *"maximum size: $w by $h "* ]] ||
        e2e_fail "expected $what to give ${w}x$h as its minimum and maximum size; WM_NORMAL_HINTS: $hints"
    motif=$(xprop -id "$win" -notype _MOTIF_WM_HINTS | sed -n 's/.*= *//p' | tr -d ' ')
    IFS=, read -r flags functions decorations _ <<<"$motif"
    # Without the functions flag every function is allowed; "all" allows all but those listed.
    ((flags & 1)) && ! ((functions & 1)) && ! ((functions & 2)) ||
        e2e_fail "expected the Motif hints of $what to allow no resize; they are ${motif:-not set}"
    if ((flags & 2)); then
        ! ((decorations & 1)) && ! ((decorations & 4)) ||
            e2e_fail "expected the Motif hints of $what to ask for no resize handles; they are $motif"
    fi

    # A resize asked of the WM, then a user's drag of the frame's bottom-right corner.
    xdotool windowsize "$win" $((w + 100)) $((h + 80))
    local frame gx gy
    frame=$(e2e_frame "$win")
    e2e_geometry "$frame"
    gx=$((X + W - 2)) gy=$((Y + H - 2))
    e2e_pointer_to "$gx" "$gy"
    xdotool mousedown 1
    e2e_pointer_to $((gx + 60)) $((gy + 50))
    e2e_pointer_to $((gx + 120)) $((gy + 90))
    sleep 0.3
    xdotool mouseup 1
    sleep 0.5
    e2e_wait_size "$win" "$w" "$h" 5
}

win=$(e2e_find_window "$main" 30)
e2e_wait_mapped "$win"
check_place "$win" 21,72 "the main window"

e2e_key "$win" alt+h
e2e_control "$main" 'menu item' 'ﾊﾞｰｼﾞｮﾝ情報(V)...' 'ﾍﾙﾌﾟ(H)'
e2e_key "$win" v
version=$(e2e_find_window 'ﾊﾞｰｼﾞｮﾝ情報' 20)
e2e_wait_mapped "$version"
check_place "$version" 138,132 VERSION
check_fixed "$version" VERSION
e2e_click_control 'ﾊﾞｰｼﾞｮﾝ情報' 'push button' OK
e2e_wait_unmapped "$version"

e2e_click_control "$main" 'push button' 'DIR設定'
dirset=$(e2e_find_window 'DIR設定' 20)
e2e_wait_mapped "$dirset"
check_place "$dirset" 70,74 DIRSET
check_fixed "$dirset" DIRSET
e2e_click_control 'DIR設定' 'push button' CANCEL
e2e_wait_unmapped "$dirset"

e2e_click_control "$main" 'push button' 'ファイル の コピー／移動'
copy=$(e2e_find_window "$copymode" 20)
e2e_wait_mapped "$copy"
check_place "$copy" 35,71 COPYMODE

# The destination drive's list opened with a click and closed with Esc, then with Enter: the
# key stays with the list and starts no copy (which would warn that both sides are the same).
shown_windows() { xdotool search --all --onlyvisible --pid "$E2E_APP_PID" 2>/dev/null | sort; }
before=$(shown_windows)
for key in Escape Return; do
    e2e_click_control "$copymode" 'combo box' 'labelled by ｺﾋﾟｰ/移動 先'
    for _ in $(seq 50); do
        [ "$(shown_windows)" != "$before" ] && break
        sleep 0.1
    done
    [ "$(shown_windows)" != "$before" ] || e2e_fail "expected NDrive's list to open on a click"
    xdotool key "$key"
    sleep 1
    [ "$(shown_windows)" = "$before" ] ||
        e2e_fail "expected $key to close NDrive's list and open nothing; shown: $(e2e_captions)"
done
# With the list closed, Enter is the copy's: here its warning.
xdotool key Return
warning=$(e2e_find_window '警告' 20)
e2e_wait_mapped "$warning"
e2e_key "$warning" Return
e2e_wait_unmapped "$warning"

# KILLFILE, for A.TXT; cancelled.
e2e_click_control "$copymode" 'list item' A.TXT 元のファイル
e2e_click_control "$copymode" 'push button' 'ファイル の 削除'
confirm=$(e2e_find_window 'ﾌｧｲﾙ削除の確認' 20)
e2e_wait_mapped "$confirm"
check_place "$confirm" 101,91 KILLFILE
check_fixed "$confirm" KILLFILE
e2e_click_control 'ﾌｧｲﾙ削除の確認' 'push button' 'キャンセル'
e2e_wait_unmapped "$confirm"

# A copy of A.TXT into dest, opened in NDir with Enter: the same-name question over the
# progress window.
e2e_click_control "$copymode" 'list item' dest 先のディレクトリ
e2e_key "$copy" Return
e2e_expect_at "NDIRLABEL on dest" "$files/dest" name "$copymode" label 'labelled by ｺﾋﾟｰ/移動 先'
e2e_click_control "$copymode" 'list item' A.TXT 元のファイル
e2e_click_control "$copymode" 'push button' 'ファイル の コピー'
question=$(e2e_find_window DOUMEI 20)
e2e_wait_mapped "$question"
progress=$(e2e_find_window 'ｺﾋﾟｰ中' 5)
check_place "$progress" 142,128 NOWDOING
check_fixed "$progress" NOWDOING
check_place "$question" 103,86 DOUMEI
check_fixed "$question" DOUMEI

e2e_key "$question" Escape
sleep 0.5
[ "$(e2e_xwin "$question" 'Map State')" = IsViewable ] ||
    e2e_fail "expected Esc to leave the same-name question open"
e2e_key "$question" Return
warning=$(e2e_find_window '警告' 20)
e2e_wait_mapped "$warning"
e2e_key "$warning" Return
e2e_wait_unmapped "$warning"
e2e_expect_file "$files/dest/A.TXT" old

# Hidden and shown again, the two working windows come back where they were.
e2e_click_control "$copymode" 'push button' 'メイン画面へ戻る'
e2e_wait_mapped "$win"
e2e_wait_unmapped "$copy"
check_place "$win" 21,72 "the main window shown again"
e2e_click_control "$main" 'push button' 'ファイル の コピー／移動'
e2e_wait_mapped "$copy"
check_place "$copy" 35,71 "COPYMODE shown again"
echo "PASS"
