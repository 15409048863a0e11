#!/usr/bin/env bash
# Crash safety of the real program: runs started as a user starts them on a private Xvfb and
# killed with SIGKILL part-way, at a share of the run drawn at random for each kill and read
# from the disk as the run goes. A program that ends by itself before the kill has crashed,
# and fails the proof. After each kill the program is started once in the run's directories,
# as a user would start it again: its listing tidies what the killed run left. Then every
# original content must still be under its old or its new name, no real name may hold bytes it
# was never to hold, no temporary may be left, and at most one group of moved originals may
# still be beside its copy.
#
# The same runs go also to the FUSE passthrough, which has no unnamed files, so that copies
# are killed while they stand under hidden names; and to storage whose power is cut with the
# kill: the passthrough that keeps only what was synced (fuse_powercut.h), and an ext4 image
# copied by reflink on an XFS of the proof's own at that moment, as the disk had received it,
# and mounted again (its journal replayed).
#
#   tests/proof/crash.sh PROGRAM      as root: it mounts a tmpfs and the loop images itself
#
# MIRUFON_CRASH_SEED replays a run, or some of its scenarios (its seed is printed first and
# last); MIRUFON_CRASH_KILLS: kills of each scenario (10, and fewer for the newer scenarios,
# which go over what the first ones prove on other file systems); MIRUFON_CRASH_ONLY:
# scenarios, of "rename-tmpfs rename-ext4 move copymode-copy copymode-move move-fuse
# copymode-fuse powercut-fuse powercut-ext4 powercut-copy-fuse powercut-copy-ext4" (all).
# FUSE_PASSTHROUGH: the passthrough of tests/support (the FUSE scenarios are skipped without
# it). What each kill left is described in the test's folder: per kill, the snapshot before,
# the rows, what killat saw and what crashcheck found; the table in summary.txt.
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/../e2e/pixels.sh"
e2e_init "$@"
tools=${PROOF_TOOLS:?the folder of killat and crashcheck}

if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: needs root to mount a tmpfs and an ext4 image"
    exit 77
fi
for tool in mkfs.ext4 mkfs.xfs mountpoint convert; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is missing; run scripts/setup.sh"
done
for helper in killat crashcheck; do
    [ -x "$tools/$helper" ] || e2e_fail "$tools/$helper is missing; build first"
done

seed=${MIRUFON_CRASH_SEED:-$(od -An -N2 -tu2 /dev/urandom | tr -d ' ')}
kills=
all_scenarios="rename-tmpfs rename-ext4 move copymode-copy copymode-move move-fuse copymode-fuse powercut-fuse powercut-ext4 powercut-copy-fuse powercut-copy-ext4"
only=${MIRUFON_CRASH_ONLY:-$all_scenarios}
fuse=${FUSE_PASSTHROUGH:-}
if [ -z "$fuse" ] || [ ! -x "$fuse" ] || [ ! -w /dev/fuse ]; then
    e2e_log "SKIP of the FUSE scenarios: no FUSE passthrough built, or no /dev/fuse"
    only=$(tr ' ' '\n' <<<"$only" | grep -v fuse | tr '\n' ' ')
fi
e2e_log "seed $seed (MIRUFON_CRASH_SEED=$seed replays it), ${MIRUFON_CRASH_KILLS:-10 or fewer} kills a scenario"

# --- Scratch file systems, removed on exit ---------------------------------------------------

scratch=
# FUSE mounts of the passthrough, by mount point: their daemons serve in the foreground.
declare -A FUSE_PIDS=()
crash_cleanup() {
    local rc=$?
    set +e
    xb_stop_app
    local m
    for m in "${!FUSE_PIDS[@]}"; do
        umount "$m" 2>/dev/null || umount -l "$m"
        wait "${FUSE_PIDS[$m]}"
    done
    for m in "$scratch/pcext4" "$scratch/xfs" "$scratch/ext4" "$scratch/tmpfs"; do
        [ -n "$scratch" ] && mountpoint -q "$m" && { umount "$m" || umount -l "$m"; }
    done
    [ -n "$scratch" ] && rm -rf "$scratch"
    (exit "$rc")
    e2e_cleanup
}
trap crash_cleanup EXIT

