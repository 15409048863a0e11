# Sourced after lib.sh by the scripts that click at positions rather than through the
# accessibility tree as they go (runs over thousands of files, where the bridge would shadow
# every list row and take minutes; tests that watch pixels): where the program's controls lie,
# learned from the accessibility tree once, in a start of the program of its own.
#
#   e2e_start_x; e2e_start_wm
#   e2e_learn_places            # sets the arrays below; no program may be running ("main":
#                               # the main window's only)
#   e2e_click_client "$win" "${go_button[@]}"
#
# Positions are in the window's area below its menu bar (see e2e_note_client): a control's
# centre "X Y", or an area "X Y W H" inside it. XB_MENU: the main window's menu bar height.
# shellcheck shell=bash disable=SC2034 # the positions are for the scripts that source this

E2E_PLACES_LEARNED=
XB_MENU=

# What is learned, a row each: variable; window; kind; the control as "ROLE|NAME[|IN]"
# (see tests/e2e/atspi.py places). Kinds: "centre"; "area N": its box less N px on every side;
# "box": the box itself.
E2E_PLACES=(
    'file_row0;main;centre;list item|F01.DAT|FILENAME:'
    'add_button;main;centre;push button|追加'
    'fixed_part;main;centre;text|(固定部分)'
    'go_button;main;centre;push button|連続リネーム開始！'
    'dir_button;main;centre;push button|DIR設定'
    'rfile_button;main;centre;push button|ファイル の コピー／移動'
    'door;main;centre;push button|EXIT'
    'list3;main;area 5;list|リネーム前 > リネーム後'
    'file1_area;main;area 2;list|FILENAME:'
    'mascot;main;box;image|マスコット'
    'mascot_at;main;centre;image|マスコット'
    'hintline;main;area 4;label|'
    'off;main;centre;label|'
    'dirset_text;dirset;centre;text|DIR:'
    'dirset_ok;dirset;centre;push button|OK'
    'rccopy_button;copymode;centre;push button|ファイル の コピー'
    'rcido_button;copymode;centre;push button|ファイル の 移動'
    'ofile_row0;copymode;centre;list item|F01.DAT|元のファイル'
    'ndir_list;copymode;centre;list|先のディレクトリ'
    'doumei_all;doumei;centre;push button|すべて上書き'
    'stop_button;progress;centre;push button|中止'
)
declare -gA E2E_PLACE_CAPTION=([main]='ﾐﾙﾌｫﾝ Ver1.2a' [dirset]='DIR設定'
    [copymode]='ﾌｧｲﾙ操作(ｺﾋﾟｰ/移動)' [doumei]=DOUMEI [progress]='ｺﾋﾟｰ中')

# Sets the variables of window $1's rows of E2E_PLACES from the showing window, waiting up to
# 20 s for all its controls to be there.
e2e_places_of() {
    local window=$1 caption=${E2E_PLACE_CAPTION[$1]} var win kind control controls=() vars=() kinds=()
    local out='' i x y w h n row
    for row in "${E2E_PLACES[@]}"; do
        IFS=';' read -r var win kind control <<<"$row"
        [ "$win" = "$window" ] || continue
        vars+=("$var")
        kinds+=("$kind")
        controls+=("$control")
    done
    for _ in $(seq 100); do
        out=$(e2e_at places "$caption" "${controls[@]}" 2>/dev/null) && break
        out=
        sleep 0.2
    done
    if [ -z "$out" ]; then
        e2e_at tree >"$E2E_OUT/failure-tree.txt" 2>&1 || true
        e2e_fail "expected the controls of \"$caption\" through AT-SPI ($(e2e_at places "$caption" "${controls[@]}" 2>&1 >/dev/null)); the tree is in failure-tree.txt"
    fi
    i=0
    while read -r x y w h; do
        case ${kinds[i]} in
        centre) eval "${vars[i]}=($((x + w / 2)) $((y + h / 2)))" ;;
        box) eval "${vars[i]}=($x $y $w $h)" ;;
        area*)
            n=${kinds[i]#area }
            eval "${vars[i]}=($((x + n)) $((y + n)) $((w - 2 * n)) $((h - 2 * n)))"
            ;;
        esac
        i=$((i + 1))
    done <<<"$out"
}

# Learns the positions of E2E_PLACES (once): starts the program with the accessibility bridge in
# a directory of its own and reads each window's controls: the main window's, then, unless $1 is
# "main", those of DIRSET, of the file operations window, and of the question DOUMEI and the
# progress window behind it in a copy onto a file of the same name. Then it ends the program and
# the bridge.
e2e_learn_places() {
    [ -z "$E2E_PLACES_LEARNED" ] || return 0
    local dir="$E2E_OUT/places" main box
    rm -rf "$dir"
    mkdir -p "$dir/from/to"
    printf 'F%02d.DAT\n' 1 2 3 | (cd "$dir/from" && xargs touch)
    touch "$dir/from/to/F01.DAT"
    e2e_start_atspi
    e2e_start_app "$dir/from"
    main=$(e2e_find_window "${E2E_PLACE_CAPTION[main]}" 60)
    e2e_wait_mapped "$main"
    e2e_places_of main
    XB_MENU=$(e2e_at places "${E2E_PLACE_CAPTION[main]}" 'menu bar|' | awk '{ print $4 }')
    [ "${1:-}" = main ] || e2e_learn_dialogs "$dir"
    kill -TERM "$E2E_APP_PID" 2>/dev/null || true
    wait "$E2E_APP_PID" 2>/dev/null || true
    e2e_forget "$E2E_APP_PID"
    E2E_APP_PID=
    e2e_stop_atspi
    E2E_PLACES_LEARNED=yes
    e2e_log "positions learned from the accessibility tree"
}

# The windows that the main window opens, started from directory $1 (see e2e_learn_places).
e2e_learn_dialogs() {
    local dir=$1 box main=${E2E_PLACE_CAPTION[main]} copymode=${E2E_PLACE_CAPTION[copymode]}
    e2e_click_control "$main" 'push button' 'DIR設定'
    box=$(e2e_find_window "${E2E_PLACE_CAPTION[dirset]}" 20)
    e2e_wait_mapped "$box"
    e2e_places_of dirset
    e2e_click_control "${E2E_PLACE_CAPTION[dirset]}" 'push button' CANCEL
    e2e_wait_unmapped "$box"

    e2e_click_control "$main" 'push button' 'ファイル の コピー／移動'
    box=$(e2e_find_window "$copymode" 20)
    e2e_wait_mapped "$box"
    e2e_places_of copymode
    e2e_click_control "$copymode" 'list item' to 先のディレクトリ
    e2e_key "$box" Return
    e2e_expect_at "NDir on the destination" "$dir/from/to" name "$copymode" label 'labelled by ｺﾋﾟｰ/移動 先'
    e2e_click_control "$copymode" 'list item' F01.DAT 元のファイル
    e2e_click_control "$copymode" 'push button' 'ファイル の コピー'
    box=$(e2e_find_window "${E2E_PLACE_CAPTION[doumei]}" 20)
    e2e_wait_mapped "$box"
    e2e_places_of doumei
    e2e_places_of progress
    e2e_click_control "${E2E_PLACE_CAPTION[doumei]}" 'push button' 中止
    e2e_wait_unmapped "$box"
}
