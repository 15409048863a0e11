#!/usr/bin/env bash
# shellcheck disable=SC2016 # the names hold shell syntax, never to be expanded
# Double-clicks on documents with hostile names, the program run under strace: the only
# programs ever executed are the program itself and the associated program, each time with
# exactly [program, document] (the document one argument, byte for byte), and no shell reads a
# name: no "pwned" appears anywhere.
source "$(dirname "$0")/lib.sh"
e2e_init "$@"
command -v strace >/dev/null || e2e_fail "strace is missing; run scripts/setup.sh"

caption='ﾐﾙﾌｫﾝ Ver1.2a'
copymode='ﾌｧｲﾙ操作(ｺﾋﾟｰ/移動)'
fx="$E2E_OUT/fixture"
files="$E2E_OUT/files"
trace="$E2E_OUT/execve.log"
rec="$E2E_OUT/record"
mkdir -p "$fx/bin" "$fx/config" "$fx/data/applications" "$fx/system" "$files" "$rec"
ln -s /usr/share/mime "$fx/system/mime"
# Shell builtins only, so that the recorder itself executes nothing: its arguments, each
# ended by a NUL, then a mark that the record is complete.
cat >"$fx/bin/fixture-recorder" <<SCRIPT
#!/bin/sh
printf '%s\\0' "\$0" "\$@" >"$rec/args"
: >"$rec/done"
SCRIPT
chmod +x "$fx/bin/fixture-recorder"
recorder="$fx/bin/fixture-recorder"
# Found through PATH: the program takes an association's text only up to its 199th character,
# and the fixture lies under the checkout, whose path may be longer.
cat >"$fx/data/applications/fixture-recorder.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Recorder
Exec=fixture-recorder %f
ENTRY
printf '[Default Applications]\ntext/plain=fixture-recorder.desktop\n' >"$fx/config/mimeapps.list"

# The documents, by their bytes; each holds its own name.
sjis=$'\x83\x65\x83\x58\x83\x67.txt' # テスト.txt in Shift-JIS
names=('; touch pwned.txt' '$(touch pwned).txt' '-rf x.txt' $'new\nline.txt' "it's \"q\" \`id\`.txt"
    "$sjis" '; touch pwned')
for n in "${names[@]}"; do printf '%s' "$n" >"$files/$n"; done
listing() { find "$files" "$fx" -printf '%P %s %T@\n' | LC_ALL=C sort; }
before=$(listing)

# Waits for the recorder and compares its arguments with $1 (NUL-separated) byte for byte.
expect_record() {
    for _ in $(seq 100); do
        [ -e "$rec/done" ] && break
        sleep 0.1
    done
    [ -e "$rec/done" ] || e2e_fail "expected the recorder to start for $(printf '%q' "$1"); it did not"
    cmp -s "$rec/args" <(printf '%s\0' "$recorder" "$1") ||
        e2e_fail "expected the recorder to get [$recorder, $(printf '%q' "$1")]; it got $(tr '\0' '|' <"$rec/args" | od -c | head -5)"
    rm -f "$rec/args" "$rec/done"
    started+=("$1")
}

# Double-clicks the item $1 of the list $2 in the window captioned $3.
double_click() {
    e2e_control "$3" 'list item' "$1" "$2"
    e2e_pointer_to "$CX" "$CY"
    xdotool click --repeat 2 --delay 80 1
}

e2e_start_x
e2e_start_wm
e2e_start_atspi
export XDG_CONFIG_HOME="$fx/config" XDG_CONFIG_DIRS="$fx/etc" XDG_DATA_HOME="$fx/data" \
    XDG_DATA_DIRS="$fx/system" XDG_CURRENT_DESKTOP=FIXTURE PATH="$fx/bin:$PATH"
# The program as e2e_start_app starts it, under strace: every execve of it and of all that it
# starts, with every byte of the strings in hex; only execve stops the program (seccomp).
(cd "$files" && exec setpriv --pdeathsig KILL -- strace -f --seccomp-bpf -qq -e trace=execve -xx -s 65535 \
    -o "$trace" -- "$E2E_PROGRAM") >>"$E2E_OUT/app.log" 2>&1 </dev/null &
E2E_PIDS+=("$!")
e2e_traced_app "$!"
win=$(e2e_find_window "$caption" 30)
e2e_wait_mapped "$win"

