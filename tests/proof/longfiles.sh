#!/usr/bin/env bash
# Long files in the real program, on a private Xvfb with openbox, driven by real clicks and keys.
# "中止" is pressed while the second of three large files is copied: the run must end before the
# third, with the stop message, both in the file operations window's copy and in the rename
# run's move to another volume. Then one file is copied to and from a slow share (the FUSE
# passthrough, throttled) while paintgaps watches the progress window, which must paint at
# least every 100 ms.
#
#   tests/proof/longfiles.sh PROGRAM TOOLS FUSE   as root; TOOLS: where stopclick and paintgaps
#                                                 were built; FUSE: the passthrough fixture
#
# LONGFILES_TRIALS: the stop trials of each kind (default 4). Every trial and every copy is
# run and reported before the verdict.
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: needs root to mount its tmpfs and FUSE file systems"
    exit 77
fi
source "$here/../e2e/lib.sh"
source "$here/../e2e/pixels.sh"
e2e_init "${1:-}"
tools=$(realpath "${2:?usage: longfiles.sh PROGRAM TOOLS FUSE}")
fuse=${3:?usage: longfiles.sh PROGRAM TOOLS FUSE}
for tool in "$tools/stopclick" "$tools/paintgaps" "$fuse"; do
    [ -x "$tool" ] || e2e_fail "$tool is missing; build the proof tests"
done
command -v mountpoint >/dev/null || e2e_fail "mountpoint is missing; run scripts/setup.sh"

trials=${LONGFILES_TRIALS:-4}
big=$((256 << 20))         # each of the three files of a stop trial
slow_bytes=$((16 << 20))   # the file copied over the slow share
slow_rate=$((4 << 20))     # bytes a second through that share
max_gap_ms=100
began=$SECONDS

# --- Scratch file systems, removed on exit ------------------------------------------------

scratch=

lf_cleanup() {
    local rc=$?
    set +e
    xb_stop_app
    local m
    for m in "$scratch/share" "$scratch/from" "$scratch/to"; do
        [ -n "$scratch" ] && mountpoint -q "$m" && { umount "$m" || umount -l "$m"; }
    done
    [ -n "$scratch" ] && rm -rf "$scratch"
    (exit "$rc")
    e2e_cleanup
}
trap lf_cleanup EXIT

scratch=$(mktemp -d "${TMPDIR:-/tmp}/mirufon-longfiles.XXXXXX")
XB_ROOT=$scratch
mkdir "$scratch/from" "$scratch/to" "$scratch/share"
for m in from to; do
    mount -t tmpfs -o size=$((4 * big / 1048576 + 64))m,mode=0755 "mirufon-longfiles-$m" \
        "$scratch/$m" || e2e_fail "cannot mount a tmpfs on $scratch/$m"
done

# Directory $1 holds $2 files of $3 bytes, and nothing else.
lf_expect() {
    local count sizes
    count=$(find "$1" -mindepth 1 | wc -l)
    sizes=$(find "$1" -mindepth 1 -type f -size "${3}c" | wc -l)
    [ "$count" -eq "$2" ] && [ "$sizes" -eq "$2" ] && return
    e2e_fail "expected $2 files of $3 bytes in $1; found $count entries, $sizes of that size"
}

# --- "中止" during the second of three large files ------------------------------------------

declare -A LF_STOPPED=([copy]=0 [move]=0) LF_LATENCY=([copy]='' [move]='')

