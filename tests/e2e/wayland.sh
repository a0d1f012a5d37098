#!/usr/bin/env bash
# On a Wayland desktop efir runs through XWayland when there is one, where its windows keep
# their places; without XWayland it still runs and says what is missing. Each under a headless
# Weston of the test's own.
source "$(dirname "$0")/lib.sh"

command -v weston >/dev/null || fail "weston is not installed (scripts/setup --tests)"
LACKS="efir: running on Wayland without XWayland: no desktop display, and the windows' places are chosen by the compositor"
WESTON_PID=

# Weston ends its Xwayland itself; it is ended too in case Weston cannot.
stop_weston() {
    [ -n "$WESTON_PID" ] || return 0
    local children
    children=$(pgrep -P "$WESTON_PID" || true)
    kill "$WESTON_PID" 2>/dev/null || true
    wait "$WESTON_PID" 2>/dev/null || true
    [ -z "$children" ] || kill $children 2>/dev/null || true
    WESTON_PID=
}
trap 'stop_weston; cleanup' EXIT

export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
export WAYLAND_DISPLAY=efir-test XDG_SESSION_TYPE=wayland
unset QT_QPA_PLATFORM

# A headless Weston with the options given, once its socket is there.
start_weston() {
    weston --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --width=1280 --height=1024 \
        "$@" >"$WORK/weston.log" 2>&1 &
    WESTON_PID=$!
    wait_until "Weston's socket" test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY"
}

# The id of the window with this exact name on the X display, from the whole window tree.
x_window() { xwininfo -root -tree | awk -v name="\"$1\":" 'index($0, name) { print $1; exit }' | grep .; }
x_window_shown() {
    local id
    id=$(x_window "$1") && viewable "$id"
}

# With XWayland: the X display Weston opened is where both windows are.
start_weston --xwayland
wait_until "Weston's X display" grep -q "xserver listening on display" "$WORK/weston.log"
DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$WORK/weston.log" | head -1)
export DISPLAY
"$EFIR" --card sim >"$WORK/efir.log" 2>&1 &
EFIR_PID=$!
wait_until "the panel on XWayland" x_window_shown "TV & Radio control"
wait_until "the video window on XWayland" x_window_shown "TV"
grep -qF "$LACKS" "$WORK/efir.log" && fail "efir said it lacks XWayland while running on it"
close_window "$(x_window "TV & Radio control")"
wait_exit
stop_weston

# Without XWayland: efir runs as a Wayland client, says what it cannot do there, and stays up.
export XDG_CONFIG_HOME=$WORK/config-wayland
unset DISPLAY
start_weston
"$EFIR" --card sim >"$WORK/efir.log" 2>&1 &
EFIR_PID=$!
wait_until "the line on what is missing" grep -qxF "$LACKS" "$WORK/efir.log"
deadline=$((SECONDS + 3))
while [ "$SECONDS" -lt "$deadline" ]; do
    efir_ended && fail "efir ended on Wayland without XWayland"
    sleep 0.2
done
[ "$(grep -cF "$LACKS" "$WORK/efir.log")" -eq 1 ] || fail "the line on what is missing came more than once"
kill -TERM "$EFIR_PID"
wait_until "efir to end on SIGTERM" efir_ended
status=0
wait "$EFIR_PID" || status=$?
EFIR_PID=
# SIGTERM runs the close, which saves.
[ "$status" -eq 0 ] || fail "efir ended with status $status on SIGTERM, not by its close"
[ "$(stat -c %s "$XDG_CONFIG_HOME/efir/CH.dat")" -eq 428 ] || fail "SIGTERM did not save CH.dat"
echo "wayland: ok"
