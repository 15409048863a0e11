#!/usr/bin/env bash
# Benchmarks of the real program where a user runs it: on an X server (a private Xvfb with
# openbox), driven by real input, timed side by side with other tools doing the same work on
# identical fresh files in the same round. Prints medians and their ratios per file system.
#
#   bench/xvfb/run.sh [BUILD]     as root: it mounts a tmpfs and an ext4 loop image itself
#
# MIRUFON_BENCH_ROUNDS: rounds (default 5); MIRUFON_BENCH_ONLY: benchmarks to run, of
# "rename move fileops" (default all). The table and the raw figures are kept in
# BUILD/bench-results/; the program's output and any failure's screenshot in its run/.
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
source "$here/../../tests/e2e/lib.sh"
# shellcheck disable=SC2034 # read by e2e_init
E2E_OUT_ROOT="$build/bench-results"
e2e_init "$build/mirufon"

rounds=${MIRUFON_BENCH_ROUNDS:-5}
only=${MIRUFON_BENCH_ONLY:-rename move fileops}
files=10000
helpers="$build/bench/xvfb"
caption='ﾐﾙﾌｫﾝ Ver1.2a'

[ "$(id -u)" -eq 0 ] || e2e_fail "run as root: the benchmarks mount a tmpfs and an ext4 image"
for tool in file-rename mmv mv sync mkfs.ext4 mountpoint convert; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is missing; run scripts/setup.sh"
done
for helper in makefiles barerename benchwatch; do
    [ -x "$helpers/$helper" ] || e2e_fail "$helpers/$helper is missing; run scripts/setup.sh and build"
done

# --- Scratch file systems, all removed on exit ---------------------------------------------

scratch=
shm=
XB_WIN=

xb_cleanup() {
    local rc=$?
    set +e
    xb_stop_app
    local m
    for m in "$scratch/ext4" "$scratch/tmpfs"; do
        [ -n "$scratch" ] && mountpoint -q "$m" && { umount "$m" || umount -l "$m"; }
    done
    rm -rf "$scratch" "$shm"
    (exit "$rc")
    e2e_cleanup
}
trap xb_cleanup EXIT

scratch=$(mktemp -d "${TMPDIR:-/tmp}/mirufon-xvfb.XXXXXX")
shm=$(mktemp -d /dev/shm/mirufon-xvfb.XXXXXX)
mkdir "$scratch/tmpfs" "$scratch/ext4"
mount -t tmpfs -o size=2g,mode=0755 mirufon-bench "$scratch/tmpfs" || e2e_fail "cannot mount a tmpfs"
# Inodes for four directories of 10,000 files, and initialised now rather than in the
# background while something is timed.
truncate -s 2G "$scratch/ext4.img"
mkfs.ext4 -q -F -N 200000 -E lazy_itable_init=0,lazy_journal_init=0 "$scratch/ext4.img" ||
    e2e_fail "cannot make the ext4 image"
mount -o loop "$scratch/ext4.img" "$scratch/ext4" || e2e_fail "cannot mount the ext4 image"

declare -A FS_DIR=([tmpfs]="$scratch/tmpfs" [shm]="$shm" [ext4]="$scratch/ext4")
declare -A FS_TITLE=([tmpfs]='tmpfs mounted here' [shm]='/dev/shm' [ext4]='ext4 on a loop image')

old="$scratch/old.names"
new="$scratch/new.names"
# The program numbers the rows from 01 in list order: the same names as F01.DAT... with N
# for F, so every tool ends with the same set of names.
printf 'F%02d.DAT\n' $(seq "$files") >"$old"
printf 'N%02d.DAT\n' $(seq "$files") >"$new"

# --- Results -------------------------------------------------------------------------------

stamp=$(date +%Y%m%d-%H%M%S)
raw="$build/bench-results/xvfb-$stamp.tsv"
table="$build/bench-results/xvfb-$stamp.txt"
printf 'group\trow\tround\tseconds\n' >"$raw"
XB_GROUPS=()
declare -A XB_GROUP_TITLE XB_GROUP_ROWS XB_GROUP_NOTE XB_LABEL

# A table of rows, the first being the one the others are compared with.
xb_group() {
    local group=$1 title=$2
    shift 2
    XB_GROUPS+=("$group")
    XB_GROUP_TITLE[$group]=$title
    XB_GROUP_ROWS[$group]="$*"
}

