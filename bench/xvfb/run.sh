#!/usr/bin/env bash
# Benchmarks of the real program where a user runs it: on an X server (a private Xvfb with
# openbox), driven by real input, timed side by side with other tools doing the same work on
# identical fresh files in the same round. Prints medians, their ratios, and the range of the
# ratio over the rounds, per group.
#
#   bench/xvfb/run.sh [BUILD]     as root: it mounts a tmpfs and an ext4 loop image itself
#
# MIRUFON_BENCH_ROUNDS: rounds (default 5); MIRUFON_BENCH_STARTS: starts of each program in
# the start-up groups (default 60); MIRUFON_BENCH_KEYS: keystrokes a round in the keystroke
# group (default 10); MIRUFON_BENCH_ONLY: groups to run, by name or family (default all; see
# bench/README.md); MIRUFON_BENCH_ROWS: the rows to keep in each group besides its first, the
# one compared with (default all); MIRUFON_BENCH_CPUS: the cores of the X server, of the
# program and its peers, of the watchers, and of the rest (default the last four). The table
# and the raw figures are kept in BUILD/bench-results/; the program's output and any failure's
# screenshot in its run/. MIRUFON_BENCH_EARLIER: another build of the program (its directory or
# its executable), timed as a row of its own beside this one in the rename, move and start-up
# list groups.
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-build}")
source "$here/../../tests/e2e/lib.sh"
source "$here/../../tests/e2e/pixels.sh"
# shellcheck disable=SC2034 # read by e2e_init
E2E_OUT_ROOT="$build/bench-results"
e2e_init "$build/mirufon"
this_program=$E2E_PROGRAM
earlier=${MIRUFON_BENCH_EARLIER:-}
if [ -n "$earlier" ]; then
    [ -d "$earlier" ] && earlier=$earlier/mirufon
    [ -x "$earlier" ] || e2e_fail "MIRUFON_BENCH_EARLIER: $earlier is not an executable"
    earlier=$(realpath "$earlier")
fi

rounds=${MIRUFON_BENCH_ROUNDS:-5}
starts=${MIRUFON_BENCH_STARTS:-60}
keys=${MIRUFON_BENCH_KEYS:-10}
families='rename move fileops fuse startup keys'
only=${MIRUFON_BENCH_ONLY:-$families}
keep_rows=${MIRUFON_BENCH_ROWS:-}
files=10000
many=100000
helpers="$build/bench/xvfb"
python=/usr/bin/python3

[ "$(id -u)" -eq 0 ] || e2e_fail "run as root: the benchmarks mount a tmpfs and an ext4 image"
for tool in file-rename mmv mv cp sync mkfs.ext4 mountpoint convert taskset "$python"; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is missing; run scripts/setup.sh"
done
for helper in makefiles barerename benchwatch paintgaps maptime keypaint hello; do
    [ -x "$helpers/$helper" ] || e2e_fail "$helpers/$helper is missing; run scripts/setup.sh and build"
done

# --- Cores: the X server, the program and its peers, the watchers, and the rest apart --------

cores=$(nproc)
if [ -n "${MIRUFON_BENCH_CPUS:-}" ]; then
    read -r cpu_x cpu_app cpu_watch cpu_rest <<<"$MIRUFON_BENCH_CPUS"
elif [ "$cores" -ge 4 ]; then
    cpu_x=$((cores - 1)) cpu_app=$((cores - 2)) cpu_watch=$((cores - 3)) cpu_rest=$((cores - 4))
else
    e2e_fail "expected at least 4 cores to keep the X server, the program and the watchers apart; set MIRUFON_BENCH_CPUS"
fi
[ -n "${cpu_rest:-}" ] || e2e_fail "MIRUFON_BENCH_CPUS needs four cores: X server, program, watchers, rest"
# This shell and all it starts (the window manager, xdotool) run on the rest's core; the program
# gets its own through lib.sh, the X server's is set once it runs.
taskset -pc "$cpu_rest" $$ >/dev/null || e2e_fail "cannot pin the benchmark to core $cpu_rest"
# shellcheck disable=SC2034 # read by e2e_start_app
E2E_APP_CPU=$cpu_app
watch=(taskset -c "$cpu_watch")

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
mount -t tmpfs -o size=3g,nr_inodes=1000000,mode=0755 mirufon-bench "$scratch/tmpfs" ||
    e2e_fail "cannot mount a tmpfs"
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

