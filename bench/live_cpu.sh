#!/usr/bin/env bash
# CPU cost of live TV: efir on the simulated card (a 704x576 YUYV picture at 25 frames a
# second) against a GStreamer pipeline doing the same work on the same picture size,
#   videotestsrc is-live=true ! YUY2 704x576 25/1 ! videobalance ! videoconvert ! videoscale
#   ! (the size efir shows) ! ximagesink,
# in two cases: efir's video window at its normal size, with the pipeline scaled to that size,
# and full screen at 1920x1080 (efir by a double-click on the video window), with the pipeline
# scaled to 1920x1080. Each run starts a fresh program (efir with a fresh configuration folder),
# waits for its picture, lets it settle for a second and then takes 20 s: user + sys CPU
# seconds of the program's process from /proc/PID/stat, and of the X server over the same span.
# Both players share one Xvfb; efir and the pipeline alternate (efir, pipeline, efir, ...) so
# that load from elsewhere falls on both. A run whose program did not show its picture at the
# expected size, or ended early, is an error, never a missing value.
# Prints every run, then for each case the medians and spread (lowest..highest) of the program
# alone and of program + X server, and the ratio efir / pipeline. Targets, on the program alone:
# window at most 0.4x the pipeline, full screen at most 0.5x.
#
# Needs a Release efir (scripts/build, or EFIR=path); the tools come from scripts/setup --tests,
# which this script runs first. RUNS sets the number of efir/pipeline pairs per case (3).
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
scripts/setup --tests
efir=$(realpath "${EFIR:-build/efir}")
runs=${RUNS:-3}
span=20
screen=1920x1080

work=$(mktemp -d)
started=()
cleanup() {
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "live_cpu: $*" >&2
    exit 1
}

Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
started+=("$xvfb")
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"

ticks=$(getconf CLK_TCK)
cpu() {  # user + sys clock ticks of a process; the name in field 2 may hold spaces
    [ -r "/proc/$1/stat" ] || fail "process $1 has ended"
    sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}
seconds() { awk -v t="$1" -v hz="$ticks" 'BEGIN { printf "%.2f", t / hz }'; }

# Waits up to 20 s for the command to succeed.
wait_until() {
    local what=$1 deadline=$((SECONDS + 20))
    shift
    until "$@" >/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || fail "waited 20 s for $what"
        sleep 0.1
    done
}
first_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 | grep .; }
geometry() {  # "WxH+X+Y" of a window
    xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } /Absolute upper-left X:/ { x = $4 }
        /Absolute upper-left Y:/ { y = $4 } END { print w "x" h "+" x "+" y }'
}
# Geometry of the largest viewable window named TV: the full-screen one once it is shown.
largest_tv_window() {
    for id in $(xdotool search --onlyvisible --name "^TV$"); do
        geometry "$id" | awk -F'[x+]' '{ print $1 * $2, $0 }'
    done | sort -n | tail -1 | cut -d' ' -f2
}
tv_window_is() { [ "$(largest_tv_window)" = "$1" ]; }
# The test card's first bar (grey 191) at a screen point, within 24 on every channel.
grey_bar_at() {
    import -window root "$work/shot.png"
    convert "$work/shot.png" -crop "1x1+$1+$2" -depth 8 txt:- | tail -1 |
        sed -E 's/.*\(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3/' |
        awk '{ for (i = 1; i <= 3; i++) if ($i < 167 || $i > 215) exit 1 }'
}

# Prints and keeps "case player program-seconds X-seconds" for one process over the span.
measure() {
    local case=$1 run=$2 player=$3 pid=$4 p0 x0 p1 x1 p x
    sleep 1
    p0=$(cpu "$pid")
    x0=$(cpu "$xvfb")
    sleep "$span"
    p1=$(cpu "$pid")
    x1=$(cpu "$xvfb")
    p=$(seconds $((p1 - p0)))
    x=$(seconds $((x1 - x0)))
    printf 'run %d %-6s %-8s %s s (X server %s s)\n' "$run" "$case" "$player" "$p" "$x"
    echo "$case $player $p $x" >>"$work/results"
}

