#!/usr/bin/env bash
# Starts the program; without a display it runs it under Xvfb and saves a screenshot instead.
set -euo pipefail
build=${1:-build}
program="$build/mirufon"
caption='ﾐﾙﾌｫﾝ Ver1.2a'

have_display() {
  [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || return 1
  [ -n "${WAYLAND_DISPLAY:-}" ] && return 0
  local n=${DISPLAY#*:}
  n=${n%%.*}
  [ -S "/tmp/.X11-unix/X$n" ] || [[ "$DISPLAY" != :* ]]
}

if have_display; then
  exec "$program"
fi

echo "No display: starting the program under Xvfb to take a screenshot of it."
shot="$build/screenshot.png"
export -n WAYLAND_DISPLAY 2>/dev/null || true
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$build/.xvfb-display" 2>/dev/null &
xvfb=$!
for _ in $(seq 50); do [ -s "$build/.xvfb-display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$build/.xvfb-display")"
# Its own messages (none is expected) go to a log, not between the lines below.
QT_QPA_PLATFORM=xcb "$program" >"$build/run.log" 2>&1 &
app=$!
cleanup() { kill "$app" 2>/dev/null || true; kill "$xvfb" 2>/dev/null || true; rm -f "$build/.xvfb-display"; }
trap cleanup EXIT
window=$(timeout 20 xdotool search --sync --name "^${caption}\$" | head -n 1)
sleep 1
import -window "$window" "$shot"
cat <<EOF
The main window as it started: $shot
To work with the program, run \`make run\` in a desktop session (X11 or Wayland), or start it
here under Xvfb and watch it with a VNC viewer:
    xvfb-run -n 99 -s '-screen 0 1280x1024x24' $program &
    x11vnc -display :99 -localhost -forever    # apt-get install x11vnc; a viewer on localhost:5900
EOF