# The names of $1 files F01.DAT... as $scratch/old-$1.names, and the names the rename run gives
# them as new-$1.names. The program numbers the rows from 01 in list order: the same names
# with N for F, so every tool ends with the same set of names, the last of them last.
xb_names() {
    [ -e "$scratch/old-$1.names" ] && return
    printf 'F%02d.DAT\n' $(seq "$1") >"$scratch/old-$1.names"
    printf 'N%02d.DAT\n' $(seq "$1") >"$scratch/new-$1.names"
}
# The names of file $1 as the program lists them (by code unit, case folded: for these names
# the C order), so that the last of them is the last one it reaches.
xb_listed() {
    local out="${1%.names}.listed"
    [ -e "$out" ] || LC_ALL=C sort "$1" >"$out"
    printf '%s\n' "$out"
}
xb_names "$files"
old="$scratch/old-$files.names"
new="$scratch/new-$files.names"
fuse_files=1000
xb_names "$fuse_files"
fuse_old="$scratch/old-$fuse_files.names"

# --- Results -------------------------------------------------------------------------------

stamp=$(date +%Y%m%d-%H%M%S)
raw="$build/bench-results/xvfb-$stamp.tsv"
table="$build/bench-results/xvfb-$stamp.txt"
printf 'group\trow\tround\tseconds\n' >"$raw"
XB_GROUPS=()
declare -A XB_GROUP_TITLE XB_GROUP_ROWS XB_GROUP_NOTE XB_LABEL

# True when group $1 of family $2 is to run (MIRUFON_BENCH_ONLY names either).
xb_wanted() {
    local word
    for word in $only; do
        [ "$word" = "$1" ] || [ "$word" = "$2" ] && return 0
    done
    return 1
}

# A table of rows, the first being the one the others are compared with; of the others only
# those of MIRUFON_BENCH_ROWS, when it names any. XB_ROWS: the rows kept.
xb_group() {
    local group=$1 title=$2 row
    shift 2
    XB_ROWS=("$1")
    for row in "${@:2}"; do
        [ -z "$keep_rows" ] || [[ " $keep_rows " == *" $row "* ]] && XB_ROWS+=("$row")
    done
    XB_GROUPS+=("$group")
    XB_GROUP_TITLE[$group]=$title
    XB_GROUP_ROWS[$group]="${XB_ROWS[*]}"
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

# Median, minimum and maximum of the seconds of group $1, row $2, in ms.
xb_stats() {
    awk -F'\t' -v g="$1" -v r="$2" '$1 == g && $2 == r { print $4 }' "$raw" | sort -g |
        awk '{ v[NR] = $1 } END {
            if (NR == 0) exit 1
            m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "%.6f %.6f %.6f\n", m * 1000, v[1] * 1000, v[NR] * 1000 }'
}

# The smallest and the largest ratio of row $2 to row $3 in one round of group $1.
xb_round_ratios() {
    awk -F'\t' -v g="$1" -v r="$2" -v b="$3" '
        $1 == g && $2 == r { row[$3] = $4 }
        $1 == g && $2 == b { base[$3] = $4 }
        END {
            n = 0
            for (k in row) if ((k in base) && base[k] > 0) {
                q = row[k] / base[k]
                if (n == 0 || q < lo) lo = q
                if (n == 0 || q > hi) hi = q
                n++
            }
            if (n) printf "%.2f-%.2f\n", lo, hi; else print "-" }' "$raw"
}

