# Sourced by the end-to-end tests: a private Xvfb with openbox, the program under test, and
# real input through XTEST (xdotool). Everything started here is ended by pid on exit.
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_init "$@"                      # $1: the program; sets E2E_OUT, the test's own folder
#   e2e_start_x; e2e_start_wm
#   e2e_start_app "$E2E_OUT/files"
#   win=$(e2e_find_window 'caption')

set -euo pipefail

E2E_PIDS=()          # started processes, in start order
E2E_APP_PID=
E2E_APP_RC=
declare -gA E2E_TOP  # window id -> height of its menu bar, for e2e_click_client

e2e_log() { printf 'e2e: %s\n' "$*" >&2; }

# Fails the test: what was expected, what was seen; keeps a screenshot of the whole screen.
# Also works inside $(...): the marker tells the cleanup that the failure is reported.
e2e_fail() {
    printf 'FAIL: %s\n' "$*" >&2
    : >"$E2E_OUT/.failed"
    e2e_failure_evidence
    exit 1
}

e2e_failure_evidence() {
    if [ -n "${DISPLAY:-}" ] && [ -n "${E2E_XVFB_PID:-}" ] && kill -0 "$E2E_XVFB_PID" 2>/dev/null; then
        if timeout 20 import -window root "$E2E_OUT/failure.png" 2>/dev/null; then
            printf 'screenshot of the failure: %s\n' "$E2E_OUT/failure.png" >&2
        fi
        timeout 10 xwininfo -root -tree >"$E2E_OUT/failure-windows.txt" 2>&1 || true
    fi
    if [ -n "${E2E_WESTON_PID:-}" ] && kill -0 "$E2E_WESTON_PID" 2>/dev/null; then
        mkdir -p "$E2E_OUT/screenshooter"
        if (cd "$E2E_OUT/screenshooter" && timeout 20 weston-screenshooter) >/dev/null 2>&1; then
            mv "$E2E_OUT"/screenshooter/wayland-screenshot-*.png "$E2E_OUT/failure.png"
            printf 'screenshot of the failure: %s\n' "$E2E_OUT/failure.png" >&2
        fi
    fi
    if [ -s "$E2E_OUT/app.log" ]; then
        printf -- '--- last lines of the program output (%s):\n' "$E2E_OUT/app.log" >&2
        tail -n 30 "$E2E_OUT/app.log" >&2
    fi
}

# $1: the program. The test's folder is $E2E_OUT_ROOT/<script name>, emptied first so a
# kept screenshot always belongs to the last run.
e2e_init() {
    E2E_PROGRAM=${1:?usage: $0 PROGRAM}
    [ -x "$E2E_PROGRAM" ] || { printf 'FAIL: the program %s is not there or not executable\n' "$E2E_PROGRAM" >&2; exit 1; }
    E2E_PROGRAM=$(realpath "$E2E_PROGRAM")
    local name
    name=$(basename "$0" .sh)
    E2E_OUT=$(realpath -m "${E2E_OUT_ROOT:-$PWD/e2e-out}/$name")
    rm -rf "$E2E_OUT"
    mkdir -p "$E2E_OUT/home"
    for tool in Xvfb openbox xdotool xwininfo xprop import setpriv; do
        command -v "$tool" >/dev/null || { printf 'FAIL: %s is missing; run scripts/setup.sh\n' "$tool" >&2; exit 1; }
    done

    # A fixed, private environment: no user settings, no scaling, the X11 platform.
    export HOME="$E2E_OUT/home"
    export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
    export LANG=${LANG:-C.UTF-8}
    export QT_QPA_PLATFORM=xcb QT_FONT_DPI=96
    unset WAYLAND_DISPLAY QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR \
        QT_ENABLE_HIGHDPI_SCALING QT_STYLE_OVERRIDE SESSION_MANAGER
    # The buses' sockets go there, and a socket's path has at most 107 bytes: a folder of its
    # own in /tmp, where the X server keeps its sockets too, whatever the checkout's path.
    E2E_RUNTIME=$(mktemp -d /tmp/mirufon-e2e.XXXXXX)
    export XDG_RUNTIME_DIR="$E2E_RUNTIME"
    # No session bus unless the test starts one (e2e_start_atspi): without an address, libdbus
    # tries to start one through dbus-launch, and leaks a buffer where that is not installed.
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-session-bus"

    trap e2e_cleanup EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
}