scratch=$(mktemp -d "${TMPDIR:-/tmp}/mirufon-crash.XXXXXX")
XB_ROOT=$scratch
mkdir "$scratch/tmpfs" "$scratch/ext4"
mount -t tmpfs -o size=3g,mode=0755 mirufon-crash "$scratch/tmpfs" || e2e_fail "cannot mount a tmpfs"
truncate -s 3G "$scratch/ext4.img"
mkfs.ext4 -q -F -N 200000 -E lazy_itable_init=0,lazy_journal_init=0 "$scratch/ext4.img" ||
    e2e_fail "cannot make the ext4 image"
mount -o loop "$scratch/ext4.img" "$scratch/ext4" || e2e_fail "cannot mount the ext4 image"
# The ext4 that loses its unsynced writes: its image on an XFS that can copy it by reflink.
mkdir "$scratch/xfs" "$scratch/pcext4"
truncate -s 2G "$scratch/xfs.img"
mkfs.xfs -q -m reflink=1 "$scratch/xfs.img" || e2e_fail "cannot make the XFS image"
mount -o loop "$scratch/xfs.img" "$scratch/xfs" || e2e_fail "cannot mount the XFS image"
truncate -s 1G "$scratch/xfs/ext4.img"
mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$scratch/xfs/ext4.img" ||
    e2e_fail "cannot make the ext4 image on the XFS"
mount -o loop "$scratch/xfs/ext4.img" "$scratch/pcext4" || e2e_fail "cannot mount the ext4 image on the XFS"

# The passthrough of backing $1 on $2, with the passthrough's options after them.
crash_fuse_mount() {
    local backing=$1 dir=$2 i
    shift 2
    mkdir -p "$backing" "$dir"
    "$fuse" "$backing" "$dir" "$@" -f >>"$E2E_OUT/fuse.log" 2>&1 &
    FUSE_PIDS[$dir]=$!
    for ((i = 0; i < 200; i++)); do
        mountpoint -q "$dir" && return 0
        sleep 0.05
    done
    e2e_fail "the FUSE passthrough did not mount $dir (see $E2E_OUT/fuse.log)"
}
# Ends the mount on $1 and waits for its daemon; a power-cut one has then put its backing
# directory back to what was durable.
crash_fuse_unmount() {
    umount "$1" 2>/dev/null || umount -l "$1"
    wait "${FUSE_PIDS[$1]}" || e2e_fail "the FUSE passthrough of $1 failed (see $E2E_OUT/fuse.log)"
    unset "FUSE_PIDS[$1]"
}

# --- One kill --------------------------------------------------------------------------------

declare -A S_KILLS S_LANDED S_LOST S_FOREIGN S_BOTHMAX S_BOTHSUM S_TEMPS S_WINDOW S_CRASHED
SCENARIOS=()
failed=0

# $3 files in $1, named by the format $6 and $4..$5 random bytes long; their names in $2.old,
# the new names (format $7) in $2.new and the rows of the run in $2.pairs: old name, tab, new
# name. The program numbers its rows from 01 in list order, which is the order of these names.
crash_files() {
    local dir=$1 names=$2 count=$3 min=$4 max=$5 old=$6 new=$7
    mkdir -p "$dir"
    # shellcheck disable=SC2059 # the formats of the names
    printf "$old\n" $(seq "$count") >"$names.old"
    # shellcheck disable=SC2059
    printf "$new\n" $(seq "$count") >"$names.new"
    paste "$names.old" "$names.new" >"$names.pairs"
    "$tools/crashcheck" make "$dir" "$names.old" "$min" "$max" "$RANDOM$RANDOM" ||
        e2e_fail "cannot make the files in $dir"
}

# A later start of the program in each directory $@: its listing tidies what a killed run
# left there. The lists are read before the main window is shown.
crash_tidy() {
    local dir
    for dir in "$@"; do
        e2e_start_app "$dir"
        e2e_find_window "$XB_CAPTION" 60 >/dev/null
        xb_stop_app
    done
}

