#!/bin/sh
# Runs a command on an X server and a session bus of its own, whatever the
# calling environment has: Xvfb picks a free display and tells which, and the
# bus listens in a private folder.
set -u

runtime=$(mktemp -d "${TMPDIR:-/tmp}/maskwell-xvfb.XXXXXX") || exit 1
chmod 700 "$runtime"
xvfb_pid=
bus_pid=
cleanup() {
    for pid in $bus_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    rm -rf "$runtime"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Waits for a condition while the process that should make it true is alive.
await() {
    pid=$1 what=$2 log=$3
    shift 3
    tries=0
    until "$@"; do
        if ! kill -0 "$pid" 2>/dev/null || [ "$tries" -ge 200 ]; then
            echo "with-xvfb: $what did not start" >&2
            cat "$log" >&2
            exit 1
        fi
        tries=$((tries + 1))
        sleep 0.05
    done
}

# With many Xvfb servers starting at once, one now and then fails to compile
# its keymap and ends; such a start is tried again.
for attempt in 1 2 3; do
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$runtime/display" 2>"$runtime/xvfb.log" &
    xvfb_pid=$!
    tries=0
    while kill -0 "$xvfb_pid" 2>/dev/null && ! grep -q '^[0-9][0-9]*$' "$runtime/display" && [ "$tries" -lt 200 ]; do
        tries=$((tries + 1))
        sleep 0.05
    done
    if kill -0 "$xvfb_pid" 2>/dev/null || [ "$attempt" -eq 3 ] ||
        ! grep -q 'Failed to compile keymap' "$runtime/xvfb.log"; then
        break
    fi
    wait "$xvfb_pid" 2>/dev/null
done
await "$xvfb_pid" Xvfb "$runtime/xvfb.log" grep -q '^[0-9][0-9]*$' "$runtime/display"

dbus-daemon --session --nofork --nopidfile --address="unix:path=$runtime/bus" 2>"$runtime/bus.log" &
bus_pid=$!
await "$bus_pid" dbus-daemon "$runtime/bus.log" test -S "$runtime/bus"

unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_DESKTOP DESKTOP_SESSION
DISPLAY=":$(cat "$runtime/display")" XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/bus" "$@"