xb_table() {
    local group row rows base median min max base_median
    printf 'mirufon under Xvfb, %s UTC: %s rounds; %s cores (%s), Linux %s, commit %s\n' \
        "$(date -u '+%Y-%m-%d %H:%M')" "$rounds" "$cores" \
        "$(sed -n 's/^model name[^:]*: *//p' /proc/cpuinfo | head -n 1)" "$(uname -r)" \
        "$(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown)"
    printf 'cores: X server %s, program and peers %s, watchers %s, the rest %s; load average at the start %s\n' \
        "$cpu_x" "$cpu_app" "$cpu_watch" "$cpu_rest" "$load_at_start"
    for group in "${XB_GROUPS[@]}"; do
        printf '\n%s\n' "${XB_GROUP_TITLE[$group]}"
        if [ -n "${XB_GROUP_NOTE[$group]:-}" ]; then
            printf '  %s\n' "${XB_GROUP_NOTE[$group]}"
            continue
        fi
        read -r -a rows <<<"${XB_GROUP_ROWS[$group]}"
        base=${rows[0]}
        read -r base_median _ < <(xb_stats "$group" "$base") || continue
        printf '  %-46s %10s %10s %10s  %6s  %s\n' '' 'median ms' 'min ms' 'max ms' 'ratio' \
            "per round, to ${XB_LABEL[$base]%%,*}"
        for row in "${rows[@]}"; do
            read -r median min max < <(xb_stats "$group" "$row") || continue
            printf '  %-46s %10.2f %10.2f %10.2f  %6.2f  %s\n' "${XB_LABEL[$row]}" "$median" "$min" "$max" \
                "$(awk -v a="$median" -v b="$base_median" 'BEGIN { print a / b }')" \
                "$([ "$row" = "$base" ] || xb_round_ratios "$group" "$row" "$base")"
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
    XB_SECONDS=$("${watch[@]}" "$helpers/benchwatch" "$@" --timeout 300 --click) ||
        e2e_fail "the program's run did not finish (see above)"
    xb_wait_idle
}

xb_go() {
    xb_click_timed "$XB_WIN" "${go_button[@]}" "$@"
}

# Sets XB_SECONDS: a whole process "$@", on the program's core, from its start until it has
# exited and what benchwatch's arguments before "--" say has happened.
xb_time() {
    XB_SECONDS=$("${watch[@]}" "$helpers/benchwatch" --cpu "$cpu_app" "$@") ||
        e2e_fail "a timed command failed (see above)"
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

# --- Rename run: empty files renamed in their directory, or into another one ---------------

XB_LABEL[bare-at]='renameat2 loop on directory descriptors'
XB_LABEL[bare]='renameat2 loop on full paths'
XB_LABEL[mirufon]='mirufon, GO! click to last new name'
XB_LABEL[perl]='rename (Perl), whole process'
XB_LABEL[mmv]='mmv, whole process'
XB_LABEL[python]='Python os.rename loop, whole process'
XB_LABEL[mv]='mv, whole process'
XB_LABEL[earlier]='the earlier build, the same'

# Row $1 is the earlier build's: the program to start for the rows that start one.
xb_program_for() {
    E2E_PROGRAM=$this_program
    [[ $1 == earlier* ]] && E2E_PROGRAM=$earlier
    return 0
}

# Renames the files of $3 in directory $2 by row $1's tool, into directory $4 (if given) under
# the names of $5. Perl's rename reads the names from its input: 100,000 of them would not fit
# on a command line.
rename_with() {
    local names=$3 to=${4:-$2} newnames=$5 dir=$2
    case $1 in
    bare-at) xb_time --arrived "$to" "$newnames" -- "$helpers/barerename" --at "$dir" "$names" "$newnames" "$to" ;;
    bare) xb_time --arrived "$to" "$newnames" -- "$helpers/barerename" "$dir" "$names" "$newnames" "$to" ;;
    perl)
        xb_time --arrived "$to" "$newnames" -- \
            sh -c 'cd "$1" && exec file-rename "s{^F}{$2N}" <"$3"' sh "$dir" "${4:+$to/}" "$names"
        ;;
    mmv) xb_time --arrived "$to" "$newnames" -- sh -c 'cd "$1" && exec mmv "F*.DAT" "$2N#1.DAT"' sh "$dir" "${4:+$to/}" ;;
    python)
        xb_time --arrived "$to" "$newnames" -- "$python" -c '