# A table that only says why it has no figures.
xb_note() {
    XB_GROUPS+=("$1")
    XB_GROUP_TITLE[$1]=$2
    XB_GROUP_NOTE[$1]=$3
}

xb_record() {
    printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" >>"$raw"
}

# Median, minimum and maximum of the seconds of group $1, row $2.
xb_stats() {
    awk -F'\t' -v g="$1" -v r="$2" '$1 == g && $2 == r { print $4 }' "$raw" | sort -g |
        awk '{ v[NR] = $1 } END {
            if (NR == 0) exit 1
            m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "%.4f %.4f %.4f\n", m, v[1], v[NR] }'
}

xb_table() {
    local group row rows base median min max base_median
    printf 'mirufon under Xvfb: %s rounds, %s files a round; %s cores, Linux %s, commit %s\n' \
        "$rounds" "$files" "$(nproc)" "$(uname -r)" \
        "$(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown)"
    for group in "${XB_GROUPS[@]}"; do
        printf '\n%s\n' "${XB_GROUP_TITLE[$group]}"
        if [ -n "${XB_GROUP_NOTE[$group]:-}" ]; then
            printf '  %s\n' "${XB_GROUP_NOTE[$group]}"
            continue
        fi
        read -r -a rows <<<"${XB_GROUP_ROWS[$group]}"
        base=${rows[0]}
        read -r base_median _ < <(xb_stats "$group" "$base")
        printf '  %-46s %9s %9s %9s  %s\n' '' 'median s' 'min s' 'max s' "ratio to ${XB_LABEL[$base]%%,*}"
        for row in "${rows[@]}"; do
            read -r median min max < <(xb_stats "$group" "$row")
            printf '  %-46s %9s %9s %9s  %8.2f\n' "${XB_LABEL[$row]}" "$median" "$min" "$max" \
                "$(awk -v a="$median" -v b="$base_median" 'BEGIN { print a / b }')"
        done
    done
}

# --- The program, driven as a user drives it -----------------------------------------------

# Client-area pixels of the controls (twips / 15 within their frames).
file_row0=(40 200)     # first row of File1
add_button=(268 242)   # Command1 "＞"
fixed_part=(364 129)   # Text2
go_button=(267 11)     # RGO1 on the toolbar strip
dir_button=(480 70)    # Command4 "DIR設定"
list3=(301 221 215 100) # inside List3: x y w h
dirset_text=(212 77)   # DIRSET's Text1
dirset_ok=(372 116)    # DIRSET's Command1 "OK"

xb_cpu_ticks() {
    local pid
    for pid in "$E2E_APP_PID" "$E2E_XVFB_PID" "$E2E_WM_PID"; do
        awk '{ printf "%s ", $14 + $15 }' "/proc/$pid/stat"
    done
}

# Waits until the program, the X server and the window manager have used no CPU time for
# 0.3 s: what they were asked to do is done, so the next input meets an idle program.
xb_wait_idle() {
    local last='' now steady=0
    for _ in $(seq 1200); do
        now=$(xb_cpu_ticks)
        if [ "$now" = "$last" ]; then
            steady=$((steady + 1))
            [ "$steady" -ge 3 ] && return 0
        else
            steady=0
        fi
        last=$now
        sleep 0.1
    done
    e2e_fail "expected the program to become idle within 120 s"
}

xb_start_app() {
    e2e_start_app "$1"
    XB_WIN=$(e2e_find_window "$caption" 60)
    e2e_wait_mapped "$XB_WIN"
    e2e_note_client "$XB_WIN" 362
    xb_wait_idle
}

# Ends the program started last, and forgets its pid so that the final cleanup cannot meet
# another process that got the same number.
xb_stop_app() {
    [ -n "${E2E_APP_PID:-}" ] || return 0
    kill -TERM "$E2E_APP_PID" 2>/dev/null || true
    wait "$E2E_APP_PID" 2>/dev/null || true
    local kept=() pid
    for pid in "${E2E_PIDS[@]}"; do
        [ "$pid" = "$E2E_APP_PID" ] || kept+=("$pid")
    done
    E2E_PIDS=("${kept[@]}")
    E2E_APP_PID=
}