# Clicks where the pointer is and kills the program when $3 of the names in $2 have arrived
# in directory $1 (with CRASH_ON=--deleted: have been deleted there), and a further random
# delay of up to 2 ms (CRASH_DELAY_US microseconds when set); cuts the power then with the command
# CRASH_CUT when set; starts the program again in the source $6 and the destination $7; then
# checks what is on disk (mode $5) against the snapshot $4, into files $9.*, and adds to the
# figures of scenario $8.
crash_kill() {
    local dir=$1 names=$2 at=$3 snap=$4 mode=$5 src=$6 dst=$7 scenario=$8 out=$9
    local said rc=0 figures
    local delay=$((RANDOM % 2001))
    # The kills after a finished run wait longer than RANDOM reaches.
    [ -z "${CRASH_DELAY_US:-}" ] || delay=$(((RANDOM * 32768 + RANDOM) % (CRASH_DELAY_US + 1)))
    said=$("$tools/killat" --pid "$E2E_APP_PID" --dir "$dir" --names "$names" --at "$at" \
        ${CRASH_ON:+"$CRASH_ON"} --delay-us "$delay" --timeout 300) || rc=$?
    wait "$E2E_APP_PID" 2>/dev/null || true
    e2e_forget "$E2E_APP_PID"
    E2E_APP_PID=
    [ "$rc" -eq 0 ] || [ "$rc" -eq 3 ] || e2e_fail "killat failed: $said"
    printf '%s\n' "$said" >"$out.kill"
    local crashed=0
    if [ "$rc" -eq 3 ]; then
        crashed=1
        failed=1
        printf 'FAIL: %s: the program ended by itself before the kill: %s\n' "$scenario" "$said" >&2
        tail -n 20 "$E2E_OUT/app.log" >&2
    fi
    [ -z "${CRASH_CUT:-}" ] || "$CRASH_CUT"
    crash_tidy "$src"
    [ "$dst" = "$src" ] || crash_tidy "$dst"
    rc=0
    figures=$("$tools/crashcheck" check "$snap" "$out.pairs" "$mode" "$src" "$dst" \
        2>"$out.problems") || rc=$?
    [ "$rc" -le 1 ] || e2e_fail "crashcheck could not check $out: $(cat "$out.problems")"
    printf '%s\n' "$figures" >"$out.check"
    local total arrived sources_gone lost foreign both window aside temporaries unexpected
    eval "$figures" # total=... arrived=... as crashcheck prints them
    local landed=0
    if [ "$arrived" -gt 0 ] || [ "$sources_gone" -gt 0 ]; then
        if [ "$mode" = copy ]; then
            [ "$arrived" -lt "$total" ] && landed=1
        elif [ "$arrived" -lt "$total" ] || [ "$sources_gone" -lt "$total" ]; then
            landed=1
        fi
    fi
    S_KILLS[$scenario]=$((S_KILLS[$scenario] + 1))
    S_LANDED[$scenario]=$((S_LANDED[$scenario] + landed))
    S_LOST[$scenario]=$((S_LOST[$scenario] + lost))
    S_FOREIGN[$scenario]=$((S_FOREIGN[$scenario] + foreign + unexpected))
    S_TEMPS[$scenario]=$((S_TEMPS[$scenario] + temporaries))
    S_WINDOW[$scenario]=$((S_WINDOW[$scenario] + window))
    S_CRASHED[$scenario]=$((S_CRASHED[$scenario] + crashed))
    S_BOTHSUM[$scenario]=$((S_BOTHSUM[$scenario] + both))
    [ "$both" -gt "${S_BOTHMAX[$scenario]}" ] && S_BOTHMAX[$scenario]=$both
    e2e_log "$scenario: at $at ${CRASH_ON:-arrived} + $delay us: $said; $figures; landed mid-run: $landed"
    if [ "$rc" -ne 0 ]; then
        failed=1
        printf 'FAIL: %s: what the kill left is wrong:\n' "$scenario" >&2
        cat "$out.problems" >&2
    fi
}