import os, sys
os.chdir(sys.argv[1])
for name in os.listdir("."):
    os.rename(name, sys.argv[2] + "N" + name[1:])' "$dir" "${4:+$to/}"
        ;;
    mv) xb_time --arrived "$to" "$names" -- sh -c 'cd "$1" && exec mv -- * "$2"/' sh "$dir" "$to" ;;
    mirufon | earlier)
        xb_program_for "$1"
        xb_start_app "$dir"
        [ -n "${4:-}" ] && xb_set_destination "$to"
        xb_fill_list N
        xb_go --arrived "$to" "$newnames"
        xb_stop_app
        ;;
    esac
}

# Rounds of group $1: $3 files in file system $2 renamed in place, or with $4 = into into a
# directory beside theirs; each row's files made just before its step.
rename_group() {
    local group=$1 fs=$2 count=$3 into=${4:-} round row base from to names
    xb_names "$count"
    names="$scratch/old-$count.names"
    for ((round = 1; round <= rounds; round++)); do
        for row in $(xb_order "$round" ${XB_GROUP_ROWS[$group]}); do
            base="${FS_DIR[$fs]}/$group-$round/$row"
            from=$base/from to=$base/from
            [ -n "$into" ] && to=$base/to
            mkdir -p "$from" "$to"
            "$helpers/makefiles" "$from" "$names" 0
            sync
            rename_with "$row" "$from" "$names" "${into:+$to}" "$scratch/new-$count.names"
            if [ "$row" = mv ]; then
                xb_check "$to" "$names" 0
            else
                xb_check "$to" "$scratch/new-$count.names" 0
            fi
            [ -z "$into" ] || [ -z "$(find "$from" -mindepth 1 -print -quit)" ] ||
                e2e_fail "expected $from to be empty"
            xb_record "$group" "$row" "$round" "$XB_SECONDS"
            rm -rf "$base"
        done
        e2e_log "$group, round $round of $rounds: done"
    done
}

bench_rename() {
    local fs peers="bare mirufon${earlier:+ earlier} mmv perl python"
    for fs in tmpfs shm ext4; do
        xb_wanted "rename-$fs" rename || continue
        xb_group "rename-$fs" "Rename run of $files empty files in place, ${FS_TITLE[$fs]}" bare-at $peers
        rename_group "rename-$fs" "$fs" "$files"
    done
    if xb_wanted rename-100k rename; then
        xb_group rename-100k "Rename run of $many empty files in place, ${FS_TITLE[tmpfs]}" bare-at $peers
        rename_group rename-100k tmpfs "$many"
    fi
    if xb_wanted rename-into rename; then
        xb_group rename-into "Rename run of $files empty files into another directory of the volume, ${FS_TITLE[tmpfs]}" \
            bare-at bare mirufon ${earlier:+earlier} mv mmv perl python
        rename_group rename-into tmpfs "$files" into
    fi
}

# --- Keystrokes in Text2 until the rename list is painted again ----------------------------

XB_LABEL[keys-10]='10 rows'
XB_LABEL[keys-10k]="$files rows"
XB_LABEL[keys-100k]="$many rows"

# The program started on $1 files, all in the rename list; sets XB_SECONDS: the median time of
# $keys keystrokes in Text2, each from its press until List3 is drawn again.
keys_with() {
    local count=$1 dir="${FS_DIR[tmpfs]}/keys" strokes=() i
    xb_names "$count"
    mkdir -p "$dir"
    "$helpers/makefiles" "$dir" "$scratch/old-$count.names" 0
    xb_start_app "$dir"
    xb_fill_list N
    for ((i = 0; i < keys; i++)); do
        strokes+=("$([ $((i % 2)) -eq 0 ] && echo m || echo BackSpace)")
    done
    XB_SECONDS=$("${watch[@]}" "$helpers/keypaint" "$XB_WIN" "${list3[0]}" \
        $((list3[1] + E2E_TOP[$XB_WIN])) "${list3[2]}" "${list3[3]}" "${strokes[@]}" |
        sort -g | awk '{ v[NR] = $1 } END { if (NR) print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }')
    [ -n "$XB_SECONDS" ] || e2e_fail "keypaint timed no keystroke (see above)"
    xb_stop_app
    rm -rf "$dir"
}

