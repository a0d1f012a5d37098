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
X_PID=

cleanup() {
    [ -n "$EFIR_PID" ] && kill "$EFIR_PID" 2>/dev/null || true
    [ -n "$PULSE_PID" ] && kill "$PULSE_PID" 2>/dev/null || true
    [ -n "$X_PID" ] && kill "$X_PID" 2>/dev/null || true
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
    wait_until "the private sound server" pulse_answers
}

pulse_answers() { pactl info >/dev/null 2>&1; }

# An X server of the test's own, for what must not reach the shared one (killing it, clients of
# another user: it lets any local client in); sets DISPLAY and X_PID.
own_x_server() {
    rm -f "$WORK/display"
    Xvfb -displayfd 1 -ac -screen 0 1280x1024x24 -nolisten tcp >"$WORK/display" 2>/dev/null &
    X_PID=$!
    wait_until "an X server of our own" grep -qx "[0-9][0-9]*" "$WORK/display"
    export DISPLAY=:$(cat "$WORK/display")
}

# Starts the program and returns once it has tuned its channel and shows a picture.
start_efir() {
    "$EFIR" --card sim --sim-trace "$WORK/trace" "$@" >"$WORK/efir.log" 2>&1 &
    EFIR_PID=$!
    PANEL=$(window_id "^TV & Radio control$")
    VIDEO=$(window_id "^TV$")
    wait_shown "$PANEL"
    wait_shown "$VIDEO"
    wait_trace "^tuner put_Channel "
    wait_until "a picture in the video window" picture_shown
}

# The video window holds a picture rather than its plain background.
picture_shown() {
    screenshot started
    [ "$(convert "$WORK/started.png" -crop 235x187+219+178 -format %k info:)" -gt 2 ]
}

# Runs the command until it succeeds, for up to 20 s, then fails the test naming what it
# waited for. Everything that happens asynchronously is waited for this way, never slept for.
wait_until() {
    local what=$1 deadline=$((SECONDS + 20))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "waited 20 s for $what"
        sleep 0.1
    done
}

# How many trace lines match the pattern; 0 before the program has written the file.
trace_count() {
    local n
    n=$(grep -sc "$1" "$WORK/trace" || true)
    echo "${n:-0}"
}
has_trace_lines() { [ "$(trace_count "$1")" -ge "$2" ]; }

# Waits until the trace holds at least N (1 unless given) lines matching the pattern.
wait_trace() {
    local n=${2:-1}
    wait_until "$n trace line(s) matching $1" has_trace_lines "$1" "$n"
}

first_window() { xdotool search --name "$1" 2>/dev/null | head -1 | grep .; }

# The id of the first window whose name matches, waiting up to 20 s.
window_id() {
    wait_until "a window named $1" first_window "$1" >/dev/null
    first_window "$1"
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
    local shot=$1 deadline=$((SECONDS + 10))
    shift
    until screenshot "$shot" && (expect_pixel "$shot" "$@") 2>/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] ||
            fail "waited 10 s for pixel $1,$2 of $shot to be $3 $4 $5; it is $(pixel "$shot" "$1" "$2")"
        sleep 0.1
    done
}

# Geometry "WxH+X+Y" of the viewable window named TV that covers the most of the screen.
largest_tv_window() {
    for id in $(xdotool search --onlyvisible --name "^TV$"); do
        xwininfo -id "$id" | awk '/Width:/ {w=$2} /Height:/ {h=$2} /Absolute upper-left X:/ {x=$4}
            /Absolute upper-left Y:/ {y=$4} END {print w*h, w "x" h "+" x "+" y}'
    done | sort -n | tail -1 | cut -d' ' -f2
}
tv_window_is() { [ "$(largest_tv_window)" = "$1" ]; }

viewable() { xwininfo -id "$1" 2>/dev/null | grep -q "Map State: IsViewable"; }
wait_shown() { wait_until "window $1 to be shown" viewable "$1"; }
hidden() { ! viewable "$1"; }
wait_gone() { wait_until "window $1 to go away" hidden "$1"; }

close_window() { "$TOOLS/efir_xclose" "$1"; }

efir_ended() { ! kill -0 "$EFIR_PID" 2>/dev/null; }
wait_exit() {
    wait_until "efir to end" efir_ended
    wait "$EFIR_PID" || true
    EFIR_PID=
}

# Panel client area at 482,168; its pages start below the 19-pixel tabs.
page_click() { xdotool mousemove $((482 + 2 + $1)) $((168 + 21 + $2)) click 1; }

# The "Play" tab, and in its file dialog the file $1.
play_file() {
    xdotool mousemove $((482 + 75)) $((168 + 9)) click 1
    local dialog
    dialog=$(window_id "^Open")
    wait_shown "$dialog"
    xdotool windowfocus --sync "$dialog" type --delay 20 "$1"
    xdotool key Return
    wait_gone "$dialog"
}

# A popup menu opens with its top-left corner at the click.
menu_at() {
    local id
    id=$(xwininfo -root -children | awk -v at="+$1+$2" '$NF == at { print $1 }')
    [ -n "$id" ] && viewable "$id"
}

# The trace, from the first line matching the first pattern on, has a line matching the second.
after_trace_line() { sed -n "\\|$1|,\$p" "$WORK/trace" | grep -q "$2"; }
