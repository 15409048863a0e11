#!/usr/bin/env bash
# Each directory is read once for all the lists that show it: at start-up (the hidden file
# operations window reads nothing then), on opening the file operations window, on opening a
# directory there, after a copy and on the way back to the main window. The program runs under
# strace, which sees every reading to its end (a getdents64 call that returns 0).
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v strace >/dev/null || e2e_fail "strace is missing; run scripts/setup.sh"

caption='ﾐﾙﾌｫﾝ Ver1.2a'
copymode='ﾌｧｲﾙ操作(ｺﾋﾟｰ/移動)'
# strace shows a path with its bytes escaped beyond ASCII: the files lie in the test's own
# folder in /tmp, whose path is plain, whatever the checkout's.
src="$E2E_RUNTIME/files"
dest="$src/dest"
mkdir -p "$dest" "$src/other"
for n in A B C; do printf 'source %s' "$n" >"$src/$n.TXT"; done
trace="$E2E_OUT/getdents.log"

# Readings of directory $1 to their end so far.
readings() {
    grep -F -- "<$1>," "$trace" | grep -c ' = 0$' || true
}

# After step $1, directory $2 has been read $3 times in all, and no more a moment later.
expect_readings() {
    local step=$1 dir=$2 want=$3 got
    for _ in $(seq 50); do
        got=$(readings "$dir")
        [ "$got" -ge "$want" ] && break
        sleep 0.1
    done
    sleep 0.5
    got=$(readings "$dir")
    [ "$got" -eq "$want" ] || e2e_fail "$step: expected $dir read $want times in all; strace saw $got"
}

answer_message() {
    local box
    box=$(e2e_find_window "$1" 20)
    e2e_wait_mapped "$box"
    e2e_key "$box" Return
    e2e_wait_unmapped "$box"
}

e2e_start_x
e2e_start_wm
e2e_start_atspi
# The program as e2e_start_app starts it, under strace; only getdents64 stops it (seccomp).
# LeakSanitizer cannot work under a tracer: a sanitizer build checks everything else here.
(cd "$src" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" exec setpriv \
    --pdeathsig KILL -- strace -f --seccomp-bpf -qq -y -e trace=getdents64 -o "$trace" \
    -- "$E2E_PROGRAM") >>"$E2E_OUT/app.log" 2>&1 </dev/null &
E2E_PIDS+=("$!")
e2e_traced_app "$!"
main=$(e2e_find_window "$caption" 30)
e2e_wait_mapped "$main"
expect_readings "start-up" "$src" 1

e2e_click_control "$caption" 'push button' 'ファイル の コピー／移動'
copy=$(e2e_find_window "$copymode" 20)
e2e_wait_mapped "$copy"
expect_readings "opening the file operations window" "$src" 2

e2e_click_control "$copymode" 'list item' dest 先のディレクトリ
e2e_key "$copy" Return
e2e_expect_at "NDIRLABEL on dest" "$dest" name "$copymode" label 'labelled by ｺﾋﾟｰ/移動 先'
expect_readings "opening dest on the destination side" "$dest" 1

e2e_click_control "$copymode" 'list item' A.TXT 元のファイル
e2e_click_control "$copymode" 'push button' 'ファイル の コピー'
answer_message 'FILEのコピー'
e2e_expect_at "OFile after the copy, on the destination" 'A.TXT' items "$copymode" list 元のファイル
expect_readings "the copy's end" "$dest" 2
expect_readings "the copy's end" "$src" 2

e2e_click_control "$copymode" 'push button' 'メイン画面へ戻る'
e2e_wait_mapped "$main"
expect_readings "back in the main window" "$src" 3
# No list ever read the directory that none showed.
expect_readings "the whole session" "$src/other" 0
echo "PASS"