bench_keys() {
    local round row
    xb_wanted keys keys || return 0
    xb_group keys "Keystroke in Text2 (the fixed part) until the rename list is painted again, median of $keys a round" \
        keys-10 keys-10k keys-100k
    for ((round = 1; round <= rounds; round++)); do
        for row in $(xb_order "$round" ${XB_GROUP_ROWS[keys]}); do
            case $row in
            keys-10) keys_with 10 ;;
            keys-10k) keys_with "$files" ;;
            keys-100k) keys_with "$many" ;;
            esac
            xb_record keys "$row" "$round" "$XB_SECONDS"
        done
        e2e_log "keys, round $round of $rounds: done"
    done
}

# --- Move: 10,000 files of 4 KiB from the ext4 image to the tmpfs ---------------------------

XB_LABEL[mvsync]='mv then sync -f, whole process'
XB_LABEL[mirufon-move]='mirufon, GO! click to moved, source empty'
XB_LABEL[earlier-move]='the earlier build, the same'

move_with() {
    local from=$2 to=$3 names=${4:-$old}
    case $1 in
    mv) xb_time --arrived "$to" "$names" -- sh -c 'cd "$1" && exec mv -- * "$2"/' sh "$from" "$to" ;;
    mvsync)
        xb_time --arrived "$to" "$names" -- \
            sh -c 'cd "$1" && mv -- * "$2"/ && exec sync -f "$2"' sh "$from" "$to"
        ;;
    mirufon-move | earlier-move)
        xb_program_for "$1"
        xb_start_app "$from"
        xb_set_destination "$to"
        xb_fill_list N
        # Its copies are written unnamed and linked into place whole: a new name arrives once.
        xb_go --arrived "$to" "$new" --emptied "$from" "$(xb_listed "$names")"
        xb_stop_app
        ;;
    esac
}

bench_move() {
    local round row from to names
    xb_wanted move move || return 0
    xb_group move "Move of $files files of 4 KiB, ext4 on a loop image to tmpfs mounted here" \
        mv mirufon-move ${earlier:+earlier-move} mvsync
    for ((round = 1; round <= rounds; round++)); do
        for row in $(xb_order "$round" ${XB_GROUP_ROWS[move]}); do
            from="${FS_DIR[ext4]}/move-$round/$row"
            to="${FS_DIR[tmpfs]}/move-$round/$row"
            mkdir -p "$from" "$to"
            "$helpers/makefiles" "$from" "$old" 4096
            sync
            move_with "$row" "$from" "$to"
            names=$old
            [[ $row == *-move ]] && names=$new
            xb_check "$to" "$names" 4096
            [ -z "$(find "$from" -mindepth 1 -print -quit)" ] || e2e_fail "expected $from to be empty"
            xb_record move "$row" "$round" "$XB_SECONDS"
            rm -rf "$from" "$to"
        done
        rm -rf "${FS_DIR[ext4]}/move-$round" "${FS_DIR[tmpfs]}/move-$round"
        e2e_log "move, round $round of $rounds: done"
    done
}

# --- File operations window: copy and move of 10,000 files, and one file of 1 GiB ----------

XB_LABEL[cp]='cp, whole process'
XB_LABEL[cpsync]='cp then sync -f, whole process'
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
    "${watch[@]}" "$helpers/paintgaps" 'ｺﾋﾟｰ中' "$to" BIG.DAT --period "$paint_period_ms" --timeout 120 \
        >"$out" &
    pid=$!
    E2E_PIDS+=("$pid")
    for _ in $(seq 100); do
        [ -s "$out" ] && break
        sleep 0.1
    done
    [ "$(head -n 1 "$out")" = ready ] || e2e_fail "paintgaps did not start (see above)"
    xb_fileops_run 'FILEのコピー' "${rccopy_button[@]}" --arrived "$to" "$big_names" --bytes "$big"
    wait "$pid" || e2e_fail "paintgaps failed (see above)"
    e2e_forget "$pid"
    read -r -a XB_GAPS < <(sed -n 2p "$out")
    [ "${#XB_GAPS[@]}" -eq 4 ] || e2e_fail "paintgaps printed no figures"
    xb_stop_app
}