# Each scenario draws from a sequence of its own, so that the seed replays it also alone. $2:
# its kills unless MIRUFON_CRASH_KILLS says (10).
crash_scenario() {
    kills=${MIRUFON_CRASH_KILLS:-${2:-10}}
    local salt
    salt=$(cksum <<<"$1")
    RANDOM=$((seed + ${salt%% *}))
    SCENARIOS+=("$1")
    S_KILLS[$1]=0 S_LANDED[$1]=0 S_LOST[$1]=0 S_FOREIGN[$1]=0 S_BOTHMAX[$1]=0 S_BOTHSUM[$1]=0
    S_TEMPS[$1]=0 S_WINDOW[$1]=0 S_CRASHED[$1]=0
}

# Sets CRASH_AT: a share of 10 to 90 % of $1 files. (Not in a subshell: that would draw
# from a sequence of its own, and the seed would no longer replay the run.)
crash_point() {
    local share=$((10 + RANDOM % 81))
    CRASH_AT=$(($1 * share / 100))
}

# --- a. The rename run of 30,000 files within one directory ---------------------------------

rename_files=30000
crash_rename() {
    local fs=$1 scenario="rename-$1" k
    crash_scenario "$scenario"
    for ((k = 1; k <= kills; k++)); do
        local dir="$scratch/$fs/rename-$k" out="$E2E_OUT/$scenario-$k"
        crash_files "$dir" "$out" "$rename_files" 16 64 'F%05d.DAT' 'N%02d.DAT'
        "$tools/crashcheck" snap "$out.before" "$dir"
        xb_start_app "$dir"
        xb_fill_list N
        xb_point "$XB_WIN" "${go_button[@]}"
        crash_point "$rename_files"
        crash_kill "$dir" "$out.new" "$CRASH_AT" "$out.before" rename \
            "$dir" "$dir" "$scenario" "$out"
        rm -rf "$dir"
    done
}

# --- b. A move to another volume: copies, then the originals deleted a group at a time ------

move_files=3000
# Kill $2 of scenario $1: a move of $5 files from $3 to $4 in a rename run. By $6: "arrived"
# follows the copies' arrivals, "deleted" the deletions of the originals (which may come a group
# at a time), "done" kills after the last deletion, up to 1.5 s later, as a power cut after the
# run would.
crash_move_once() {
    local scenario=$1 k=$2 src=$3 dst=$4 files=$5 follow=$6 out="$E2E_OUT/$1-$2"
    mkdir -p "$dst"
    sync -f "$dst" # on disk before the run, as the user's folders are
    crash_files "$src" "$out" "$files" 1024 65536 'F%04d.DAT' 'N%02d.DAT'
    "$tools/crashcheck" snap "$out.before" "$src" "$dst"
    xb_start_app "$src"
    xb_set_destination "$dst"
    xb_fill_list N
    xb_point "$XB_WIN" "${go_button[@]}"
    e2e_log "$scenario $k: $src to $dst, killed as $follow ${pcfuse_names[*]}"
    crash_point "$files"
    case $follow in
    arrived)
        crash_kill "$dst" "$out.new" "$CRASH_AT" "$out.before" move "$src" "$dst" "$scenario" "$out"
        ;;
    deleted | done)
        CRASH_ON=--deleted
        [ "$follow" = deleted ] || CRASH_AT=$files CRASH_DELAY_US=1500000
        crash_kill "$src" "$out.old" "$CRASH_AT" "$out.before" move "$src" "$dst" "$scenario" "$out"
        CRASH_ON= CRASH_DELAY_US=
        ;;
    esac
}

crash_move() {
    local scenario=move k from to follow
    crash_scenario "$scenario"
    for ((k = 1; k <= kills; k++)); do
        # Each way in turn: to the tmpfs, and to the ext4 image, whose syncs take time.
        if ((k % 2)); then from=ext4 to=tmpfs follow=arrived; else from=tmpfs to=ext4 follow=deleted; fi
        crash_move_once "$scenario" "$k" "$scratch/$from/move-$k" "$scratch/$to/move-$k" \
            "$move_files" "$follow"
        rm -rf "$scratch/$from/move-$k" "$scratch/$to/move-$k"
    done
}

