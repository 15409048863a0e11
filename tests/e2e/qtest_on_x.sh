#!/usr/bin/env bash
# Runs a Qt Test executable on a private Xvfb, for what only the X11 platform shows, with a
# D-Bus session as a desktop has (without one, libdbus keeps what it took for the attempt).
#
#   tests/e2e/qtest_on_x.sh TEST
source "$(dirname "$0")/lib.sh"
e2e_init "${1:-}"
e2e_start_x
e2e_start_dbus
"$E2E_PROGRAM"