# Starts stopclick on the progress window $2, clicks where the pointer is (the button that
# starts the run) and waits: stopclick points at "中止" and clicks it 40 ms after the first file
# has arrived in $1, while the second is copied. Fails (returns 1) when the third file arrives
# all the same. Sets LF_DONE: the files that arrived, 2 (or 1 if the click came before the
# second file was begun).
lf_stop_run() {
    local out="$E2E_OUT/stopclick.out" pid rc=0 at total last shown later
    # Emptied first: the last trial's figures would pass for this one's "ready".
    : >"$out"
    "$tools/stopclick" "$1" 3 1 "$2" "${stop_button[@]}" INFOMATION --delay 40 --quiet 500 \
        --timeout 120 >"$out" &
    pid=$!
    E2E_PIDS+=("$pid")
    for _ in $(seq 600); do
        [ -s "$out" ] && break
        sleep 0.1
    done
    [ "$(head -n 1 "$out")" = ready ] || e2e_fail "stopclick did not start (see above)"
    xdotool click 1
    wait "$pid" || rc=$?
    e2e_forget "$pid"
    [ "$rc" -eq 0 ] || return 1
    read -r at total last shown later < <(sed -n 2p "$out")
    [ "$later" -eq 0 ] || e2e_fail "$later files arrived after the stop message was shown"
    LF_DONE=$total
    LF_SHOWN_MS=$(awk -v s="$shown" 'BEGIN { printf "%.0f", s * 1000 }')
}

lf_make_three() {
    local i
    for i in 1 2 3; do
        head -c "$big" /dev/zero >"$1/BIG$i.DAT"
    done
}

# A copy in the file operations window; stopped, the files done are there and the stop
# message was shown; late, all three were copied and the run ended with its completion message.
stop_copy() {
    local from="$scratch/from/copy-$1" to="$scratch/to/copy-$1"
    mkdir "$from" "$to"
    lf_make_three "$from"
    xb_open_copymode "$from"
    xb_destination "$to"
    xb_select_all
    xb_point "$XB_COPY" "${rccopy_button[@]}"
    if lf_stop_run "$to" 'ｺﾋﾟｰ中'; then
        xb_answer INFOMATION
        lf_expect "$to" "$LF_DONE" "$big"
        LF_STOPPED[copy]=$((LF_STOPPED[copy] + 1))
        LF_LATENCY[copy]+=" $LF_SHOWN_MS ($LF_DONE)"
    else
        xb_answer 'FILEのコピー'
        lf_expect "$to" 3 "$big"
        LF_LATENCY[copy]+=" late"
    fi
    lf_expect "$from" 3 "$big"
    xb_stop_app
    rm -rf "$from" "$to"
}

# The rename run's move to another volume; stopped, the files done were moved, the rest stay.
stop_move() {
    local from="$scratch/from/move-$1" to="$scratch/to/move-$1"
    mkdir "$from" "$to"
    lf_make_three "$from"
    xb_start_app "$from"
    xb_set_destination "$to"
    xb_fill_list N
    xb_point "$XB_WIN" "${go_button[@]}"
    if lf_stop_run "$to" 'ﾘﾈｰﾑ中'; then
        xb_answer INFOMATION
        lf_expect "$to" "$LF_DONE" "$big"
        lf_expect "$from" $((3 - LF_DONE)) "$big"
        LF_STOPPED[move]=$((LF_STOPPED[move] + 1))
        LF_LATENCY[move]+=" $LF_SHOWN_MS ($LF_DONE)"
    else
        xb_wait_idle
        lf_expect "$to" 3 "$big"
        lf_expect "$from" 0 "$big"
        LF_LATENCY[move]+=" late"
    fi
    xb_stop_app
    rm -rf "$from" "$to"
}

# --- One file over a slow share -------------------------------------------------------------

declare -A LF_GAPS
LF_GAPS_OVER=0