xb_list3_colours() {
    local shot
    shot=$(e2e_shot "$XB_WIN" list3.png)
    convert "$shot" -crop "${list3[2]}x${list3[3]}+${list3[0]}+$((list3[1] + E2E_TOP[$XB_WIN]))" \
        -format '%k' info:
}

# Every file of File1 into the rename list, and $1 as the fixed part of the new names.
xb_fill_list() {
    e2e_click_client "$XB_WIN" "${file_row0[@]}"
    e2e_key "$XB_WIN" ctrl+a
    xb_wait_idle
    e2e_click_client "$XB_WIN" "${add_button[@]}"
    xb_wait_idle
    [ "$(xb_list3_colours)" -gt 1 ] || e2e_fail "expected rows in the rename list after \"＞\"; it looks empty"
    e2e_click_client "$XB_WIN" "${fixed_part[@]}"
    e2e_key "$XB_WIN" ctrl+a
    e2e_type "$XB_WIN" "$1"
    xb_wait_idle
}

# The destination through the "DIR設定" dialog: the path typed into its text box, then OK.
xb_set_destination() {
    e2e_click_client "$XB_WIN" "${dir_button[@]}"
    local dialog
    dialog=$(e2e_find_window 'DIR設定' 20)
    e2e_wait_mapped "$dialog"
    e2e_note_client "$dialog" 310
    e2e_click_client "$dialog" "${dirset_text[@]}"
    e2e_key "$dialog" ctrl+a
    e2e_type "$dialog" "$1"
    e2e_click_client "$dialog" "${dirset_ok[@]}"
    e2e_wait_unmapped "$dialog"
    xb_wait_idle
}

# Clicks GO! with the pointer already on it and waits as benchwatch's arguments $@ say;
# sets XB_SECONDS. The program is left idle.
xb_go() {
    e2e_geometry "$XB_WIN"
    e2e_pointer_to $((X + go_button[0])) $((Y + E2E_TOP[$XB_WIN] + go_button[1]))
    xb_wait_idle
    XB_SECONDS=$("$helpers/benchwatch" "$@" --timeout 120 --click) ||
        e2e_fail "the program's run did not finish (see above)"
    xb_wait_idle
}

# Sets XB_SECONDS: a whole process "$@" from its start until it has exited and what
# benchwatch's arguments before "--" say has happened.
xb_time() {
    XB_SECONDS=$("$helpers/benchwatch" "$@") || e2e_fail "a timed command failed (see above)"
}

# Directory $1 holds the files listed in $2, of $3 bytes each, and nothing else.
xb_check() {
    local count
    count=$(find "$1" -mindepth 1 | wc -l)
    [ "$count" -eq "$files" ] || e2e_fail "expected $files entries in $1; found $count"
    count=$(cd "$1" && xargs -a "$2" stat -c %s -- | grep -cx "$3")
    [ "$count" -eq "$files" ] || e2e_fail "expected the $files files of $2 in $1, $3 bytes each; found $count"
}

# The order of a round's rows turns with each round, so no row always goes first.
xb_order() {
    local round=$1 i
    shift
    for ((i = 0; i < $#; i++)); do
        local at=$(((i + round) % $# + 1))
        printf '%s\n' "${!at}"
    done
}

# --- Rename run: 10,000 empty files renamed in their directory -----------------------------

XB_LABEL[bare]='renameat2 loop, own process'
XB_LABEL[mirufon]='mirufon, GO! click to last new name'
XB_LABEL[perl]='rename (Perl), whole process'
XB_LABEL[mmv]='mmv, whole process'

rename_with() {
    local dir=$2
    case $1 in
    bare) xb_time --arrived "$dir" "$new" -- "$helpers/barerename" "$dir" "$old" "$new" ;;
    perl)
        xb_time --arrived "$dir" "$new" -- \
            sh -c 'cd "$1" && exec file-rename "s/^F/N/" -- *' sh "$dir"
        ;;
    mmv) xb_time --arrived "$dir" "$new" -- sh -c 'cd "$1" && exec mmv "F*.DAT" "N#1.DAT"' sh "$dir" ;;
    mirufon)
        xb_start_app "$dir"
        xb_fill_list N
        xb_go --arrived "$dir" "$new"
        xb_stop_app
        ;;
    esac
}

