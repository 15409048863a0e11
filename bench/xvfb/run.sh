#!/usr/bin/env bash
# Benchmarks of the real program where a user runs it: on an X server (a private Xvfb with
# openbox), driven by real input, timed side by side with other tools doing the same work on
# identical fresh files in the same round. Prints medians and their ratios per file system.
#
#   bench/xvfb/run.sh [BUILD]     as root: it mounts a tmpfs and an ext4 loop image itself
#
# MIRUFON_BENCH_ROUNDS: rounds (default 5); MIRUFON_BENCH_STARTS: starts of each program in
# the start-up benchmark (default 60); MIRUFON_BENCH_ONLY: benchmarks to run, of
# "rename move fileops fuse startup" (default all). The table and the raw figures are kept in
# BUILD/bench-results/; the program's output and any failure's screenshot in its run/.
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
source "$here/../../tests/e2e/lib.sh"
source "$here/../../tests/e2e/pixels.sh"
# shellcheck disable=SC2034 # read by e2e_init
E2E_OUT_ROOT="$build/bench-results"
e2e_init "$build/mirufon"

rounds=${MIRUFON_BENCH_ROUNDS:-5}
starts=${MIRUFON_BENCH_STARTS:-60}
only=${MIRUFON_BENCH_ONLY:-rename move fileops fuse startup}
files=10000
helpers="$build/bench/xvfb"

[ "$(id -u)" -eq 0 ] || e2e_fail "run as root: the benchmarks mount a tmpfs and an ext4 image"
for tool in file-rename mmv mv cp sync mkfs.ext4 mountpoint convert; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is missing; run scripts/setup.sh"
done
for helper in makefiles barerename benchwatch paintgaps maptime hello; do
    [ -x "$helpers/$helper" ] || e2e_fail "$helpers/$helper is missing; run scripts/setup.sh and build"
done

# --- Scratch file systems, all removed on exit ---------------------------------------------

scratch=
shm=

xb_cleanup() {
    local rc=$?
    set +e
    xb_stop_app
    local m
    for m in "$scratch/fuse" "$scratch/ext4" "$scratch/tmpfs"; do
        [ -n "$scratch" ] && mountpoint -q "$m" && { umount "$m" || umount -l "$m"; }
    done
    rm -rf "$scratch" "$shm"
    (exit "$rc")
    e2e_cleanup
}
trap xb_cleanup EXIT

scratch=$(mktemp -d "${TMPDIR:-/tmp}/mirufon-xvfb.XXXXXX")
XB_ROOT=$scratch
shm=$(mktemp -d /dev/shm/mirufon-xvfb.XXXXXX)
mkdir "$scratch/tmpfs" "$scratch/ext4"
mount -t tmpfs -o size=2g,mode=0755 mirufon-bench "$scratch/tmpfs" || e2e_fail "cannot mount a tmpfs"
# Inodes for four directories of 10,000 files, and initialised now rather than in the
# background while something is timed.
truncate -s 2G "$scratch/ext4.img"
mkfs.ext4 -q -F -N 200000 -E lazy_itable_init=0,lazy_journal_init=0 "$scratch/ext4.img" ||
    e2e_fail "cannot make the ext4 image"
mount -o loop "$scratch/ext4.img" "$scratch/ext4" || e2e_fail "cannot mount the ext4 image"

# The FUSE passthrough of the tests, over a directory of the ext4 image: a volume sync does not
# reach the image through it, so a move there flushes each file.
fuse_why=
if [ ! -x "$build/tests/fuse_passthrough" ]; then
    fuse_why="the FUSE passthrough was not built (no libfuse3 found by pkg-config)"
else
    mkdir "$scratch/fuse" "$scratch/ext4/fuse-backing"
    fuse_why=$("$build/tests/fuse_passthrough" "$scratch/ext4/fuse-backing" "$scratch/fuse" 2>&1) ||
        fuse_why="cannot mount the FUSE passthrough: $fuse_why"
fi

declare -A FS_DIR=([tmpfs]="$scratch/tmpfs" [shm]="$shm" [ext4]="$scratch/ext4" [fuse]="$scratch/fuse")
declare -A FS_TITLE=([tmpfs]='tmpfs mounted here' [shm]='/dev/shm' [ext4]='ext4 on a loop image')

old="$scratch/old.names"
new="$scratch/new.names"
# The program numbers the rows from 01 in list order: the same names as F01.DAT... with N
# for F, so every tool ends with the same set of names.
printf 'F%02d.DAT\n' $(seq "$files") >"$old"
printf 'N%02d.DAT\n' $(seq "$files") >"$new"
fuse_files=1000
fuse_old="$scratch/fuse-old.names"
head -n "$fuse_files" "$old" >"$fuse_old"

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

