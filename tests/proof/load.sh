#!/usr/bin/env bash
# The real program under load, on a private Xvfb with openbox: a rename run and a copy in the
# file operations window, each of 100,000 small files on a tmpfs of its own, driven by real
# clicks and keys. In each full run, paintgaps watches the progress window and the working
# window behind it; in a second run of each, stopclick presses "中止" at a random moment and
# times how the run answers. The files are checked after every run; the figures (time, peak
# memory, paint gaps, stop latency) are only reported.
#
#   tests/proof/load.sh PROGRAM [TOOLS]   as root; TOOLS: where loadfiles, stopclick,
#                                         benchwatch and paintgaps were built
#
# The files are F000001.DAT... of 1 KiB; the rename run gives them the fixed part N with the
# width "01", N01.DAT ... N100000.DAT: numbers are never cut, so a base of at most 8 leaves
# room for the six digits of 100000 behind a fixed part of up to 2 characters.
#
# LOAD_FILES: files a run (default 100000); LOAD_ONLY: the steps to run (default all, see the
# end). Controls are reached at positions learned from the accessibility tree in a start of the
# program of its own (tests/e2e/places.sh), not through AT-SPI as they go: the bridge would
# shadow the 100,000 list rows and so be part of what is measured.
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: needs root to mount its tmpfs file systems"
    exit 77
fi
source "$here/../e2e/lib.sh"
source "$here/../e2e/places.sh"
e2e_init "${1:-}"
tools=$(realpath "${2:-$(dirname "$E2E_PROGRAM")/tests/proof/load-tools}")
for tool in loadfiles stopclick benchwatch paintgaps; do
    [ -x "$tools/$tool" ] || e2e_fail "$tools/$tool is missing; build the proof tests"
done
for tool in mountpoint convert; do
    command -v "$tool" >/dev/null || e2e_fail "$tool is missing; run scripts/setup.sh"
done

files=${LOAD_FILES:-100000}
bytes=1024
limit=300 # seconds a run may take before it counts as hung
caption='ﾐﾙﾌｫﾝ Ver1.2a'
copymode='ﾌｧｲﾙ操作(ｺﾋﾟｰ/移動)'
began=$SECONDS

# --- Scratch file systems, removed on exit ------------------------------------------------

scratch=

ld_cleanup() {
    local rc=$?
    set +e
    ld_stop_app
    local m
    for m in "$scratch/from" "$scratch/to"; do
        [ -n "$scratch" ] && mountpoint -q "$m" && { umount "$m" || umount -l "$m"; }
    done
    [ -n "$scratch" ] && rm -rf "$scratch"
    (exit "$rc")
    e2e_cleanup
}
trap ld_cleanup EXIT

scratch=$(mktemp -d "${TMPDIR:-/tmp}/mirufon-load.XXXXXX")
mkdir "$scratch/from" "$scratch/to"
# A 1 KiB file takes a page: two runs' files of one side and room to spare.
for m in from to; do
    mount -t tmpfs -o size=2g,nr_inodes=$((files * 3 + 1000)),mode=0755 "mirufon-load-$m" \
        "$scratch/$m" || e2e_fail "cannot mount a tmpfs on $scratch/$m"
done

# The names of files 1 to $1 (loadfiles make), and the names the rename run gives them.
ld_names() {
    [ -e "$scratch/old-$1.names" ] && return
    printf 'F%06d.DAT\n' $(seq "$1") >"$scratch/old-$1.names"
    printf 'N%02d.DAT\n' $(seq "$1") >"$scratch/new-$1.names"
}

# --- The program ---------------------------------------------------------------------------

paint_period_ms=5
LD_WIN=
LD_COPY=

ld_cpu_ticks() {
    local pid
    for pid in "$E2E_APP_PID" "$E2E_XVFB_PID" "$E2E_WM_PID"; do
        awk '{ printf "%s ", $14 + $15 }' "/proc/$pid/stat"
    done
}

# Waits until the program, the X server and the window manager have used no CPU time for
# 0.3 s, so the next input meets an idle program.
ld_wait_idle() {
    local last='' now steady=0
    for _ in $(seq 3000); do
        ld_alive
        now=$(ld_cpu_ticks)
        if [ "$now" = "$last" ]; then
            steady=$((steady + 1))
            [ "$steady" -ge 3 ] && return 0
        else
            steady=0
        fi
        last=$now
        sleep 0.1
    done
    e2e_fail "expected the program to become idle within 300 s"
}