bench_rename() {
    local fs round row base
    for fs in tmpfs shm ext4; do
        xb_group "rename-$fs" "Rename run of $files empty files, ${FS_TITLE[$fs]}" bare mirufon perl mmv
    done
    for ((round = 1; round <= rounds; round++)); do
        for fs in tmpfs shm ext4; do
            base="${FS_DIR[$fs]}/rename-$round"
            for row in bare mirufon perl mmv; do
                mkdir -p "$base/$row"
                "$helpers/makefiles" "$base/$row" "$old" 0
            done
            for row in $(xb_order "$round" bare mirufon perl mmv); do
                sync
                rename_with "$row" "$base/$row"
                xb_check "$base/$row" "$new" 0
                xb_record "rename-$fs" "$row" "$round" "$XB_SECONDS"
            done
            rm -rf "$base"
            e2e_log "rename, round $round of $rounds, $fs: done"
        done
    done
}

# --- Move: 10,000 files of 4 KiB from the ext4 image to the tmpfs ---------------------------

XB_LABEL[mv]='mv, whole process'
XB_LABEL[mvsync]='mv then sync, whole process'
XB_LABEL[mirufon-move]='mirufon, GO! click to moved, source empty'

move_with() {
    local from=$2 to=$3
    case $1 in
    mv)
        xb_time --written "$to" "$old" --emptied "$from" -- \
            sh -c 'cd "$1" && exec mv -- * "$2"/' sh "$from" "$to"
        ;;
    mvsync)
        xb_time --written "$to" "$old" --emptied "$from" -- \
            sh -c 'cd "$1" && mv -- * "$2"/ && exec sync' sh "$from" "$to"
        ;;
    mirufon-move)
        xb_start_app "$from"
        xb_set_destination "$to"
        xb_fill_list N
        # Its copies are written unnamed and linked into place whole: a new name arrives once.
        xb_go --arrived "$to" "$new" --emptied "$from"
        xb_stop_app
        ;;
    esac
}

bench_move() {
    local round row from to names
    xb_group move "Move of $files files of 4 KiB, ext4 on a loop image to tmpfs mounted here" \
        mv mirufon-move mvsync
    for ((round = 1; round <= rounds; round++)); do
        for row in mv mirufon-move mvsync; do
            mkdir -p "${FS_DIR[ext4]}/move-$round/$row" "${FS_DIR[tmpfs]}/move-$round/$row"
            "$helpers/makefiles" "${FS_DIR[ext4]}/move-$round/$row" "$old" 4096
        done
        for row in $(xb_order "$round" mv mirufon-move mvsync); do
            from="${FS_DIR[ext4]}/move-$round/$row"
            to="${FS_DIR[tmpfs]}/move-$round/$row"
            sync
            move_with "$row" "$from" "$to"
            names=$old
            [ "$row" = mirufon-move ] && names=$new
            xb_check "$to" "$names" 4096
            [ -z "$(find "$from" -mindepth 1 -print -quit)" ] || e2e_fail "expected $from to be empty"
            xb_record move "$row" "$round" "$XB_SECONDS"
        done
        rm -rf "${FS_DIR[ext4]}/move-$round" "${FS_DIR[tmpfs]}/move-$round"
        e2e_log "move, round $round of $rounds: done"
    done
}

# --- File operations window ----------------------------------------------------------------

# STUB, to be written once the window works: copy and move of 10,000 files of 4 KiB from the
# ext4 image to the tmpfs and back, against cp then sync and against mv; and one file of 1 GiB,
# with the longest time the window went without painting. In this tree the window has no
# commands yet (its menu entry and picture buttons do nothing), so nothing is measured.
bench_fileops() {
    xb_note fileops 'File operations window: copy and move' \
        'not measured: the window has no commands in this tree yet (stub in bench/xvfb/run.sh)'
}

# --- The run -------------------------------------------------------------------------------

e2e_start_x
e2e_start_wm
for bench in $only; do
    case $bench in
    rename | move | fileops) "bench_$bench" ;;
    *) e2e_fail "unknown benchmark $bench; known: rename move fileops" ;;
    esac
done
xb_table | tee "$table"
printf '\ntable: %s\nraw figures: %s\n' "$table" "$raw"