# To the FUSE passthrough, where the copies stand under hidden names until they are complete.
fuse_move_files=1000
crash_move_fuse() {
    local scenario=move-fuse k follow
    crash_scenario "$scenario" 4
    crash_fuse_mount "$scratch/tmpfs/fuse-backing" "$scratch/fuse"
    for ((k = 1; k <= kills; k++)); do
        if ((k % 2)); then follow=arrived; else follow=deleted; fi
        crash_move_once "$scenario" "$k" "$scratch/tmpfs/mf-$k" "$scratch/fuse/mf-$k" \
            "$fuse_move_files" "$follow"
        rm -rf "$scratch/tmpfs/mf-$k" "$scratch/fuse/mf-$k"
    done
    crash_fuse_unmount "$scratch/fuse"
}

# --- Power cuts: the kill of the program is also the end of what the storage had not synced ----

powercut_files=500
pcfuse=$scratch/pcfuse pcfuse_backing=$scratch/tmpfs/pcfuse-backing pcfuse_state=$scratch/tmpfs/pcfuse-state
pcfuse_names=() # or --names-at-once: names are durable as network file servers commit them
crash_pcfuse_mount() {
    rm -rf "$pcfuse_state"
    mkdir -p "$pcfuse_state"
    crash_fuse_mount "$pcfuse_backing" "$pcfuse" --power-cut "$pcfuse_state" "${pcfuse_names[@]}"
}
# The cut, then the same storage mounted again.
crash_cut_fuse() {
    crash_fuse_unmount "$pcfuse"
    crash_pcfuse_mount
}

crash_powercut_fuse() {
    local scenario=powercut-fuse k follow
    crash_scenario "$scenario" 8
    CRASH_CUT=crash_cut_fuse
    for ((k = 1; k <= kills; k++)); do
        if ((k % 2)); then follow=deleted; else follow=done; fi
        # Names durable by a sync of their directory in two kills, at once in the next two.
        pcfuse_names=()
        (((k - 1) % 4 < 2)) || pcfuse_names=(--names-at-once)
        mkdir -p "$pcfuse_backing/pc-$k" # there before the mount: on the storage already
        crash_pcfuse_mount
        crash_move_once "$scenario" "$k" "$scratch/tmpfs/pcf-$k" "$pcfuse/pc-$k" \
            "$powercut_files" "$follow"
        crash_fuse_unmount "$pcfuse"
        rm -rf "$scratch/tmpfs/pcf-$k" "${pcfuse_backing:?}/pc-$k"
    done
    CRASH_CUT=
}

# What the loop device had received when the reflink copy of its image is made is what the
# disk would hold after the cut; the copy is mounted in its place and its journal replayed.
crash_cut_ext4() {
    cp --reflink=always "$scratch/xfs/ext4.img" "$scratch/xfs/cut.img" ||
        e2e_fail "cannot copy the ext4 image by reflink"
    umount "$scratch/pcext4"
    mv -f "$scratch/xfs/cut.img" "$scratch/xfs/ext4.img"
    mount -o loop "$scratch/xfs/ext4.img" "$scratch/pcext4" ||
        e2e_fail "the ext4 image after the cut does not mount"
}

crash_powercut_ext4() {
    local scenario=powercut-ext4 k follow
    crash_scenario "$scenario" 6
    CRASH_CUT=crash_cut_ext4
    for ((k = 1; k <= kills; k++)); do
        if ((k % 2)); then follow=deleted; else follow=done; fi
        crash_move_once "$scenario" "$k" "$scratch/tmpfs/pce-$k" "$scratch/pcext4/pc-$k" \
            "$powercut_files" "$follow"
        rm -rf "$scratch/tmpfs/pce-$k" "$scratch/pcext4/pc-$k"
    done
    CRASH_CUT=
}

# --- c. Copy and move in the file operations window over files of the same names ------------

