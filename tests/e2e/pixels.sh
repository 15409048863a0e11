# Sourced after lib.sh by the runs over thousands of files (bench/xvfb/run.sh,
# tests/proof/crash.sh): the program driven at the positions of its controls, learned from the
# accessibility tree in a start of its own (places.sh) the first time the program is started
# here, as AT-SPI would take minutes over lists that long. XB_ROOT: the directory from which
# xb_destination walks NDir, an ancestor of the source directories.
# shellcheck shell=bash disable=SC2034 # the captions are for the scripts that source this
source "$(dirname "${BASH_SOURCE[0]}")/places.sh"

XB_CAPTION=${E2E_PLACE_CAPTION[main]}
XB_COPYMODE_CAPTION=${E2E_PLACE_CAPTION[copymode]}
XB_WIN=
XB_COPY=
XB_ROOT=${XB_ROOT:-}

xb_cpu_ticks() {
    local pid
    for pid in "$E2E_APP_PID" "$E2E_XVFB_PID" "$E2E_WM_PID"; do
        [ -n "$pid" ] || continue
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
    e2e_learn_places
    e2e_start_app "$1"
    XB_WIN=$(e2e_find_window "$XB_CAPTION" 60)
    e2e_wait_mapped "$XB_WIN"
    e2e_note_client "$XB_WIN" 362
    xb_wait_idle
}

# Ends the program started last.
xb_stop_app() {
    [ -n "${E2E_APP_PID:-}" ] || return 0
    kill -TERM "$E2E_APP_PID" 2>/dev/null || true
    wait "$E2E_APP_PID" 2>/dev/null || true
    e2e_forget "$E2E_APP_PID"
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

# Starts the program in $1 and opens the file operations window, whose both sides show $1.
xb_open_copymode() {
    xb_start_app "$1"
    e2e_click_client "$XB_WIN" "${rfile_button[@]}"
    XB_COPY=$(e2e_find_window "$XB_COPYMODE_CAPTION" 20)
    e2e_wait_mapped "$XB_COPY"
    e2e_note_client "$XB_COPY" 331
    xb_wait_idle
}

# Opens directory $1 in NDir, a step at a time from the scratch directory, an ancestor of
# the source: each name is typed, which makes the list's entry of that name current, and
# opened with Return. Letters typed within 0.4 s of the last ones would add to that search.
xb_destination() {
    local parts part
    IFS=/ read -r -a parts <<<"${1#"$XB_ROOT"/}"
    e2e_click_client "$XB_COPY" "${ndir_list[@]}"
    for part in "$(basename "$XB_ROOT")" "${parts[@]}"; do
        sleep 0.5
        e2e_type "$XB_COPY" "$part"
        e2e_key "$XB_COPY" Return
        xb_wait_idle
    done
}

# Every row of OFile.
xb_select_all() {
    e2e_click_client "$XB_COPY" "${ofile_row0[@]}"
    e2e_key "$XB_COPY" ctrl+a
    xb_wait_idle
}

# Answers the message box that ends a run, titled $1.
xb_answer() {
    local box
    box=$(e2e_find_window "$1" 20)
    e2e_wait_mapped "$box"
    e2e_key "$box" Return
    e2e_wait_unmapped "$box"
    xb_wait_idle
}

# Puts the pointer at $2 $3 in window $1's client area (see e2e_note_client; a dialog without
# a menu bar needs none) and lets the program settle.
xb_point() {
    e2e_geometry "$1"
    e2e_pointer_to $((X + $2)) $((Y + ${E2E_TOP[$1]:-0} + $3))
    xb_wait_idle
}