# Clicks at $2 $3 in window $1's client area with the pointer already there, and waits as
# benchwatch's arguments ${@:4} say; sets XB_SECONDS. The program is left idle.
xb_click_timed() {
    local win=$1 x=$2 y=$3
    shift 3
    e2e_geometry "$win"
    e2e_pointer_to $((X + x)) $((Y + E2E_TOP[$win] + y))
    xb_wait_idle
    XB_SECONDS=$("$helpers/benchwatch" "$@" --timeout 120 --click) ||
        e2e_fail "the program's run did not finish (see above)"
    xb_wait_idle
}

xb_go() {
    xb_click_timed "$XB_WIN" "${go_button[@]}" "$@"
}

# Sets XB_SECONDS: a whole process "$@" from its start until it has exited and what
# benchwatch's arguments before "--" say has happened.
xb_time() {
    XB_SECONDS=$("$helpers/benchwatch" "$@") || e2e_fail "a timed command failed (see above)"
}

# Directory $1 holds the files listed in $2, of $3 bytes each, and nothing else.
xb_check() {
    local count want
    want=$(wc -l <"$2")
    count=$(find "$1" -mindepth 1 | wc -l)
    [ "$count" -eq "$want" ] || e2e_fail "expected $want entries in $1; found $count"
    count=$(cd "$1" && xargs -a "$2" stat -c %s -- | grep -cx "$3")
    [ "$count" -eq "$want" ] || e2e_fail "expected the $want files of $2 in $1, $3 bytes each; found $count"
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
    local from=$2 to=$3 names=${4:-$old}
    case $1 in
    mv)
        xb_time --written "$to" "$names" --emptied "$from" -- \
            sh -c 'cd "$1" && exec mv -- * "$2"/' sh "$from" "$to"
        ;;
    mvsync)
        xb_time --written "$to" "$names" --emptied "$from" -- \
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

# --- File operations window: copy and move of 10,000 files, and one file of 1 GiB ----------

XB_LABEL[cp]='cp, whole process'
XB_LABEL[cpsync]='cp then sync, whole process'
XB_LABEL[fo-copy]='mirufon, copy click to every file there'
XB_LABEL[fo-move]='mirufon, move click to moved, source empty'
XB_LABEL[paint-span]='window viewable, until the file is there'
XB_LABEL[paint-max]='longest time without painting'
XB_LABEL[paint-p99]='99th percentile of the times between paints'

paint_period_ms=5
big=1073741824
big_names="$scratch/big.names"

# Clicks the picture button at $2 $3 of the file operations window, timed as benchwatch's
# arguments ${@:4} say, and answers the message box titled $1.
xb_fileops_run() {
    local title=$1
    shift
    xb_click_timed "$XB_COPY" "$@"
    xb_answer "$title"
}

# The 1 GiB copy through the program, with paintgaps watching its progress window; sets
# XB_GAPS: the longest gap, the 99th percentile, their count and the time watched. A run of
# its own, so that the exposures cost nothing to the timed copy.
xb_paint_gaps() {
    local from=$1 to=$2 out="$E2E_OUT/paintgaps.out" pid
    xb_open_copymode "$from"
    xb_destination "$to"
    xb_select_all
    "$helpers/paintgaps" 'ｺﾋﾟｰ中' "$to" BIG.DAT --period "$paint_period_ms" --timeout 120 \
        >"$out" &
    pid=$!
    E2E_PIDS+=("$pid")
    for _ in $(seq 100); do
        [ -s "$out" ] && break
        sleep 0.1
    done
    [ "$(head -n 1 "$out")" = ready ] || e2e_fail "paintgaps did not start (see above)"
    xb_fileops_run 'FILEのコピー' "${rccopy_button[@]}" --arrived "$to" "$big_names"
    wait "$pid" || e2e_fail "paintgaps failed (see above)"
    xb_forget "$pid"
    read -r -a XB_GAPS < <(sed -n 2p "$out")
    [ "${#XB_GAPS[@]}" -eq 4 ] || e2e_fail "paintgaps printed no figures"
    xb_stop_app
}