# Copies SLOW.DAT in the file operations window with the throttled share as the $1 (source or
# destination) while paintgaps watches the progress window; sets LF_GAPS[$1].
slow_copy() {
    local backing="$scratch/from/share-backing" from to out="$E2E_OUT/paintgaps-$1.out" pid
    mkdir -p "$backing/slow" "$scratch/to/slow"
    "$fuse" "$backing" "$scratch/share" --throttle "$slow_rate" ||
        e2e_fail "cannot mount the FUSE passthrough on $scratch/share"
    if [ "$1" = source ]; then
        from="$scratch/share/slow" to="$scratch/to/slow"
    else
        from="$scratch/from/slow-source" to="$scratch/share/slow"
        mkdir "$from"
    fi
    # Made in the backing directory, so that nothing of it is cached on the share's side.
    head -c "$slow_bytes" /dev/zero >"${from/#"$scratch/share"/$backing}/SLOW.DAT"
    xb_open_copymode "$from"
    xb_destination "$to"
    xb_select_all
    xb_point "$XB_COPY" "${rccopy_button[@]}"
    "$tools/paintgaps" 'ｺﾋﾟｰ中' "$to" SLOW.DAT --period 5 --timeout 120 >"$out" &
    pid=$!
    E2E_PIDS+=("$pid")
    for _ in $(seq 600); do
        [ -s "$out" ] && break
        sleep 0.1
    done
    [ "$(head -n 1 "$out")" = ready ] || e2e_fail "paintgaps did not start (see above)"
    xdotool click 1
    wait "$pid" || e2e_fail "paintgaps failed (see above)"
    e2e_forget "$pid"
    xb_answer 'FILEのコピー'
    lf_expect "$to" 1 "$slow_bytes"
    xb_stop_app
    local gap p99 count watched
    read -r gap p99 count watched < <(sed -n 2p "$out")
    LF_GAPS[$1]=$(awk -v g="$gap" -v p="$p99" -v w="$watched" \
        'BEGIN { printf "%.0f ms longest, %.0f ms 99th percentile, over %.1f s", g * 1000, p * 1000, w }')
    awk -v g="$gap" -v m="$max_gap_ms" 'BEGIN { exit !(g * 1000 > m) }' && LF_GAPS_OVER=$((LF_GAPS_OVER + 1))
    # The program may still be letting go of the share as it ends.
    local _
    for _ in $(seq 50); do
        umount "$scratch/share" 2>/dev/null && break
        sleep 0.1
    done
    if mountpoint -q "$scratch/share"; then umount -l "$scratch/share"; fi
    rm -rf "$backing" "$scratch/to/slow" "$scratch/from/slow-source"
}

# --- The run -------------------------------------------------------------------------------

e2e_start_x
e2e_start_wm
for ((trial = 1; trial <= trials; trial++)); do
    stop_copy "$trial"
    stop_move "$trial"
    e2e_log "stop trial $trial of $trials: done"
done
slow_copy destination
slow_copy source

{
    printf '\nmirufon with long files: %s cores, Linux %s, load average %s\n' \
        "$(nproc)" "$(uname -r)" "$(cut -d ' ' -f 1-3 /proc/loadavg)"
    printf '"中止" during the second of three files of %s MiB, tmpfs to tmpfs:\n' $((big >> 20))
    printf '  copy, file operations window: %s of %s stopped before the third; click to message ms (files done):%s\n' \
        "${LF_STOPPED[copy]}" "$trials" "${LF_LATENCY[copy]}"
    printf '  move, rename run:             %s of %s stopped before the third; click to message ms (files done):%s\n' \
        "${LF_STOPPED[move]}" "$trials" "${LF_LATENCY[move]}"
    printf 'Copy of %s MiB over a share throttled to %s MiB/s, progress window exposed every 5 ms:\n' \
        $((slow_bytes >> 20)) $((slow_rate >> 20))
    printf '  the share as destination: %s\n' "${LF_GAPS[destination]}"
    printf '  the share as source:      %s\n' "${LF_GAPS[source]}"
    printf 'longfiles.sh took %s s\n' "$((SECONDS - began))"
} | tee "$E2E_OUT/summary.txt"

if [ "${LF_STOPPED[copy]}" -ne "$trials" ] || [ "${LF_STOPPED[move]}" -ne "$trials" ]; then
    e2e_fail "a stop pressed during the second file was acted on only after the third"
fi
[ "$LF_GAPS_OVER" -eq 0 ] || e2e_fail "the progress window went more than $max_gap_ms ms without painting"
echo PASS