# Fails when the program has ended on its own (a crash).
ld_alive() {
    e2e_alive "$E2E_APP_PID" && return 0
    local rc=0
    wait "$E2E_APP_PID" || rc=$?
    e2e_fail "the program $(e2e_describe_rc "$rc") during the load"
}

# A field of the program's /proc status in MiB, e.g. VmRSS, VmHWM.
ld_mib() {
    awk -v f="$1:" '$1 == f { printf "%.1f", $2 / 1024 }' "/proc/$E2E_APP_PID/status"
}

ld_start_app() {
    e2e_start_app "$1"
    LD_WIN=$(e2e_find_window "$caption" 60)
    e2e_wait_mapped "$LD_WIN" 60
    e2e_note_client "$LD_WIN" 362
    ld_wait_idle
    LD_RSS_START=$(ld_mib VmRSS)
}

# Notes the peak memory, then ends the program the way a user does, with its window's close.
ld_close_app() {
    ld_alive
    LD_PEAK=$(ld_mib VmHWM)
    e2e_key "$LD_WIN" alt+F4
    e2e_expect_exit 60
    e2e_forget "$E2E_APP_PID"
    E2E_APP_PID=
}

ld_stop_app() {
    [ -n "${E2E_APP_PID:-}" ] || return 0
    kill -TERM "$E2E_APP_PID" 2>/dev/null || true
    wait "$E2E_APP_PID" 2>/dev/null || true
    e2e_forget "$E2E_APP_PID"
    E2E_APP_PID=
}

# Answers the message box titled $1 with Return, once it is there; with $2, keeps a picture
# of it under that name.
ld_answer() {
    local box
    box=$(e2e_find_window "$1" 60)
    e2e_wait_mapped "$box"
    [ -z "${2:-}" ] || e2e_shot "$box" "$2" >/dev/null
    e2e_key "$box" Return
    e2e_wait_unmapped "$box"
}

# Fails unless no window called $1 is there.
ld_expect_gone() {
    local ids
    ids=$(xdotool search --all --pid "$E2E_APP_PID" --onlyvisible --name "^$1\$" 2>/dev/null || true)
    [ -z "$ids" ] || e2e_fail "expected the window \"$1\" to be gone after the run"
}

# The colours where List3's rows are: 1 when it is empty.
ld_list3_colours() {
    local shot top=${E2E_TOP[$LD_WIN]}
    shot=$(e2e_shot "$LD_WIN" list3.png)
    convert "$shot" -crop "${list3[2]}x${list3[3]}+${list3[0]}+$((list3[1] + top))" -format '%k' info:
}

ld_expect_list3_empty() {
    [ "$(ld_list3_colours)" -eq 1 ] ||
        e2e_fail "expected the rename list to be emptied after $1 (see $E2E_OUT/list3.png)"
}

# Every file of File1 into the rename list under the fixed part N. The fixed part goes in
# first, while the list is empty, as it would have been typed.
ld_fill_list() {
    e2e_click_client "$LD_WIN" "${fixed_part[@]}"
    e2e_key "$LD_WIN" ctrl+a
    e2e_type "$LD_WIN" N
    ld_wait_idle
    e2e_click_client "$LD_WIN" "${file_row0[@]}"
    e2e_key "$LD_WIN" ctrl+a
    ld_wait_idle
    e2e_click_client "$LD_WIN" "${add_button[@]}"
    ld_wait_idle
    [ "$(ld_list3_colours)" -gt 1 ] ||
        e2e_fail "expected rows in the rename list after \"＞\" (see $E2E_OUT/list3.png)"
}