# Row $1 copies or moves the files of $4, of $5 bytes each, from $2 to $3.
fileops_with() {
    local from=$2 to=$3 names=$4 bytes=$5
    case $1 in
    cp) xb_time --arrived "$to" "$names" -- sh -c 'cd "$1" && exec cp -- * "$2"/' sh "$from" "$to" ;;
    cpsync)
        xb_time --arrived "$to" "$names" -- \
            sh -c 'cd "$1" && cp -- * "$2"/ && exec sync -f "$2"' sh "$from" "$to"
        ;;
    mv | mvsync) move_with "$1" "$from" "$to" "$names" ;;
    fo-copy | fo-move)
        xb_open_copymode "$from"
        xb_destination "$to"
        xb_select_all
        names=$(xb_listed "$names")
        if [ "$1" = fo-copy ]; then
            xb_fileops_run 'FILEのコピー' "${rccopy_button[@]}" --arrived "$to" "$names" --bytes "$bytes"
        else
            xb_fileops_run 'FILEの移動' "${rcido_button[@]}" --arrived "$to" "$names" --bytes "$bytes" \
                --emptied "$from" "$names"
        fi
        xb_stop_app
        ;;
    esac
}

# One round of group $1: the files of $4 ($5 bytes each) made afresh for each row in file system
# $2 just before its step, each row from there to file system $3.
fileops_round() {
    local group=$1 from_fs=$2 to_fs=$3 names=$4 bytes=$5 round=$6 row from to
    for row in $(xb_order "$round" ${XB_GROUP_ROWS[$group]}); do
        from="${FS_DIR[$from_fs]}/$group-$round/$row"
        to="${FS_DIR[$to_fs]}/$group-$round/$row"
        mkdir -p "$from" "$to"
        "$helpers/makefiles" "$from" "$names" "$bytes"
        sync
        fileops_with "$row" "$from" "$to" "$names" "$bytes"
        xb_check "$to" "$names" "$bytes"
        case $row in
        fo-move | mv | mvsync)
            [ -z "$(find "$from" -mindepth 1 -print -quit)" ] || e2e_fail "expected $from to be empty"
            ;;
        *) xb_check "$from" "$names" "$bytes" ;;
        esac
        xb_record "$group" "$row" "$round" "$XB_SECONDS"
        rm -rf "$from" "$to"
    done
    rm -rf "${FS_DIR[$from_fs]}/$group-$round" "${FS_DIR[$to_fs]}/$group-$round"
}

# A round of the 1 GiB copy, with the run that watches its painting when that group runs too.
# The ext4 image holds one such file at a time, so each row's is made just before its step.
fileops_big_round() {
    local round=$1 row from to rows
    rows=${XB_GROUP_ROWS[fo-big]:-}
    xb_wanted fo-paint fileops && rows+=" paint"
    for row in $(xb_order "$round" $rows); do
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
            fileops_with "$row" "$from" "$to" "$big_names" "$big"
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
    for row in $(xb_order "$round" ${XB_GROUP_ROWS[fo-sparse]}); do
        from="${FS_DIR[ext4]}/sparse-$round/$row"
        to="${FS_DIR[tmpfs]}/sparse-$round/$row"
        mkdir -p "$from" "$to"
        head -c 4096 /dev/urandom >"$from/SPARSE.DAT"
        head -c 4096 /dev/urandom | dd of="$from/SPARSE.DAT" bs=4096 seek=$((sparse / 8192)) \
            conv=notrunc status=none
        truncate -s "$sparse" "$from/SPARSE.DAT"
        sync
        fileops_with "$row" "$from" "$to" "$sparse_names" "$sparse"
        xb_record fo-sparse "$row" "$round" "$XB_SECONDS"
        xb_check "$to" "$sparse_names" "$sparse"
        cmp -s "$from/SPARSE.DAT" "$to/SPARSE.DAT" || e2e_fail "$row: the sparse copy differs"
        rm -rf "$from" "$to"
    done
    rm -rf "${FS_DIR[ext4]}/sparse-$round" "${FS_DIR[tmpfs]}/sparse-$round"
}