fileops_with() {
    local from=$2 to=$3 names=$4
    case $1 in
    cp) xb_time --written "$to" "$names" -- sh -c 'cd "$1" && exec cp -- * "$2"/' sh "$from" "$to" ;;
    cpsync)
        xb_time --written "$to" "$names" -- \
            sh -c 'cd "$1" && cp -- * "$2"/ && exec sync' sh "$from" "$to"
        ;;
    mv | mvsync) move_with "$@" ;;
    fo-copy | fo-move)
        xb_open_copymode "$from"
        xb_destination "$to"
        xb_select_all
        if [ "$1" = fo-copy ]; then
            xb_fileops_run 'FILEのコピー' "${rccopy_button[@]}" --arrived "$to" "$names"
        else
            xb_fileops_run 'FILEの移動' "${rcido_button[@]}" --arrived "$to" "$names" --emptied "$from"
        fi
        xb_stop_app
        ;;
    esac
}

# One round of group $1: the files of $4 ($5 bytes each) made afresh for every row in file
# system $2, each row from there to file system $3; rows ${@:6}, the first to compare with.
fileops_round() {
    local group=$1 from_fs=$2 to_fs=$3 names=$4 bytes=$5 round=$6
    shift 6
    local row from to
    for row in "$@"; do
        mkdir -p "${FS_DIR[$from_fs]}/$group-$round/$row" "${FS_DIR[$to_fs]}/$group-$round/$row"
        "$helpers/makefiles" "${FS_DIR[$from_fs]}/$group-$round/$row" "$names" "$bytes"
    done
    for row in $(xb_order "$round" "$@"); do
        from="${FS_DIR[$from_fs]}/$group-$round/$row"
        to="${FS_DIR[$to_fs]}/$group-$round/$row"
        sync
        fileops_with "$row" "$from" "$to" "$names"
        xb_check "$to" "$names" "$bytes"
        case $row in
        fo-move | mv | mvsync)
            [ -z "$(find "$from" -mindepth 1 -print -quit)" ] || e2e_fail "expected $from to be empty"
            ;;
        *) xb_check "$from" "$names" "$bytes" ;;
        esac
        xb_record "$group" "$row" "$round" "$XB_SECONDS"
    done
    rm -rf "${FS_DIR[$from_fs]}/$group-$round" "${FS_DIR[$to_fs]}/$group-$round"
}

# A round of the 1 GiB copy, and of the run that watches its painting. The ext4 image holds
# one such file at a time, so each row's is made just before its step.
fileops_big_round() {
    local round=$1 row from to
    for row in $(xb_order "$round" cpsync fo-copy cp paint); do
        from="${FS_DIR[ext4]}/big-$round/$row"
        to="${FS_DIR[tmpfs]}/big-$round/$row"
        mkdir -p "$from" "$to"
        "$helpers/makefiles" "$from" "$big_names" "$big"
        sync
        if [ "$row" = paint ]; then
            xb_paint_gaps "$from" "$to"
            xb_record fo-paint paint-span "$round" "${XB_GAPS[3]}"
            xb_record fo-paint paint-max "$round" "${XB_GAPS[0]}"
            xb_record fo-paint paint-p99 "$round" "${XB_GAPS[1]}"
        else
            fileops_with "$row" "$from" "$to" "$big_names"
            xb_record fo-big "$row" "$round" "$XB_SECONDS"
        fi
        xb_check "$to" "$big_names" "$big"
        rm -rf "$from" "$to"
    done
    rm -rf "${FS_DIR[ext4]}/big-$round" "${FS_DIR[tmpfs]}/big-$round"
}

# A round of the copy of a sparse file of 5 GiB that holds 4 KiB of data at its start and 4 KiB
# in its middle, made for each row just before its step.
sparse=5368709120
sparse_names="$scratch/sparse.names"
fileops_sparse_round() {
    local round=$1 row from to
    for row in $(xb_order "$round" cpsync fo-copy cp); do
        from="${FS_DIR[ext4]}/sparse-$round/$row"
        to="${FS_DIR[tmpfs]}/sparse-$round/$row"
        mkdir -p "$from" "$to"
        head -c 4096 /dev/urandom >"$from/SPARSE.DAT"
        head -c 4096 /dev/urandom | dd of="$from/SPARSE.DAT" bs=4096 seek=$((sparse / 8192)) \
            conv=notrunc status=none
        truncate -s "$sparse" "$from/SPARSE.DAT"
        sync
        fileops_with "$row" "$from" "$to" "$sparse_names"
        xb_record fo-sparse "$row" "$round" "$XB_SECONDS"
        xb_check "$to" "$sparse_names" "$sparse"
        cmp -s "$from/SPARSE.DAT" "$to/SPARSE.DAT" || e2e_fail "$row: the sparse copy differs"
        rm -rf "$from" "$to"
    done
    rm -rf "${FS_DIR[ext4]}/sparse-$round" "${FS_DIR[tmpfs]}/sparse-$round"
}