stop() {
    kill "$1"
    wait "$1" 2>/dev/null || true
}

# The size of efir's video window in the window case, for the pipeline to scale to.
window_size=

run_efir() {
    local case=$1 run=$2
    XDG_CONFIG_HOME="$work/config-$case-$run" HOME="$work" "$efir" --card sim >"$work/efir.log" 2>&1 &
    local pid=$!
    started+=("$pid")
    local video
    wait_until "efir's video window" first_window "^TV$"
    video=$(first_window "^TV$")
    local at  # a point of the first bar, and where it is once the video is on the screen
    at=$(geometry "$video" | awk -F'[x+]' '{ print $3 + 8, $4 + 22 }')
    wait_until "efir's picture" grey_bar_at $at
    if [ "$case" = window ]; then
        window_size=$(geometry "$video" | cut -d+ -f1)
    else
        read -r x y <<<"$at"
        xdotool mousemove "$x" "$y" click --repeat 2 --delay 80 1
        wait_until "efir in full screen at $screen" tv_window_is "$screen+0+0"
        at="40 100"
        wait_until "efir's picture in full screen" grey_bar_at $at
    fi
    measure "$case" "$run" efir "$pid"
    grey_bar_at $at || fail "efir's picture went away during the $case run"
    stop "$pid"
}

run_peer() {
    local case=$1 run=$2 size=$3
    gst-launch-1.0 -q videotestsrc is-live=true \
        ! video/x-raw,format=YUY2,width=704,height=576,framerate=25/1 \
        ! videobalance ! videoconvert ! videoscale \
        ! "video/x-raw,width=${size%x*},height=${size#*x}" ! ximagesink >"$work/peer.log" 2>&1 &
    local pid=$!
    started+=("$pid")
    wait_until "the pipeline's window" first_window "^gst-launch-1.0$"
    local got
    got=$(geometry "$(first_window "^gst-launch-1.0$")" | cut -d+ -f1)
    [ "$got" = "$size" ] || fail "the pipeline's window is $got, not $size"
    measure "$case" "$run" pipeline "$pid"
    stop "$pid"
}

for run in $(seq "$runs"); do
    run_efir window "$run"
    run_peer window "$run" "$window_size"
    run_efir full "$run"
    run_peer full "$run" "$screen"
done

# Median and spread of one column (3: the program, 5: program + X server) of a player's runs.
summary() {
    awk -v c="$1" -v p="$2" '$1 == c && $2 == p { $5 = $3 + $4; print $'"$3"' }' "$work/results" |
        sort -g | awk '{ a[NR] = $1 } END { m = NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
            printf "%.2f %.2f %.2f", m, a[1], a[NR] }'
}
echo "CPU seconds over ${span} s of live TV, medians (spread) of $runs runs each, efir and pipeline alternated:"
for case in window full; do
    if [ "$case" = window ]; then
        size=$window_size target=0.40
    else
        size=$screen target=0.50
    fi
    read -r e e_lo e_hi <<<"$(summary "$case" efir 3)"
    read -r g g_lo g_hi <<<"$(summary "$case" pipeline 3)"
    read -r ex ex_lo ex_hi <<<"$(summary "$case" efir 5)"
    read -r gx gx_lo gx_hi <<<"$(summary "$case" pipeline 5)"
    echo "$case $size:"
    echo "  efir              $e ($e_lo..$e_hi), with X server $ex ($ex_lo..$ex_hi)"
    echo "  GStreamer peer    $g ($g_lo..$g_hi), with X server $gx ($gx_lo..$gx_hi)"
    awk -v e="$e" -v g="$g" -v ex="$ex" -v gx="$gx" -v t="$target" \
        'BEGIN { printf "  efir / peer      %.2f (target %.2f at most), with X server %.2f\n", e / g, t, ex / gx }'
done