bench_fileops() {
    local round there='ext4 on a loop image to tmpfs mounted here' group
    local back='tmpfs mounted here to ext4 on a loop image'
    local files4k="$files files of 4 KiB in the file operations window"
    local -A src=([fo-copy-out]=ext4 [fo-copy-back]=tmpfs [fo-move-out]=ext4 [fo-move-back]=tmpfs)
    local -A dst=([fo-copy-out]=tmpfs [fo-copy-back]=ext4 [fo-move-out]=tmpfs [fo-move-back]=ext4)
    local many_groups=() wanted=
    for group in fo-copy-out fo-copy-back fo-move-out fo-move-back fo-big fo-sparse fo-paint; do
        xb_wanted "$group" fileops && wanted=yes
    done
    [ -n "$wanted" ] || return 0
    echo BIG.DAT >"$big_names"
    echo SPARSE.DAT >"$sparse_names"
    xb_wanted fo-copy-out fileops && xb_group fo-copy-out "Copy of $files4k, $there" cpsync fo-copy cp
    xb_wanted fo-copy-back fileops && xb_group fo-copy-back "Copy of $files4k, $back" cpsync fo-copy cp
    xb_wanted fo-move-out fileops && xb_group fo-move-out "Move of $files4k, $there" mv fo-move mvsync
    xb_wanted fo-move-back fileops && xb_group fo-move-back "Move of $files4k, $back" mv fo-move mvsync
    for group in fo-copy-out fo-copy-back fo-move-out fo-move-back; do
        xb_wanted "$group" fileops && many_groups+=("$group")
    done
    xb_wanted fo-big fileops &&
        xb_group fo-big "Copy of one file of 1 GiB in the file operations window, $there" cpsync fo-copy cp
    xb_wanted fo-sparse fileops &&
        xb_group fo-sparse "Copy of one sparse file of 5 GiB holding 8 KiB in the file operations window, $there" \
            cpsync fo-copy cp
    xb_wanted fo-paint fileops &&
        xb_group fo-paint "Painting of its progress window in another such copy, a corner exposed every $paint_period_ms ms" \
            paint-span paint-max paint-p99
    for ((round = 1; round <= rounds; round++)); do
        for group in "${many_groups[@]}"; do
            fileops_round "$group" "${src[$group]}" "${dst[$group]}" "$old" 4096 "$round"
        done
        { xb_wanted fo-big fileops || xb_wanted fo-paint fileops; } && fileops_big_round "$round"
        xb_wanted fo-sparse fileops && fileops_sparse_round "$round"
        e2e_log "file operations, round $round of $rounds: done"
    done
}

# --- File operations window, move to FUSE: 1,000 files of 4 KiB, each flushed on its own ---

bench_fuse() {
    local round
    local title="Move of $fuse_files files of 4 KiB in the file operations window, tmpfs mounted here to a FUSE passthrough of the ext4 image"
    xb_wanted fo-move-fuse fuse || return 0
    if [ -n "$fuse_why" ]; then
        xb_note fo-move-fuse "$title" "$fuse_why"
        return
    fi
    xb_group fo-move-fuse "$title" cpsync fo-move mvsync
    for ((round = 1; round <= rounds; round++)); do
        fileops_round fo-move-fuse tmpfs fuse "$fuse_old" 4096 "$round"
        e2e_log "move to FUSE, round $round of $rounds: done"
    done
}

# --- Start-up: from exec until the main window is viewable, against a Qt hello world, and ---
# --- until its file list shows the directory's rows -----------------------------------------

