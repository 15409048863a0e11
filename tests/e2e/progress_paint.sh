#!/usr/bin/env bash
# A copy that ends within a frame or two (30 small files) still paints its progress window:
# while the completion message is up, "ｺﾋﾟｰ中" shows its light green around the message, not
# the black of a window that was never painted.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"

caption='ﾐﾙﾌｫﾝ Ver1.2a'
copymode='ﾌｧｲﾙ操作(ｺﾋﾟｰ/移動)'
src="$E2E_OUT/files"
dest="$src/dest"
mkdir -p "$dest"
for i in $(seq -w 1 30); do printf 'file %s' "$i" >"$src/F$i.TXT"; done

e2e_start_x
e2e_start_wm
e2e_start_atspi
e2e_start_app "$src"
main=$(e2e_find_window "$caption" 30)
e2e_wait_mapped "$main"
e2e_click_control "$caption" 'push button' 'ファイル の コピー／移動'
copy=$(e2e_find_window "$copymode" 20)
e2e_wait_mapped "$copy"
e2e_click_control "$copymode" 'list item' dest 先のディレクトリ
e2e_key "$copy" Return
e2e_expect_at "NDIRLABEL on dest" "$dest" name "$copymode" label 'labelled by ｺﾋﾟｰ/移動 先'
e2e_click_control "$copymode" 'list item' F01.TXT 元のファイル
e2e_key "$copy" ctrl+a
e2e_click_control "$copymode" 'push button' 'ファイル の コピー'

box=$(e2e_find_window 'FILEのコピー' 20)
e2e_wait_mapped "$box"
progress=$(e2e_find_window 'ｺﾋﾟｰ中' 5)
# openbox may put a window that did not take the focus below the focused one: raised, it is
# shown as it was painted.
xdotool windowraise "$progress"
# The share of the window's pixels in its light green (192, 255, 192): about half once painted,
# the message covering part of it; none while it is black.
green=0
for _ in $(seq 30); do
    shot=$(e2e_shot "$progress" progress.png)
    green=$(convert "$shot" -fill black +opaque 'rgb(192,255,192)' -fill white \
        -opaque 'rgb(192,255,192)' -format '%[fx:int(100*mean)]' info:)
    [ "$green" -ge 30 ] && break
    sleep 0.1
done
[ "$green" -ge 30 ] || e2e_fail "expected the progress window painted light green behind the completion message; $green % of it is, after 3 s (see $shot)"
e2e_log "the progress window is $green % light green behind the completion message"
e2e_key "$box" Return
e2e_wait_unmapped "$box"
for f in "$src"/F*.TXT; do
    cmp -s "$f" "$dest/$(basename "$f")" || e2e_fail "expected $(basename "$f") copied into dest"
done
echo "PASS: the progress window of a short copy is painted"