# Opens the file operations window on the program's directory and the directory $1 (under
# the scratch directory, an ancestor of the source) in its NDir, a name at a time, each typed
# and opened with Return; then selects every row of OFile.
ld_open_copymode() {
    e2e_click_client "$LD_WIN" "${rfile_button[@]}"
    LD_COPY=$(e2e_find_window "$copymode" 60)
    e2e_wait_mapped "$LD_COPY" 60
    e2e_note_client "$LD_COPY" 331
    ld_wait_idle
    local parts part
    IFS=/ read -r -a parts <<<"${1#"$scratch"/}"
    e2e_click_client "$LD_COPY" "${ndir_list[@]}"
    for part in "$(basename "$scratch")" "${parts[@]}"; do
        sleep 0.5 # letters typed within 0.4 s of the last would add to that search
        e2e_type "$LD_COPY" "$part"
        e2e_key "$LD_COPY" Return
        ld_wait_idle
    done
    e2e_click_client "$LD_COPY" "${ofile_row0[@]}"
    e2e_key "$LD_COPY" ctrl+a
    ld_wait_idle
}

# The file operations window's close brings the main window back.
ld_back_to_main() {
    e2e_key "$LD_COPY" alt+F4
    e2e_wait_mapped "$LD_WIN"
    ld_wait_idle
}

# Puts the pointer on $2 $3 of window $1's client area and lets everything settle.
ld_aim() {
    e2e_geometry "$1"
    e2e_pointer_to $((X + $2)) $((Y + E2E_TOP[$1] + $3))
    ld_wait_idle
}

# Starts paintgaps on the window called $1 until a second after $3 has arrived in $2 (or the
# window has closed), so that the run's last steps count; output in $E2E_OUT/$4. Its
# exposures keep the program busy: nothing may wait for idleness until it is done.
ld_paintgaps() {
    local out="$E2E_OUT/$4"
    "$tools/paintgaps" "$1" "$2" "$3" --period "$paint_period_ms" --after 1000 \
        --timeout $((limit + 60)) >"$out" &
    LD_GAPS_PIDS+=("$!")
    E2E_PIDS+=("$!")
    for _ in $(seq 100); do
        [ -s "$out" ] && break
        sleep 0.1
    done
    [ "$(head -n 1 "$out")" = ready ] || e2e_fail "paintgaps on \"$1\" did not start (see above)"
}

# Waits for the paintgaps started; sets LD_GAPS_<n>: "max p99" in ms of the n-th.
ld_paintgaps_done() {
    local i=0 pid figures
    for pid in "${LD_GAPS_PIDS[@]}"; do
        wait "$pid" || e2e_fail "paintgaps failed (see above)"
        e2e_forget "$pid"
        read -r -a figures < <(sed -n 2p "$E2E_OUT/${LD_GAPS_OUT[i]}")
        [ "${#figures[@]}" -eq 4 ] || e2e_fail "paintgaps printed no figures"
        printf -v "LD_GAPS_$i" '%s' "$(ld_ms "${figures[0]}")/$(ld_ms "${figures[1]}")"
        i=$((i + 1))
    done
    LD_GAPS_PIDS=()
}

# Clicks where the pointer is and waits until every name of $2 has arrived in $1; sets
# LD_SECONDS.
ld_click_timed() {
    LD_SECONDS=$("$tools/benchwatch" --arrived "$1" "$2" --timeout "$limit" --click) ||
        e2e_fail "the run did not finish within $limit s (see above)"
}

# Starts stopclick: once the progress window $2 shows, the pointer goes to its "中止"; after a
# random number of arrivals in $1 (between a fifth and three fifths of the files) it clicks
# there. Output in $E2E_OUT/stopclick.out.
ld_stopclick() {
    local after=$((files / 5 + (RANDOM * 32768 + RANDOM) % (files * 2 / 5 + 1)))
    : >"$E2E_OUT/stopclick.out" # an earlier run's figures are no "ready"
    "$tools/stopclick" "$1" "$files" "$after" "$2" "${stop_button[@]}" INFOMATION \
        --timeout "$limit" >"$E2E_OUT/stopclick.out" &
    LD_STOP_PID=$!
    E2E_PIDS+=("$LD_STOP_PID")
    for _ in $(seq 100); do
        [ -s "$E2E_OUT/stopclick.out" ] && break
        sleep 0.1
    done
    [ "$(head -n 1 "$E2E_OUT/stopclick.out")" = ready ] || e2e_fail "stopclick did not start"
}

