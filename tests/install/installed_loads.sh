#!/usr/bin/env bash
# The installed program under Xvfb, once its main window is painted: every file that it has
# mapped from /usr (libraries, Qt's plugins, fonts) belongs to the package mirufon or to a
# package that mirufon's dependencies bring or that every Debian system has (Essential), so it
# runs where only those are installed. libX11 loads libXcursor (with libXrender) for cursor
# themes where it is installed, and does without it where it is not.
source "$(dirname "$0")/../e2e/lib.sh"
e2e_init "$@"

e2e_start_x
e2e_start_wm
e2e_start_app "$E2E_OUT/files"
win=$(e2e_find_window 'ﾐﾙﾌｫﾝ Ver1.2a' 30)
e2e_wait_mapped "$win"
for _ in $(seq 100); do
    colours=$(convert "$(e2e_shot "$win" window.png)" -format '%k' info:)
    [ "$colours" -gt 8 ] && break
    sleep 0.2
done
[ "$colours" -gt 8 ] || e2e_fail "expected the window to show its controls; its picture has only $colours colours"

awk '$6 ~ "^/usr/" { print $6 }' "/proc/$E2E_APP_PID/maps" | sort -u >"$E2E_OUT/mapped.txt"
grep -q 'libQt6Widgets' "$E2E_OUT/mapped.txt" || e2e_fail "expected Qt's libraries among the mapped files; see $E2E_OUT/mapped.txt"
apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances mirufon | grep -v '^[ <]' >"$E2E_OUT/closure.txt"
dpkg-query -W -f='${Package} ${Essential}\n' | awk '$2 == "yes" { print $1 }' >>"$E2E_OUT/closure.txt"
printf '%s\n' libxcursor1 libxrender1 >>"$E2E_OUT/closure.txt"

# dpkg knows a library by the path its package ships, /lib or /usr/lib.
owner() {
    local found
    found=$(dpkg -S "$1" 2>/dev/null) || found=$(dpkg -S "${1#/usr}" 2>/dev/null) || return 1
    sed 's/: .*//; s/:[a-z0-9]*//g; s/, /\n/g' <<<"$found"
}
foreign=()
while IFS= read -r file; do
    owners=$(owner "$file") || { foreign+=("$file (no package)"); continue; }
    grep -qxFf <(printf '%s\n' "$owners") "$E2E_OUT/closure.txt" ||
        foreign+=("$file ($(paste -sd, <<<"$owners"))")
done <"$E2E_OUT/mapped.txt"
[ ${#foreign[@]} -eq 0 ] ||
    e2e_fail "the program loads files that its dependencies do not bring: $(printf '%s; ' "${foreign[@]}")"
e2e_log "$(wc -l <"$E2E_OUT/mapped.txt") mapped files, all from mirufon's dependencies"
echo PASS
