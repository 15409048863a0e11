# Sourced after lib.sh and pixels.sh by the proofs that disturb a move from outside
# (pull.sh, race.sh): the two moves of the real program, started as a user starts them.
#   rename:   the rename run of the main window, its destination on another volume
#   copymode: "移動" in the file operations window
# shellcheck shell=bash

# $3 files in $1 of $4..$5 random bytes, named F0001.DAT...; their names in $2.old, the names
# they are to get in $2.new and the rows of the run in $2.pairs (old name, tab, new name). The
# rename run numbers its rows from 01 in list order; the file operations window keeps names.
mm_files() {
    local dir=$1 names=$2 count=$3 min=$4 max=$5 how=$6
    mkdir -p "$dir"
    printf 'F%04d.DAT\n' $(seq "$count") >"$names.old"
    if [ "$how" = rename ]; then
        printf 'N%02d.DAT\n' $(seq "$count") >"$names.new"
    else
        cp "$names.old" "$names.new"
    fi
    paste "$names.old" "$names.new" >"$names.pairs"
    "$tools/crashcheck" make "$dir" "$names.old" "$min" "$max" "$RANDOM$RANDOM" ||
        e2e_fail "cannot make the files in $dir"
}

# Starts the program in $2 and readies a move ($1: rename or copymode) of every file there to
# directory $3: the pointer rests on the button that starts it, for a tool to click.
mm_ready() {
    local how=$1 src=$2 dst=$3
    if [ "$how" = rename ]; then
        xb_start_app "$src"
        xb_set_destination "$dst"
        xb_fill_list N
        xb_point "$XB_WIN" "${go_button[@]}"
    else
        xb_open_copymode "$src"
        xb_destination "$dst"
        xb_select_all
        xb_point "$XB_COPY" "${rcido_button[@]}"
    fi
}

# Waits up to 120 s for the move ($1) to end, answers the warning it ends with, if any, and
# ends the program. Sets MM_ENDED: "warning", or "done".
mm_finish() {
    local how=$1 progress box
    if [ "$how" = rename ]; then progress='ﾘﾈｰﾑ中'; else progress='ファイルの移動中'; fi
    MM_ENDED=
    for _ in $(seq 1200); do
        e2e_alive "$E2E_APP_PID" || e2e_fail "the program ended during the move"
        box=$(xdotool search --all --onlyvisible --pid "$E2E_APP_PID" --name '^(警告|FILEの移動)$' \
            2>/dev/null | head -n 1 || true)
        if [ -n "$box" ]; then
            MM_ENDED=$(xdotool getwindowname "$box")
            [ "$MM_ENDED" = 警告 ] && MM_ENDED=warning || MM_ENDED=done
            e2e_key "$box" Return
            e2e_wait_unmapped "$box"
            break
        fi
        if [ -z "$(xdotool search --all --onlyvisible --pid "$E2E_APP_PID" --name "^$progress\$" \
            2>/dev/null || true)" ]; then
            MM_ENDED=done
            break
        fi
        sleep 0.1
    done
    [ -n "$MM_ENDED" ] || e2e_fail "expected the move to end within 120 s"
    xb_stop_app
}