started=()
# File1: each document with an association, by the name the list shows.
double_click '; touch pwned.txt' FILENAME: "$caption"
expect_record "$files/; touch pwned.txt"
double_click '$(touch pwned).txt' FILENAME: "$caption"
expect_record "$files/\$(touch pwned).txt"
double_click '-rf x.txt' FILENAME: "$caption"
expect_record "$files/-rf x.txt"
double_click 'new␊line.txt' FILENAME: "$caption"
expect_record "$files/"$'new\nline.txt'
double_click "it's \"q\" \`id\`.txt" FILENAME: "$caption"
expect_record "$files/it's \"q\" \`id\`.txt"
double_click 'テスト.txt' FILENAME: "$caption"
expect_record "$files/$sjis"
# No extension, no association: nothing starts and nothing is shown.
double_click '; touch pwned' FILENAME: "$caption"
sleep 1
[ -e "$rec/done" ] && e2e_fail "a document without association started the recorder"
[ "$(e2e_at windows | grep -c .)" -eq 1 ] || e2e_fail "expected only the main window after opening a document without association; windows: $(e2e_at windows | paste -sd '|')"

# List3: the Shift-JIS document added with "＞", then its row.
e2e_click_control "$caption" 'list item' 'テスト.txt' FILENAME:
e2e_click_control "$caption" 'push button' 追加
row=$(e2e_at items "$caption" list 'リネーム前 > リネーム後' | head -n 1)
[ -n "$row" ] || e2e_fail "expected a row in List3 after \"＞\""
double_click "$row" 'リネーム前 > リネーム後' "$caption"
expect_record "$files/$sjis"

# OFile of the file operations window.
e2e_click_control "$caption" 'push button' 'ファイル の コピー／移動'
copy=$(e2e_find_window "$copymode" 20)
e2e_wait_mapped "$copy"
double_click '$(touch pwned).txt' 元のファイル "$copymode"
expect_record "$files/\$(touch pwned).txt"
double_click 'テスト.txt' 元のファイル "$copymode"
expect_record "$files/$sjis"

# The execve calls: the program once, then the recorder once per document in order, each
# with exactly [program, document]. Qt starts no helper program here; any that appeared would
# have to be named here.
expected="$E2E_OUT/execve.expected"
{
    printf '%s\0' "$E2E_PROGRAM" "$E2E_PROGRAM"
    printf '\n'
    for doc in "${started[@]}"; do
        printf '%s\0' "$recorder" "$recorder" "$doc"
        printf '\n'
    done
} >"$expected"
python3 - "$trace" >"$E2E_OUT/execve.seen" <<'PY' || e2e_fail "could not read the strace log $trace"
import re, sys

def unhex(s):
    return bytes(int(h, 16) for h in re.findall(r"\\x([0-9a-f]{2})", s))

# pid execve("\x..", ["\x..", ...], 0x... /* n vars */) = 0, perhaps split by <unfinished ...>
calls = {}
for line in open(sys.argv[1], encoding="ascii"):
    m = re.match(r'(\d+) +execve\("((?:\\x[0-9a-f]{2})*)", \[((?:"(?:\\x[0-9a-f]{2})*"(?:, )?)*)\]', line)
    if m:
        calls[m.group(1)] = [unhex(m.group(2))] + [unhex(a) for a in re.findall(r'"((?:\\x[0-9a-f]{2})*)"', m.group(3))]
        line = line[m.end():]
    r = re.search(r"\) += (-?\d+)", line)
    if r and m is None:
        m2 = re.match(r"(\d+) +<\.\.\. execve resumed>", line)
        if not m2:
            continue
        pid = m2.group(1)
    elif r:
        pid = m.group(1)
    else:
        continue
    call = calls.pop(pid, None)
    if call is None:
        continue
    if r.group(1) != "0":
        sys.stdout.buffer.write(b"FAILED ")
    sys.stdout.buffer.write(b"".join(a + b"\0" for a in call) + b"\n")
for pid, call in calls.items():
    sys.stdout.buffer.write(b"UNFINISHED " + b"".join(a + b"\0" for a in call) + b"\n")
PY
cmp -s "$E2E_OUT/execve.seen" "$expected" ||
    e2e_fail "expected exactly these execve calls (program, arguments): $(tr '\0' '|' <"$expected" | paste -sd ' '); strace saw: $(tr '\0' '|' <"$E2E_OUT/execve.seen" | paste -sd ' ')"

# Nothing was created or changed among the documents and the fixture, and no shell left its
# mark anywhere it could have run.
[ "$(listing)" = "$before" ] || e2e_fail "the documents or the fixture changed: $(diff <(printf '%s\n' "$before") <(listing) | head -5)"
pwned=$(find "$E2E_OUT" "$PWD" "$HOME" / -maxdepth 1 -name 'pwned*' 2>/dev/null; find "$E2E_OUT" -name pwned)
[ -z "$pwned" ] || e2e_fail "a shell read a name: $pwned"
echo "PASS"