copymode_files=2000
# $1: copy or move; $2: the scenario; from $3 to $4 in the odd kills, from $5 to $6 in the
# even ones, which follow the deletions of the files replaced unless $7 is "arrived"; $8: the
# kills (10).
crash_copymode() {
    local what=$1 scenario=$2 k from to
    crash_scenario "$scenario" "${8:-10}"
    for ((k = 1; k <= kills; k++)); do
        if ((k % 2)); then from=$3 to=$4; else from=$5 to=$6; fi
        local src="$scratch/$from/cm-$what-$k" dst="$scratch/$to/cm-$what-$k"
        local out="$E2E_OUT/$scenario-$k"
        crash_files "$src" "$out" "$copymode_files" 1024 65536 'C%04d.DAT' 'C%04d.DAT'
        # Every third name is in the destination already, the first one too so that the
        # question comes before anything is copied; and files the run must not touch.
        mkdir -p "$dst"
        awk 'NR % 3 == 1' "$out.old" >"$out.clash"
        printf 'X%03d.DAT\n' $(seq 10) >>"$out.clash"
        "$tools/crashcheck" make "$dst" "$out.clash" 1 65536 "$RANDOM$RANDOM" ||
            e2e_fail "cannot make the files in $dst"
        # Where the power is cut, the files the run starts from are on the storage already.
        [ -z "${CRASH_CUT:-}" ] || sync "$dst"/* "$dst" "$(dirname "$dst")"
        "$tools/crashcheck" snap "$out.before" "$src" "$dst"
        xb_open_copymode "$src"
        xb_destination "$dst"
        xb_select_all
        if [ "$what" = copy ]; then
            e2e_click_client "$XB_COPY" "${rccopy_button[@]}"
        else
            e2e_click_client "$XB_COPY" "${rcido_button[@]}"
        fi
        local question
        question=$(e2e_find_window DOUMEI 20)
        e2e_wait_mapped "$question"
        xb_point "$question" "${doumei_all[@]}"
        e2e_log "$scenario $k: $from to $to, answered すべて上書き"
        # Every other kill follows the deletions of the files to be replaced rather than the
        # arrivals, to land between a deletion and the link of the finished copy.
        local names=$out.new
        if ((k % 2)) || [ "${7:-}" = arrived ]; then
            crash_point "$copymode_files"
        else
            names=$out.replaced
            grep -v '^X' "$out.clash" >"$names"
            crash_point "$(wc -l <"$names")"
            CRASH_ON=--deleted
        fi
        crash_kill "$dst" "$names" "$CRASH_AT" "$out.before" "$what" "$src" "$dst" "$scenario" "$out"
        CRASH_ON=
        rm -rf "$src" "$dst"
        [ -z "${CRASH_CUT:-}" ] || sync "$(dirname "$dst")"
    done
}

# --- The run ---------------------------------------------------------------------------------

# The check must see what it is there to see: a move left with one file lost, one cut short,
# one in both places, one in both places with its original taken aside, and a temporary.
crash_selfcheck() {
    local dir="$scratch/tmpfs/selfcheck" out="$E2E_OUT/selfcheck" figures
    mkdir -p "$dir/dst"
    crash_files "$dir/src" "$out" 5 10 20 'A%d.DAT' 'B%d.DAT'
    "$tools/crashcheck" snap "$out.before" "$dir/src" "$dir/dst"
    mv "$dir/src/A1.DAT" "$dir/dst/B1.DAT"
    cp "$dir/src/A2.DAT" "$dir/dst/B2.DAT"
    rm "$dir/src/A3.DAT"
    head -c 3 "$dir/src/A4.DAT" >"$dir/dst/B4.DAT"
    cp "$dir/src/A5.DAT" "$dir/dst/B5.DAT"
    mkdir "$dir/src/.~mirufon-old-AbC123"
    mv "$dir/src/A5.DAT" "$dir/src/.~mirufon-old-AbC123/"
    : >"$dir/dst/.~mirufon-AbC123"
    figures=$("$tools/crashcheck" check "$out.before" "$out.pairs" move "$dir/src" "$dir/dst" \
        2>"$out.problems") && e2e_fail "crashcheck passed a move that lost a file: $figures"
    [ "$figures" = 'total=5 arrived=3 sources_gone=2 lost=1 foreign=1 both=2 window=0 aside=1 temporaries=1 unexpected=0' ] ||
        e2e_fail "crashcheck misjudged a rigged move: $figures"
    rm -rf "$dir"
}

# The power cut of the passthrough must lose what was not synced, and only that.
crash_selfcheck_powercut() {
    [[ " $only " == *" powercut-"* ]] || return 0
    mkdir -p "$pcfuse_backing/selfcheck"
    crash_pcfuse_mount
    local dir=$pcfuse/selfcheck
    printf kept >"$dir/synced"
    printf lost >"$dir/unsynced"
    sync "$dir/synced" "$dir"
    printf lost >"$dir/named"
    mkdir "$dir/sub"
    crash_fuse_unmount "$pcfuse"
    local left
    left=$(cd "$pcfuse_backing/selfcheck" && for f in *; do printf '%s=%s ' "$f" "$(cat "$f" 2>/dev/null || echo dir)"; done)
    [ "$left" = 'synced=kept unsynced= ' ] ||
        e2e_fail "the power cut of the passthrough left \"$left\", not \"synced=kept unsynced= \""
    rm -rf "${pcfuse_backing:?}/selfcheck"
}

started=$(date +%s)
crash_selfcheck
crash_selfcheck_powercut
e2e_start_x
e2e_start_wm
for scenario in $only; do
    case $scenario in
    rename-tmpfs) crash_rename tmpfs ;;
    rename-ext4) crash_rename ext4 ;;
    move) crash_move ;;
    copymode-copy) crash_copymode copy "$scenario" tmpfs ext4 ext4 tmpfs ;;
    copymode-move) crash_copymode move "$scenario" tmpfs ext4 ext4 tmpfs ;;
    move-fuse) crash_move_fuse ;;
    # Replacing on the passthrough is a rename over the name: no deletion to follow.
    copymode-fuse) crash_fuse_mount "$scratch/tmpfs/fuse-backing" "$scratch/fuse"
        crash_copymode copy "$scenario" tmpfs fuse ext4 fuse arrived 4
        crash_fuse_unmount "$scratch/fuse" ;;
    powercut-fuse) crash_powercut_fuse ;;
    powercut-copy-fuse) crash_pcfuse_mount
        CRASH_CUT=crash_cut_fuse
        crash_copymode copy "$scenario" tmpfs pcfuse ext4 pcfuse arrived 4
        CRASH_CUT=
        crash_fuse_unmount "$pcfuse" ;;
    powercut-copy-ext4) CRASH_CUT=crash_cut_ext4
        crash_copymode copy "$scenario" tmpfs pcext4 ext4 pcext4 arrived 4
        CRASH_CUT= ;;
    powercut-ext4) crash_powercut_ext4 ;;
    *) e2e_fail "unknown scenario $scenario; known: $all_scenarios" ;;
    esac
done

{
    printf 'Crash safety, seed %s, %s s, commit %s\n' "$seed" "$(($(date +%s) - started))" \
        "$(git -C "$(dirname "$0")" rev-parse --short HEAD 2>/dev/null || echo unknown)"
    printf '%-18s %5s %7s %7s %5s %8s %9s %5s %6s %8s\n' scenario kills crashed mid-run lost \
        'both max' 'both sum' temps window 'foreign'
    for s in "${SCENARIOS[@]}"; do
        printf '%-18s %5s %7s %7s %5s %8s %9s %5s %6s %8s\n' "$s" "${S_KILLS[$s]}" \
            "${S_CRASHED[$s]}" "${S_LANDED[$s]}" "${S_LOST[$s]}" "${S_BOTHMAX[$s]}" \
            "${S_BOTHSUM[$s]}" "${S_TEMPS[$s]}" "${S_WINDOW[$s]}" "${S_FOREIGN[$s]}"
    done
} | tee "$E2E_OUT/summary.txt"
[ "$failed" -eq 0 ] || e2e_fail "a run crashed, or a kill left lost, foreign or temporary files (see above; seed $seed)"
echo PASS