# Waits for stopclick; sets LD_STOP: "last file ms / message ms" after the click.
ld_stopclick_done() {
    wait "$LD_STOP_PID" || e2e_fail "the stop click did not stop the run (see above)"
    e2e_forget "$LD_STOP_PID"
    local at total last shown later
    read -r at total last shown later < <(sed -n 2p "$E2E_OUT/stopclick.out")
    [ "$later" -eq 0 ] || e2e_fail "$later files arrived after the stop message was shown"
    LD_STOP="$(ld_ms "$last")/$(ld_ms "$shown")"
    LD_STOP_AFTER=$((total - at))
    LD_STOP_TOTAL=$total
}

# --- Results -------------------------------------------------------------------------------

# Seconds $1 as whole milliseconds.
ld_ms() {
    awk -v s="$1" 'BEGIN { printf "%.0f", s * 1000 }'
}

LD_ROWS=()
LD_GAPS_PIDS=()
LD_GAPS_OUT=()

# One row of the summary: run, seconds or "-", stop figures or "-", stopped-at or "-".
ld_row() {
    local rate=-
    [ "$2" != - ] && rate=$(awk -v n="$files" -v s="$2" 'BEGIN { printf "%.0f", n / s }')
    LD_ROWS+=("$(printf '%-12s %7s %7s %8s %6s %6s %9s %9s %9s %s' "$1" "$files" \
        "$([ "$2" = - ] && echo - || printf '%.2f' "$2")" "$rate" "$LD_RSS_START" "$LD_PEAK" \
        "$3" "$4" "$5" "$6")")
    e2e_log "$1: done"
}

# --- Rename run: every file renamed in its directory --------------------------------------

rename_full() {
    local dir="$scratch/from/rename"
    mkdir "$dir"
    ld_names "$files"
    "$tools/loadfiles" make "$dir" "$files" "$bytes"
    ld_start_app "$dir"
    ld_fill_list
    ld_aim "$LD_WIN" "${go_button[@]}"
    LD_GAPS_OUT=(gaps-nowdoing.out gaps-main.out)
    ld_paintgaps 'ﾘﾈｰﾑ中' "$dir" "$(tail -n 1 "$scratch/new-$files.names")" "${LD_GAPS_OUT[0]}"
    ld_paintgaps "$caption" "$dir" "$(tail -n 1 "$scratch/new-$files.names")" "${LD_GAPS_OUT[1]}"
    ld_click_timed "$dir" "$scratch/new-$files.names"
    ld_paintgaps_done
    ld_wait_idle
    # A run that did every row ends without a message.
    ld_expect_gone 'ﾘﾈｰﾑ中'
    ld_expect_gone '警告'
    ld_expect_gone INFOMATION
    ld_expect_list3_empty 'the run'
    "$tools/loadfiles" renamed "$dir" "$files" "$bytes" >/dev/null || e2e_fail "the rename run left wrong files"
    ld_close_app
    ld_row rename "$LD_SECONDS" "$LD_GAPS_0" "$LD_GAPS_1" - -
    rm -rf "$dir"
}

rename_stop() {
    local dir="$scratch/from/rename-stop" finished
    mkdir "$dir"
    "$tools/loadfiles" make "$dir" "$files" "$bytes"
    ld_start_app "$dir"
    ld_fill_list
    ld_aim "$LD_WIN" "${go_button[@]}"
    ld_stopclick "$dir" 'ﾘﾈｰﾑ中'
    xdotool click 1
    ld_stopclick_done
    ld_answer INFOMATION stop-message-rename.png
    ld_wait_idle
    ld_expect_gone 'ﾘﾈｰﾑ中'
    ld_expect_list3_empty 'the stop'
    finished=$("$tools/loadfiles" renamed "$dir" "$files" "$bytes" --stopped) ||
        e2e_fail "the stopped rename run left wrong files"
    ld_close_app
    ld_stopped "$finished"
    ld_row rename+stop - - - "$LD_STOP" "$finished, $LD_STOP_AFTER after the click"
    rm -rf "$dir"
}

# The files a stopped run did are all that arrived: nothing moved on after its message.
ld_stopped() {
    [ "$1" -eq "$LD_STOP_TOTAL" ] ||
        e2e_fail "the run did $1 files, but $LD_STOP_TOTAL had arrived when its stop message was answered"
}

# --- Copy in the file operations window: every file to the other tmpfs --------------------

