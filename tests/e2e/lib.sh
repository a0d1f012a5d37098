# Shared helpers of the end-to-end tests: a private configuration folder, the real program
# under the current X display, screenshots and pixel reads.
set -euo pipefail

EFIR=${1:?usage: test.sh path/to/efir}
TOOLS=$(dirname "$EFIR")
WORK=$(mktemp -d)
export XDG_CONFIG_HOME=$WORK/config
export HOME=$WORK
EFIR_PID=
PULSE_PID=

cleanup() {
    [ -n "$EFIR_PID" ] && kill "$EFIR_PID" 2>/dev/null || true
    [ -n "$PULSE_PID" ] && kill "$PULSE_PID" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [ -f "$WORK/trace" ] && { echo "--- trace" >&2; tail -40 "$WORK/trace" >&2; }
    [ -s "$WORK/efir.log" ] && { echo "--- efir" >&2; tail -20 "$WORK/efir.log" >&2; }
    [ -n "$EFIR_PID" ] && ! kill -0 "$EFIR_PID" 2>/dev/null && {
        wait "$EFIR_PID"
        echo "--- efir ended with status $?" >&2
    }
    exit 1
}

# A private PulseAudio with one stereo null sink, "speakers", as the default output.
start_private_pulse() {
    export XDG_RUNTIME_DIR=$WORK/pulse
    mkdir -p "$XDG_RUNTIME_DIR"
    export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/native
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=true \
        -L "module-native-protocol-unix socket=$XDG_RUNTIME_DIR/native auth-anonymous=1" \
        -L "module-null-sink sink_name=speakers channels=2" >"$WORK/pulse.log" 2>&1 &
    PULSE_PID=$!
    for _ in $(seq 50); do pactl info >/dev/null 2>&1 && return; sleep 0.1; done
    fail "no private sound server"
}

start_efir() {
    "$EFIR" --card sim --sim-trace "$WORK/trace" "$@" >"$WORK/efir.log" 2>&1 &
    EFIR_PID=$!
    PANEL=$(window_id "^TV & Radio control$")
    VIDEO=$(window_id "^TV$")
    sleep 1  # a few frames
}

# The id of the first window whose name matches, waiting up to 20 s.
window_id() {
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --name "$1" 2>/dev/null | head -1) && [ -n "$id" ] && { echo "$id"; return; }
        sleep 0.2
    done
    fail "no window named $1"
}

screenshot() { import -window root "$WORK/$1.png"; }

# "R G B" of one pixel of a screenshot.
pixel() {
    convert "$WORK/$1.png" -crop "1x1+$2+$3" -depth 8 txt:- | tail -1 |
        sed -E 's/.*\(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3/'
}

# Passes when the pixel is within 24 of the colour on every channel.
expect_pixel() {
    local shot=$1 x=$2 y=$3 r=$4 g=$5 b=$6 got
    got=$(pixel "$shot" "$x" "$y")
    read -r gr gg gb <<<"$got"
    for pair in "$gr $r" "$gg $g" "$gb $b"; do
        set -- $pair
        [ $(( $1 > $2 ? $1 - $2 : $2 - $1 )) -le 24 ] || fail "pixel $x,$y of $shot is $got, expected $r $g $b"
    done
}

# Takes screenshots until the pixel has the colour, for up to 10 s.
wait_pixel() {
    local shot=$1
    shift
    for _ in $(seq 40); do
        screenshot "$shot"
        (expect_pixel "$shot" "$@") 2>/dev/null && return
        sleep 0.25
    done
    expect_pixel "$shot" "$@"
}

# Waits up to 20 s for a window to go away.
wait_gone() {
    for _ in $(seq 100); do
        xwininfo -id "$1" 2>/dev/null | grep -q "IsViewable" || return 0
        sleep 0.2
    done
    fail "window $1 is still shown"
}

close_window() { "$TOOLS/efir_xclose" "$1"; }

wait_exit() {
    for _ in $(seq 100); do
        kill -0 "$EFIR_PID" 2>/dev/null || { wait "$EFIR_PID" || true; EFIR_PID=; return; }
        sleep 0.2
    done
    fail "efir did not end"
}