XB_LABEL[hello]='Qt Widgets hello world'
XB_LABEL[mirufon-start]='mirufon, main window'
XB_LABEL[list-100]='100 files and 10 subdirectories'
XB_LABEL[list-100k]="$many files and 10 subdirectories"
XB_LABEL[earlier-100]='the earlier build, 100 files'
XB_LABEL[earlier-100k]="the earlier build, $many files"

# Starts row $1's program in directory $2 and sets XB_SECONDS; the program is ended after.
start_with() {
    local program=$build/mirufon painted=()
    [ "$1" = hello ] && program=$helpers/hello
    [[ "$1" == earlier-* ]] && program=$earlier
    [[ "$1" == list-* || "$1" == earlier-* ]] && painted=(--painted "${file1_area[0]}" $((file1_area[1] + XB_MENU)) \
        "${file1_area[2]}" "${file1_area[3]}")
    XB_SECONDS=$(cd "$2" && "${watch[@]}" "$helpers/maptime" --timeout 30 --cpu "$cpu_app" \
        "${painted[@]}" -- "$program" 2>>"$E2E_OUT/app.log") ||
        e2e_fail "$1 did not show its window (see above)"
    xb_wait_idle
}

# A directory $1 of $2 empty files F01.DAT... and 10 subdirectories.
start_dir() {
    mkdir -p "$1"
    printf 'D%02d\n' $(seq 10) | (cd "$1" && xargs mkdir)
    xb_names "$2"
    "$helpers/makefiles" "$1" "$scratch/old-$2.names" 0
}

# Rounds of $starts starts of group $1's rows in the directories of $2 (row=directory ...),
# after two unrecorded starts of each: the font and shader caches, the files in the page cache.
start_group() {
    local group=$1 start row
    local -A dirs
    for row in $2; do dirs[${row%%=*}]=${row#*=}; done
    for row in ${XB_GROUP_ROWS[$group]} ${XB_GROUP_ROWS[$group]}; do
        start_with "$row" "${dirs[$row]}"
    done
    for ((start = 1; start <= starts; start++)); do
        for row in $(xb_order "$start" ${XB_GROUP_ROWS[$group]}); do
            start_with "$row" "${dirs[$row]}"
            xb_record "$group" "$row" "$start" "$XB_SECONDS"
        done
    done
    e2e_log "$group: $starts starts of each done"
}

bench_startup() {
    local small="$scratch/tmpfs/start" large="$scratch/tmpfs/start-100k"
    start_dir "$small" 100
    if xb_wanted startup startup; then
        xb_group startup "Start-up, exec until the main window is viewable, $starts starts each, alternating, in a directory of 100 files and 10 subdirectories" \
            hello mirufon-start
        start_group startup "hello=$small mirufon-start=$small"
    fi
    if xb_wanted startup-list startup; then
        start_dir "$large" "$many"
        xb_group startup-list "Start-up, exec until the file list shows its rows, $starts starts each, alternating, tmpfs mounted here" \
            list-100 list-100k ${earlier:+earlier-100 earlier-100k}
        start_group startup-list "list-100=$small list-100k=$large earlier-100=$small earlier-100k=$large"
        rm -rf "$large"
    fi
    rm -rf "$small"
}

# --- The run -------------------------------------------------------------------------------

for word in $only; do
    case " $families rename-tmpfs rename-shm rename-ext4 rename-100k rename-into fo-copy-out fo-copy-back fo-move-out fo-move-back fo-big fo-sparse fo-paint fo-move-fuse startup-list " in
    *" $word "*) ;;
    *) e2e_fail "unknown benchmark $word; known: see bench/README.md" ;;
    esac
done
load_at_start=$(cut -d ' ' -f 1-3 /proc/loadavg)
e2e_start_x
taskset -a -pc "$cpu_x" "$E2E_XVFB_PID" >/dev/null || e2e_fail "cannot pin the X server to core $cpu_x"
e2e_start_wm
e2e_learn_places
for bench in rename keys move fileops fuse startup; do
    "bench_$bench"
done
xb_table | tee "$table"
printf '\ntable: %s\nraw figures: %s\n' "$table" "$raw"
