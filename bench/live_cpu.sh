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
# window at most 0.35x the pipeline, full screen at most 0.45x; with the X server counted, no
# more than the build before the one-pass picture (ec88afe; run with EFIR= its efir, right
# after, as README does).
#
# Needs a Release efir (scripts/build, or EFIR=path); the tools come from scripts/setup --tests,
# which this script runs first. RUNS sets the number of efir/pipeline pairs per case (3).
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
scripts/setup --tests
efir=$(realpath "${EFIR:-build/efir}")
runs=${RUNS:-3}
name=live_cpu warmup=1 span=20
screen=1920x1080
source bench/lib.sh
start_xvfb "$screen"

# The test card's first bar (grey 191) at a screen point, within 24 on every channel.
grey_bar_at() {
    import -window root "$work/shot.png"
    convert "$work/shot.png" -crop "1x1+$1+$2" -depth 8 txt:- | tail -1 |
        sed -E 's/.*\(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3/' |
        awk '{ for (i = 1; i <= 3; i++) if ($i < 167 || $i > 215) exit 1 }'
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

echo "CPU seconds over ${span} s of live TV, medians (spread) of $runs runs each, efir and pipeline alternated:"
report window "window $window_size" pipeline "GStreamer peer" 0.35
report full "full $screen" pipeline "GStreamer peer" 0.45
