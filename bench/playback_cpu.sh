#!/usr/bin/env bash
# CPU cost of playing a media file: efir's Play page showing a 1280x720 25 fps VP8 file (about
# 4 Mb/s, a moving zone plate with a running clock, Vorbis sound), against gst-play-1.0 with
# ximagesink on the same file, both under one Xvfb, in two cases: a 1280x720 video window, and
# full screen at 1920x1080. efir goes full screen by a double-click on its video window.
# gst-play has no full-screen command, so its window is resized to the whole 1920x1080 screen
# with xdotool; ximagesink then asks for pictures of the window's size and playbin scales to it.
# Each run measures 10 s of playback from half a second after it started (and after the switch
# to full screen): user + sys CPU seconds of the player's process from /proc/PID/stat, and of
# the X server over the same span. efir and gst-play alternate so that load from elsewhere falls
# on both. A run whose picture did not move at the end of the span, or was not the expected
# size, or whose player ended early, is an error, never a missing value.
# Prints every run, then for each case the medians and spread (lowest..highest) of the player
# alone and of player + X server, and the ratio efir / gst-play (target: 1.0 at most, on the
# player alone).
#
# Needs a Release efir (scripts/build, or EFIR=path); the tools come from scripts/setup --tests,
# which this script runs first. RUNS sets the number of efir/gst-play pairs per case (5).
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
scripts/setup --tests
efir=$(realpath "${EFIR:-build/efir}")
runs=${RUNS:-5}
name=playback_cpu warmup=0.5 span=10
screen=1920x1080
source bench/lib.sh

# Longer than a run needs, so that playback never ends within one.
movie="$work/zone plate 720p.webm"
echo "making the 20 s 1280x720 VP8 file..." >&2
gst-launch-1.0 -q \
    videotestsrc num-buffers=500 pattern=zone-plate kx2=20 ky2=20 kt=1 \
    ! video/x-raw,width=1280,height=720,framerate=25/1 ! timeoverlay font-desc="Sans 48" \
    ! vp8enc deadline=1 cpu-used=4 threads=2 target-bitrate=4500000 end-usage=cbr \
    keyframe-max-dist=50 ! webmmux name=mux ! filesink location="$movie" \
    audiotestsrc num-buffers=2000 samplesperbuffer=441 ! audio/x-raw,rate=44100,channels=2 \
    ! vorbisenc ! mux. || fail "cannot make the file"

start_xvfb "$screen"

# The picture in the screen area "WxH+X+Y" is playing: two screenshots a third of a second
# apart differ there, and its top left corner is not a plain border.
check_playing() {
    local player=$1 area=$2 changed colours
    import -window root -crop "$area" +repage "$work/a.png"
    sleep 0.3
    import -window root -crop "$area" +repage "$work/b.png"
    changed=$(compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true)
    colours=$(convert "$work/b.png" -crop 64x64+0+0 -format %k info:)
    awk -v n="${changed%% *}" 'BEGIN { exit !(n > 0) }' || fail "$player's picture in $area did not move"
    [ "$colours" -gt 4 ] || fail "$player's picture does not fill $area"
}

run_efir() {
    local case=$1 run=$2
    XDG_CONFIG_HOME="$work/config-$case-$run" HOME="$work" "$efir" >"$work/efir.log" 2>&1 &
    local pid=$!
    started+=("$pid")
    local panel video X Y
    panel=$(window_id "^TV & Radio control$")
    video=$(window_id "^TV$")
    eval "$(xdotool getwindowgeometry --shell "$panel")"
    xdotool mousemove $((X + 75)) $((Y + 9)) click 1  # the "Play" tab
    window_id "^Open" >/dev/null
    sleep 0.5
    xdotool type --delay 10 "$movie"
    xdotool key Return
    sleep 1
    # Beside the panel, the size of the picture.
    xdotool windowmove "$video" 620 0 windowsize "$video" 1280 720
    sleep 0.5
    xdotool mousemove $((X + 2 + 36 + 11)) $((Y + 21 + 4 + 11)) click 1  # play
    local area=1280x720+620+0
    if [ "$case" = full ]; then
        xdotool mousemove $((620 + 640)) 360 click --repeat 2 --delay 80 1
        wait_until "efir in full screen at $screen" tv_window_is "$screen+0+0"
        area=$screen+0+0
    fi
    measure "$case" "$run" efir "$pid"
    check_playing efir "$area"
    stop "$pid"
}

run_gst_play() {
    local case=$1 run=$2
    gst-play-1.0 --videosink=ximagesink "$movie" >"$work/gst-play.log" 2>&1 &
    local pid=$!
    started+=("$pid")
    local window area
    window=$(window_id "^gst-play-1.0$")
    if [ "$case" = full ]; then
        xdotool windowmove "$window" 0 0 windowsize "$window" "${screen%x*}" "${screen#*x}"
    fi
    area=$(geometry "$window")
    [ "$case" = window ] || [ "$area" = "$screen+0+0" ] || fail "gst-play's window is $area, not $screen+0+0"
    measure "$case" "$run" gst-play "$pid"
    check_playing gst-play "$area"
    stop "$pid"
}

for run in $(seq "$runs"); do
    run_efir window "$run"
    run_gst_play window "$run"
    run_efir full "$run"
    run_gst_play full "$run"
done

echo "CPU seconds for ${span} s of 1280x720 VP8 playback, medians (spread) of $runs runs each:"
report window "window 1280x720" gst-play "gst-play-1.0 ximagesink" 1.00
report full "full screen $screen" gst-play "gst-play-1.0 ximagesink" 1.00