# Ends exactly what was started, newest first: politely, then by force.
e2e_cleanup() {
    local rc=$?
    trap - EXIT
    set +e
    if [ "$rc" -ne 0 ] && [ ! -e "$E2E_OUT/.failed" ]; then
        printf 'FAIL: the test stopped with status %s (line %s)\n' "$rc" "${BASH_LINENO[0]:-?}" >&2
        e2e_failure_evidence
    fi
    local i pid
    for ((i = ${#E2E_PIDS[@]} - 1; i >= 0; i--)); do
        pid=${E2E_PIDS[i]}
        kill -0 "$pid" 2>/dev/null || continue
        kill -TERM "$pid" 2>/dev/null
        for _ in $(seq 50); do
            e2e_alive "$pid" || break
            sleep 0.1
        done
        e2e_alive "$pid" && kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    [ -n "${E2E_RUNTIME:-}" ] && rm -rf -- "$E2E_RUNTIME"
    # A sanitizer build reports into the program's output; a test that ends the program
    # itself would not see it otherwise.
    if [ "$rc" -eq 0 ] && grep -Eq '^SUMMARY: [A-Za-z]+Sanitizer' "$E2E_OUT/app.log" 2>/dev/null; then
        printf 'FAIL: the program reported a sanitizer error; see %s\n' "$E2E_OUT/app.log" >&2
        grep -E -B2 -A20 'ERROR: [A-Za-z]+Sanitizer|runtime error:' "$E2E_OUT/app.log" | head -n 60 >&2
        rc=1
    fi
    exit "$rc"
}

# True while the child runs; an exited child that has not been waited for is a zombie.
e2e_alive() {
    local state
    state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != Z ]
}

# Forgets the pids of processes that have been waited for, so that the final cleanup cannot
# meet another process that got the same number.
e2e_forget() {
    local kept=() pid
    for pid in "${E2E_PIDS[@]}"; do
        [[ " $* " == *" $pid "* ]] || kept+=("$pid")
    done
    E2E_PIDS=("${kept[@]}")
}

# Runs "${@:2}" in the background with its output in $E2E_OUT/$1.log, under pdeathsig so
# that it dies with the test even when the test is killed without a chance to clean up
# (a ctest timeout). Sets E2E_LAST_PID.
e2e_spawn() {
    local log="$E2E_OUT/$1.log"
    shift
    setpriv --pdeathsig KILL -- "$@" >"$log" 2>&1 </dev/null &
    E2E_LAST_PID=$!
    E2E_PIDS+=("$E2E_LAST_PID")
}

# Starts Xvfb on the first free display (it picks one itself, so tests can run side by side).
e2e_start_x() {
    local fdfile="$E2E_OUT/xvfb.display"
    : >"$fdfile"
    exec {E2E_XVFB_FD}>"$fdfile"
    e2e_spawn xvfb Xvfb -displayfd "$E2E_XVFB_FD" -screen 0 1280x1024x24 -dpi 96 -nolisten tcp -noreset
    E2E_XVFB_PID=$E2E_LAST_PID
    exec {E2E_XVFB_FD}>&-
    local n=
    for _ in $(seq 200); do
        # Complete once the newline after the number is there.
        if [[ "$(cat "$fdfile"; echo .)" == *[0-9]$'\n'. ]]; then
            n=$(tr -dc 0-9 <"$fdfile")
            break
        fi
        e2e_alive "$E2E_XVFB_PID" || e2e_fail "Xvfb exited before it reported a display"
        sleep 0.1
    done
    [ -n "$n" ] || e2e_fail "Xvfb reported no display within 20 s"
    export DISPLAY=":$n"
    for _ in $(seq 100); do
        xprop -root >/dev/null 2>&1 && break
        sleep 0.1
    done
    xprop -root >/dev/null 2>&1 || e2e_fail "Xvfb on $DISPLAY does not accept connections"
    e2e_log "Xvfb on $DISPLAY (pid $E2E_XVFB_PID)"
}

# Starts openbox with a config of our own, so its theme, title-bar buttons and bindings don't
# depend on the machine; waits until it manages the screen.
e2e_start_wm() {
    local rc="$E2E_OUT/openbox-rc.xml"
    cat >"$rc" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <theme><name>Clearlooks</name><titleLayout>NLIMC</titleLayout><keepBorder>yes</keepBorder></theme>
  <desktops><number>1</number></desktops>
  <keyboard>
    <keybind key="A-F4"><action name="Close"/></keybind>
  </keyboard>
  <mouse>
    <dragThreshold>1</dragThreshold>
    <doubleClickTime>500</doubleClickTime>
    <context name="Client Titlebar Top Bottom Left Right TLCorner TRCorner BLCorner BRCorner Close Iconify Maximize">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Titlebar"><mousebind button="Left" action="Drag"><action name="Move"/></mousebind></context>
    <context name="Top Bottom Left Right TLCorner TRCorner BLCorner BRCorner">
      <mousebind button="Left" action="Drag"><action name="Resize"/></mousebind>
    </context>
    <context name="Close"><mousebind button="Left" action="Click"><action name="Close"/></mousebind></context>
    <context name="Iconify"><mousebind button="Left" action="Click"><action name="Iconify"/></mousebind></context>
    <context name="Maximize"><mousebind button="Left" action="Click"><action name="ToggleMaximize"/></mousebind></context>
  </mouse>
</openbox_config>
EOF
    e2e_spawn openbox openbox --sm-disable --config-file "$rc"
    E2E_WM_PID=$E2E_LAST_PID
    local check name
    for _ in $(seq 200); do
        e2e_alive "$E2E_WM_PID" || e2e_fail "openbox exited while starting"
        check=$(xprop -root -notype _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -o '0x[0-9a-f]*' || true)
        if [ -n "$check" ]; then
            name=$(xprop -id "$check" -notype _NET_WM_NAME 2>/dev/null || true)
            [[ "$name" == *Openbox* ]] && break
        fi
        sleep 0.1
    done
    [[ "${name:-}" == *Openbox* ]] || e2e_fail "expected openbox to manage $DISPLAY within 20 s; root says: ${check:-no WM check window}"
    e2e_log "openbox is up (pid $E2E_WM_PID)"
}

# Starts a headless weston (pixman, a 1280x1024 output) as the Wayland session instead of X:
# Qt's Wayland platform, no X display to fall back on. The compositor places the windows and
# Qt draws their frames. A plain background, no panel and no animations, so that a screenshot
# shows only the program's windows as they are; no idle time, after which weston would stop
# painting its output.
e2e_start_weston() {
    command -v weston >/dev/null && command -v weston-screenshooter >/dev/null ||
        e2e_fail "weston is missing; run scripts/setup.sh"
    [ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so ] ||
        e2e_fail "Qt's Wayland platform (qt6-wayland) is missing; run scripts/setup.sh"
    local ini="$E2E_OUT/weston.ini"
    printf '%s\n' '[shell]' "background-color=0xff$E2E_WESTON_BG" panel-position=none locking=false \
        animation=none close-animation=none startup-animation=none focus-animation=none >"$ini"
    local socket="wayland-e2e-$$"
    e2e_spawn weston weston --backend=headless-backend.so --use-pixman --width=1280 --height=1024 \
        --idle-time=0 --debug --config="$ini" --socket="$socket"
    E2E_WESTON_PID=$E2E_LAST_PID
    for _ in $(seq 200); do
        [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
        e2e_alive "$E2E_WESTON_PID" || e2e_fail "weston exited while starting; see $E2E_OUT/weston.log"
        sleep 0.1
    done
    [ -S "$XDG_RUNTIME_DIR/$socket" ] || e2e_fail "weston did not open its socket within 20 s"
    export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland
    unset DISPLAY
    # weston fades its output in from black as it starts.
    local bg want
    want=$(printf 'srgb(%d,%d,%d)' "0x${E2E_WESTON_BG:0:2}" "0x${E2E_WESTON_BG:2:2}" "0x${E2E_WESTON_BG:4:2}")
    for _ in $(seq 100); do
        bg=$(convert "$(e2e_wayland_shot weston-start.png)" -format '%[pixel:p{0,0}]' info:)
        [ "$bg" = "$want" ] && break
        sleep 0.1
    done
    [ "$bg" = "$want" ] || e2e_fail "expected weston's screen to show its background $want within 10 s; it shows $bg"
    e2e_log "weston on $WAYLAND_DISPLAY (pid $E2E_WESTON_PID)"
}
E2E_WESTON_BG=203040 # the background, RRGGBB

# Saves weston's whole output as $1 (relative: in $E2E_OUT), through its screenshot protocol.
e2e_wayland_shot() {
    local file=$1 dir="$E2E_OUT/screenshooter"
    [[ "$file" == /* ]] || file="$E2E_OUT/$file"
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && timeout 20 weston-screenshooter) >/dev/null 2>&1 ||
        e2e_fail "weston-screenshooter got no picture of the output"
    mv "$dir"/wayland-screenshot-*.png "$file"
    printf '%s\n' "$file"
}

# Starts a private D-Bus session, as a desktop has one.
e2e_start_dbus() {
    command -v dbus-daemon >/dev/null || e2e_fail "dbus-daemon is missing; run scripts/setup.sh"
    local socket="$XDG_RUNTIME_DIR/e2e-bus-$$"
    rm -f "$socket"
    e2e_spawn dbus dbus-daemon --session --nofork --nopidfile --address="unix:path=$socket"
    E2E_DBUS_PID=$E2E_LAST_PID
    for _ in $(seq 100); do
        [ -S "$socket" ] && break
        sleep 0.1
    done
    [ -S "$socket" ] || e2e_fail "the D-Bus session did not come up within 10 s"
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$socket"
}

# Starts a private D-Bus session and the AT-SPI bus on it, and turns Qt's accessibility on, so
# that e2e_control and friends can find the program's controls by role and name. Call before
# e2e_start_app.
e2e_start_atspi() {
    local launcher=/usr/libexec/at-spi-bus-launcher
    for tool in dbus-send /usr/bin/python3 "$launcher"; do
        command -v "$tool" >/dev/null || e2e_fail "$tool is missing; run scripts/setup.sh"
    done
    /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || e2e_fail "python3-pyatspi is missing; run scripts/setup.sh"
    e2e_start_dbus
    e2e_spawn atspi "$launcher" --launch-immediately
    E2E_ATSPI_PID=$E2E_LAST_PID
    # Asked for its name, not its address: that would have the bus start a launcher of its own.
    local owned=
    for _ in $(seq 100); do
        owned=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.a11y.Bus 2>/dev/null | grep -o true || true)
        [ -n "$owned" ] && break
        e2e_alive "$E2E_LAST_PID" || e2e_fail "the AT-SPI bus launcher exited while starting"
        sleep 0.1
    done
    [ -n "$owned" ] || e2e_fail "the AT-SPI bus did not come up within 10 s"
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1
    e2e_log "AT-SPI on the session bus $DBUS_SESSION_BUS_ADDRESS"
}

# Ends what e2e_start_atspi started, so that the programs started next have no accessibility
# bridge: it would shadow every row of a long list. Call once the program it served has ended.
e2e_stop_atspi() {
    local pid
    for pid in "$E2E_ATSPI_PID" "$E2E_DBUS_PID"; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    e2e_forget "$E2E_ATSPI_PID" "$E2E_DBUS_PID"
    unset QT_LINUX_ACCESSIBILITY_ALWAYS_ON QT_ACCESSIBILITY
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/no-session-bus"
}

# Asks AT-SPI about the program (see tests/e2e/atspi.py): e2e_at find|text|items|state
# WINDOW ROLE NAME, e2e_at windows, e2e_at tree.
e2e_at() {
    /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/atspi.py" "$E2E_APP_PID" "$@"
}

# Sets CX CY: the screen centre of the showing control of role $2 and name $3 in the window
# captioned $1 (and inside the control named $4), waiting up to 20 s for it.
e2e_control() {
    local at
    for _ in $(seq 100); do
        at=$(e2e_at find "$@" 2>/dev/null) && break
        at=
        sleep 0.2
    done
    if [ -z "$at" ]; then
        e2e_at tree >"$E2E_OUT/failure-tree.txt" 2>&1 || true
        e2e_fail "expected a $2 \"$3\" in the window \"$1\" through AT-SPI; the tree is in failure-tree.txt"
    fi
    read -r CX CY <<<"$at"
}

# Clicks the control found as e2e_control finds it ($1-$4) at its centre.
e2e_click_control() {
    e2e_control "$@"
    e2e_click_at "$CX" "$CY"
}

# Does the first action of the control found as e2e_control finds it ($1-$4: a button's press,
# a menu item's, even in a menu that is not open, a row's toggle), waiting up to 20 s for it.
e2e_press() {
    for _ in $(seq 100); do
        e2e_at press "$@" 2>/dev/null && return 0
        sleep 0.2
    done
    e2e_at tree >"$E2E_OUT/failure-tree.txt" 2>&1 || true
    e2e_fail "expected a $2 \"$3\" to press in the window \"$1\" through AT-SPI; the tree is in failure-tree.txt"
}

# Waits up to 20 s until the program shows a window captioned $1 (with $2 = no: until it shows
# none), as AT-SPI sees it.
e2e_expect_window() {
    local caption=$1 want=${2:-yes} got
    for _ in $(seq 100); do
        got=no
        e2e_at windows 2>/dev/null | grep -qxF -- "$caption" && got=yes
        [ "$got" = "$want" ] && return 0
        sleep 0.2
    done
    [ "$want" = yes ] && e2e_fail "expected a window \"$caption\"; the program shows: $(e2e_at windows 2>&1 | paste -sd '|')"
    e2e_fail "expected the window \"$caption\" to close; the program still shows it"
}

# Waits up to 10 s until e2e_at "${@:3}" prints $2, its lines joined by spaces and runs of
# spaces as one; fails naming $1, what was checked.
e2e_expect_at() {
    local what=$1 want=$2 got=
    shift 2
    for _ in $(seq 50); do
        got=$(e2e_at "$@" 2>/dev/null | paste -sd ' ' | tr -s ' ') || got=
        [ "$got" = "$want" ] && return 0
        sleep 0.2
    done
    e2e_fail "$what: expected \"$want\"; AT-SPI says \"$got\""
}

# $1: working directory; further arguments go to the program. Output goes to $E2E_OUT/app.log.
# E2E_APP_CPU, when set, is the one core the program runs on (the benchmarks keep it apart).
e2e_start_app() {
    local dir=${1:?working directory} pin=()
    shift
    mkdir -p "$dir"
    E2E_APP_RC=
    [ -z "${E2E_APP_CPU:-}" ] || pin=(taskset -c "$E2E_APP_CPU")
    (cd "$dir" && exec "${pin[@]}" setpriv --pdeathsig KILL -- "$E2E_PROGRAM" "$@") >>"$E2E_OUT/app.log" 2>&1 </dev/null &
    E2E_APP_PID=$!
    E2E_PIDS+=("$E2E_APP_PID")
    e2e_log "started $(basename "$E2E_PROGRAM") in $dir (pid $E2E_APP_PID)"
}

# Prints the id of the program's window whose caption is exactly $1; waits up to $2 s (20).
# The program started under the tracer whose pid is $1: the tracer's child that runs it (strace
# forks short-lived children of its own first, to probe what the kernel offers). Sets
# E2E_APP_PID and ends it first on exit, before the tracer.
e2e_traced_app() {
    local tracer=$1 pid
    E2E_APP_PID=
    for _ in $(seq 100); do
        for pid in $(cat /proc/"$tracer"/task/*/children 2>/dev/null); do
            [ "$(readlink /proc/"$pid"/exe 2>/dev/null)" = "$E2E_PROGRAM" ] && E2E_APP_PID=$pid
        done
        [ -n "$E2E_APP_PID" ] && break
        sleep 0.1
    done
    [ -n "$E2E_APP_PID" ] || e2e_fail "strace did not start the program within 10 s"
    E2E_PIDS+=("$E2E_APP_PID") # the pids are ended newest first
}

e2e_find_window() {
    local caption=$1 limit=${2:-20} pattern ids
    # xdotool matches a regular expression; the caption is taken literally.
    pattern="^$(printf '%s' "$caption" | sed 's/[][\.*^$+?(){}|/]/\\&/g')\$"
    ids=$(timeout "$limit" xdotool search --sync --all --pid "$E2E_APP_PID" --name "$pattern" 2>/dev/null || true)
    if [ -z "$ids" ]; then
        e2e_alive "$E2E_APP_PID" || e2e_fail "expected a window \"$caption\"; the program exited instead"
        e2e_fail "expected a window \"$caption\" of pid $E2E_APP_PID within $limit s; seen windows: $(e2e_captions)"
    fi
    [ "$(wc -l <<<"$ids")" -eq 1 ] || e2e_log "several windows are called \"$caption\" ($(tr '\n' ' ' <<<"$ids")); using the first"
    head -n 1 <<<"$ids"
}

# The captions of all named windows, for messages.
e2e_captions() {
    xdotool search --name '.' 2>/dev/null | while read -r id; do
        printf '"%s" ' "$(xdotool getwindowname "$id" 2>/dev/null)"
    done
}

# Waits until window $1 is viewable (mapped, and so are its parents), up to $2 s (20).
e2e_wait_mapped() {
    local win=$1 limit=${2:-20} state
    for _ in $(seq $((limit * 10))); do
        state=$(e2e_xwin "$win" 'Map State') || true
        [ "$state" = IsViewable ] && return 0
        sleep 0.1
    done
    e2e_fail "expected window $win to be mapped within $limit s; its map state is ${state:-unknown}"
}

# Waits until window $1 is gone or unmapped, up to $2 s (20).
e2e_wait_unmapped() {
    local win=$1 limit=${2:-20} state
    for _ in $(seq $((limit * 10))); do
        state=$(e2e_xwin "$win" 'Map State' 2>/dev/null) || return 0
        [ "$state" != IsViewable ] && return 0
        sleep 0.1
    done
    e2e_fail "expected window $win to go away within $limit s; it is still mapped"
}

# One field of xwininfo for window $1, e.g. 'Width' or 'Absolute upper-left X'.
e2e_xwin() {
    xwininfo -id "$1" 2>/dev/null | sed -n "s/^ *$2: *//p" | head -n 1 | grep .
}

# Sets X Y W H: the window's absolute position and its size, without the WM frame.
# (xdotool getwindowgeometry reports the position wrongly under a reparenting WM.)
e2e_geometry() {
    local info
    info=$(xwininfo -id "$1" 2>/dev/null) || e2e_fail "window $1 does not exist"
    X=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
    Y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
    W=$(sed -n 's/^ *Width: *//p' <<<"$info")
    H=$(sed -n 's/^ *Height: *//p' <<<"$info")
}

# Prints the WM frame of window $1: its ancestor that is a child of the root.
e2e_frame() {
    local win=$1 parent root
    root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
    while :; do
        parent=$(xwininfo -children -id "$win" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
        [ -n "$parent" ] || e2e_fail "cannot find the parent of window $win"
        if [ $((parent)) -eq $((root)) ]; then
            printf '%s\n' "$win"
            return
        fi
        win=$parent
    done
}

# Sets FL FR FT FB: the WM's frame extents of window $1 (left, right, top, bottom).
e2e_frame_extents() {
    local v
    v=$(xprop -id "$1" -notype _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
    [ -n "$v" ] || e2e_fail "expected the WM to set _NET_FRAME_EXTENTS on window $1"
    # shellcheck disable=SC2034 # for the caller
    IFS=, read -r FL FR FT FB <<<"$v"
}

# Waits until window $1 is W×H and stays so for a moment; up to $4 s (20).
e2e_wait_size() {
    local win=$1 w=$2 h=$3 limit=${4:-20} steady=0
    for _ in $(seq $((limit * 10))); do
        e2e_geometry "$win"
        if [ "$W" -eq "$w" ] && [ "$H" -eq "$h" ]; then
            steady=$((steady + 1))
            [ "$steady" -ge 5 ] && return 0
        else
            steady=0
        fi
        sleep 0.1
    done
    e2e_fail "expected window $win to be ${w}x$h within $limit s; it is ${W}x$H"
}

# Moves the pointer to absolute $1 $2 and waits until it is there. (xdotool's own --sync
# stalls for seconds when the pointer is there already.)
e2e_pointer_to() {
    # shellcheck disable=SC2034 # set by the eval
    local X Y SCREEN WINDOW
    xdotool mousemove "$1" "$2"
    for _ in $(seq 50); do
        eval "$(xdotool getmouselocation --shell)"
        [ "$X" -eq "$1" ] && [ "$Y" -eq "$2" ] && return 0
        sleep 0.1
    done
    e2e_fail "expected the pointer at $1,$2; it is at $X,$Y"
}

# Moves the pointer to absolute $1 $2 and clicks button $3 (1).
e2e_click_at() {
    e2e_pointer_to "$1" "$2"
    xdotool click "${3:-1}"
}

# Clicks at $2 $3 relative to the top-left of window $1 (the program's top-level, menu bar
# included); button $4 (1).
e2e_click() {
    local win=$1
    e2e_geometry "$win"
    e2e_click_at $((X + $2)) $((Y + $3)) "${4:-1}"
}

# Records that window $1's area for controls, below its menu bar, is $2 px high, and so the
# menu bar's height: ${E2E_TOP[$1]} (0 for dialogs). Not inside $(...): that would forget it.
e2e_note_client() {
    local win=$1 client_h=$2
    e2e_geometry "$win"
    local top=$((H - client_h))
    [ "$top" -ge 0 ] && [ "$top" -le 60 ] || e2e_fail "window $win is ${W}x$H; expected an area of height $client_h below a menu bar of 0-60 px"
    E2E_TOP[$win]=$top
}

# Clicks at $2 $3 in the area below window $1's menu bar (see e2e_note_client); button $4.
e2e_click_client() {
    local win=$1
    [ -n "${E2E_TOP[$win]:-}" ] || e2e_fail "e2e_click_client: call e2e_note_client for window $win first"
    e2e_click "$win" "$2" $(($3 + E2E_TOP[$win])) "${4:-1}"
}

# Gives window $1 the keyboard focus through the WM and waits until it has it.
e2e_activate() {
    local win=$1 active
    for _ in $(seq 100); do
        active=$(xdotool getactivewindow 2>/dev/null || true)
        [ "$active" = "$((win))" ] && return 0
        xdotool windowactivate "$win" 2>/dev/null || true
        sleep 0.1
    done
    e2e_fail "expected window $win to become active within 10 s; active is ${active:-none}"
}

# Types text $2 into window $1 as real key presses (not sent events, which Qt may ignore).
# A character without a key (kana, kanji) makes xdotool remap a spare key for it; Qt reads the
# new keymap only when it gets to the mapping event, so with short delays such characters
# get lost. They go one at a time with time to spare.
e2e_type() {
    e2e_activate "$1"
    local text=$2 run='' ch i
    for ((i = 0; i < ${#text}; i++)); do
        ch=${text:i:1}
        if [[ "$ch" == [\ -~] ]]; then
            run+=$ch
            continue
        fi
        [ -z "$run" ] || xdotool type --delay 30 -- "$run"
        run=''
        xdotool type --delay 200 -- "$ch"
    done
    [ -z "$run" ] || xdotool type --delay 30 -- "$run"
}

# Presses keys $2... (xdotool names: Return, Tab, ctrl+a, alt+f) in window $1.
e2e_key() {
    local win=$1
    shift
    e2e_activate "$win"
    xdotool key --delay 30 -- "$@"
}

# Saves a picture of window $1 (or "root": the whole screen) as $2 (relative: in $E2E_OUT).
e2e_shot() {
    local file=$2
    [[ "$file" == /* ]] || file="$E2E_OUT/$file"
    timeout 20 import -window "$1" "$file" || e2e_fail "could not take a screenshot of window $1"
    printf '%s\n' "$file"
}

# Waits up to $1 s (30) for the program to end by itself; sets E2E_APP_RC to its exit code.
e2e_wait_exit() {
    local limit=${1:-30}
    for _ in $(seq $((limit * 10))); do
        e2e_alive "$E2E_APP_PID" || break
        sleep 0.1
    done
    e2e_alive "$E2E_APP_PID" && return 1
    local rc=0
    wait "$E2E_APP_PID" || rc=$?
    E2E_APP_RC=$rc
    return 0
}

# "exited with 3", "was killed by signal 11 (SEGV)".
e2e_describe_rc() {
    if [ "$1" -gt 128 ]; then
        printf 'was killed by signal %s (%s)' $(($1 - 128)) "$(kill -l $(($1 - 128)) 2>/dev/null)"
    else
        printf 'exited with %s' "$1"
    fi
}

# Fails unless the program ends by itself within $1 s (30) with exit code $2 (0).
e2e_expect_exit() {
    local limit=${1:-30} want=${2:-0}
    e2e_wait_exit "$limit" || e2e_fail "expected the program to exit within $limit s; it is still running"
    [ "$E2E_APP_RC" -eq "$want" ] || e2e_fail "expected the program to exit with code $want; it $(e2e_describe_rc "$E2E_APP_RC")"
}

# Waits up to 5 s for file $1 to hold exactly $2.
e2e_expect_file() {
    for _ in $(seq 50); do
        [ "$(cat "$1" 2>/dev/null)" = "$2" ] && return 0
        sleep 0.1
    done
    e2e_fail "expected $1 to hold \"$2\"; it holds \"$(cat "$1" 2>/dev/null || echo '(missing)')\""
}