bench_fileops() {
    local round there='ext4 on a loop image to tmpfs mounted here'
    local back='tmpfs mounted here to ext4 on a loop image'
    local files4k="$files files of 4 KiB in the file operations window"
    echo BIG.DAT >"$big_names"
    echo SPARSE.DAT >"$sparse_names"
    xb_group fo-copy-out "Copy of $files4k, $there" cpsync fo-copy cp
    xb_group fo-copy-back "Copy of $files4k, $back" cpsync fo-copy cp
    xb_group fo-move-out "Move of $files4k, $there" mv fo-move mvsync
    xb_group fo-move-back "Move of $files4k, $back" mv fo-move mvsync
    xb_group fo-big "Copy of one file of 1 GiB in the file operations window, $there" \
        cpsync fo-copy cp
    xb_group fo-sparse "Copy of one sparse file of 5 GiB holding 8 KiB in the file operations window, $there" \
        cpsync fo-copy cp
    xb_group fo-paint "Painting of its progress window in another such copy, a corner exposed every $paint_period_ms ms" \
        paint-span paint-max paint-p99
    for ((round = 1; round <= rounds; round++)); do
        fileops_round fo-copy-out ext4 tmpfs "$old" 4096 "$round" cpsync fo-copy cp
        fileops_round fo-copy-back tmpfs ext4 "$old" 4096 "$round" cpsync fo-copy cp
        fileops_round fo-move-out ext4 tmpfs "$old" 4096 "$round" mv fo-move mvsync
        fileops_round fo-move-back tmpfs ext4 "$old" 4096 "$round" mv fo-move mvsync
        fileops_big_round "$round"
        fileops_sparse_round "$round"
        e2e_log "file operations, round $round of $rounds: done"
    done
}

# --- File operations window, move to FUSE: 1,000 files of 4 KiB, each flushed on its own ---

bench_fuse() {
    local round
    local title="Move of $fuse_files files of 4 KiB in the file operations window, tmpfs mounted here to a FUSE passthrough of the ext4 image"
    if [ -n "$fuse_why" ]; then
        xb_note fo-move-fuse "$title" "$fuse_why"
        return
    fi
    xb_group fo-move-fuse "$title" cpsync fo-move mvsync
    for ((round = 1; round <= rounds; round++)); do
        fileops_round fo-move-fuse tmpfs fuse "$fuse_old" 4096 "$round" cpsync fo-move mvsync
        e2e_log "move to FUSE, round $round of $rounds: done"
    done
}

# --- Start-up: from exec until the main window is viewable, against a Qt hello world -------

XB_LABEL[hello]='Qt Widgets hello world'
XB_LABEL[mirufon-start]='mirufon, main window'

# Starts row $1's program in directory $2 and sets XB_SECONDS; the program is ended after.
start_with() {
    local program=$build/mirufon
    [ "$1" = hello ] && program=$helpers/hello
    XB_SECONDS=$(cd "$2" && "$helpers/maptime" --timeout 30 -- "$program" 2>>"$E2E_OUT/app.log") ||
        e2e_fail "$1 did not show its window (see above)"
    xb_wait_idle
}

bench_startup() {
    local dir="$scratch/tmpfs/start" start row
    xb_group startup "Start-up, exec until the main window is viewable, $starts starts each, alternating, in a directory of 100 files and 10 subdirectories" \
        hello mirufon-start
    mkdir -p "$dir"
    printf 'D%02d\n' $(seq 10) | (cd "$dir" && xargs mkdir)
    printf 'F%03d.DAT\n' $(seq 100) >"$scratch/start.names"
    "$helpers/makefiles" "$dir" "$scratch/start.names" 0
    # Unrecorded starts first: the font and shader caches, and the files in the page cache.
    for row in hello mirufon-start hello mirufon-start; do
        start_with "$row" "$dir"
    done
    for ((start = 1; start <= starts; start++)); do
        for row in $(xb_order "$start" hello mirufon-start); do
            start_with "$row" "$dir"
            xb_record startup "$row" "$start" "$XB_SECONDS"
        done
    done
    e2e_log "start-up: $starts starts of each done"
}

# --- The run -------------------------------------------------------------------------------

e2e_start_x
e2e_start_wm
for bench in $only; do
    case $bench in
    rename | move | fileops | fuse | startup) "bench_$bench" ;;
    *) e2e_fail "unknown benchmark $bench; known: rename move fileops fuse startup" ;;
    esac
done
xb_table | tee "$table"
printf '\ntable: %s\nraw figures: %s\n' "$table" "$raw"