# $1: the files (default: all); $2: the row's name.
copy_full() {
    local files=${1:-$files} from="$scratch/from/copy" to="$scratch/to/copy"
    mkdir "$from" "$to"
    ld_names "$files"
    "$tools/loadfiles" make "$from" "$files" "$bytes"
    ld_start_app "$from"
    ld_open_copymode "$to"
    ld_aim "$LD_COPY" "${rccopy_button[@]}"
    LD_GAPS_OUT=(gaps-nowdoing.out gaps-copymode.out)
    ld_paintgaps 'ｺﾋﾟｰ中' "$to" "$(tail -n 1 "$scratch/old-$files.names")" "${LD_GAPS_OUT[0]}"
    ld_paintgaps "$copymode" "$to" "$(tail -n 1 "$scratch/old-$files.names")" "${LD_GAPS_OUT[1]}"
    ld_click_timed "$to" "$scratch/old-$files.names"
    ld_paintgaps_done
    ld_answer 'FILEのコピー'
    ld_wait_idle
    ld_expect_gone 'ｺﾋﾟｰ中'
    "$tools/loadfiles" copied "$from" "$to" "$files" "$bytes" >/dev/null || e2e_fail "the copy left wrong files"
    ld_back_to_main
    ld_close_app
    ld_row "${2:-copy}" "$LD_SECONDS" "$LD_GAPS_0" "$LD_GAPS_1" - -
    rm -rf "$from" "$to"
}

copy_stop() {
    local from="$scratch/from/copy-stop" to="$scratch/to/copy-stop" finished
    mkdir "$from" "$to"
    "$tools/loadfiles" make "$from" "$files" "$bytes"
    ld_start_app "$from"
    ld_open_copymode "$to"
    ld_aim "$LD_COPY" "${rccopy_button[@]}"
    ld_stopclick "$to" 'ｺﾋﾟｰ中'
    xdotool click 1
    ld_stopclick_done
    ld_answer INFOMATION stop-message-copy.png
    ld_wait_idle
    ld_expect_gone 'ｺﾋﾟｰ中'
    finished=$("$tools/loadfiles" copied "$from" "$to" "$files" "$bytes" --stopped) ||
        e2e_fail "the stopped copy left wrong files"
    ld_back_to_main
    ld_close_app
    ld_stopped "$finished"
    ld_row copy+stop - - - "$LD_STOP" "$finished, $LD_STOP_AFTER after the click"
    rm -rf "$from" "$to"
}

# The window's design counts OFile's entries with a 16-bit index of the last, which reaches
# 32,767: 32,768 files are the most one run can take there. This program's index is wider, so
# the copy above takes them all in one run; this one is the largest run of that design.
copy_16bit() {
    if [ "$files" -gt 32768 ]; then
        copy_full 32768 'copy, 32768'
    fi
}

# --- The run -------------------------------------------------------------------------------

e2e_start_x
e2e_start_wm
e2e_learn_places
for step in ${LOAD_ONLY:-rename_full rename_stop copy_full copy_stop copy_16bit}; do
    "$step"
done

{
    printf '\nmirufon under load: %s files of %s bytes a run, tmpfs; %s cores, Linux %s, load average %s\n' \
        "$files" "$bytes" "$(nproc)" "$(uname -r)" "$(cut -d ' ' -f 1-3 /proc/loadavg)"
    printf '%-12s %7s %7s %8s %6s %6s %9s %9s %9s %s\n' run files 'time s' 'files/s' \
        'RSS0' 'peak' 'NOWDOING' 'window' 'stop' 'files done when stopped'
    printf '%-12s %7s %7s %8s %6s %6s %9s %9s %9s\n' '' '' '' '' 'MiB' 'MiB' 'gap ms' 'gap ms' 'ms'
    printf '%s\n' "${LD_ROWS[@]}"
    printf '%s\n' 'time: click to the last file on disk. RSS0: resident at start; peak: VmHWM just before closing.' \
        'gap ms: longest / 99th percentile time without a paint, the window exposed every 5 ms,' \
        '        from just before the click until 1 s after the last file (or NOWDOING closed).' \
        'stop ms: from the click on 中止 to the last file that arrived / to the stop message shown.' \
        "window: the main window (rename) or the file operations window (copy), behind NOWDOING."
    printf 'load.sh took %s s\n' "$((SECONDS - began))"
} | tee "$E2E_OUT/summary.txt"
echo PASS
