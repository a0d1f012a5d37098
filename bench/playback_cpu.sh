#!/usr/bin/env bash
# CPU cost of playing a media file: efir's Play page against mpv and gst-play-1.0, on two files
# of the same 1280x720 25 fps picture (a moving zone plate with a running clock, 20 s, longer
# than a run needs): VP8 with Vorbis sound in WebM (about 4 Mb/s), and H.264 (High profile,
# about 4 Mb/s, a keyframe every 2 s) with the same sound as AAC in MP4. All three players share
# one Xvfb without a window manager, in two cases: a 1280x720 video window, and full screen at
# 1920x1080. efir goes full screen by a double-click on its video window.
# gst-play-1.0 runs with ximagesink. It has no full-screen command, so its window is resized to
# the whole screen with xdotool; ximagesink then asks for pictures of the window's size and
# playbin scales to it.
# mpv runs as `mpv --no-config --vo=x11 --hwdec=no --ao=null --sws-scaler=bilinear --no-osc
# --osd-level=0 --quiet`: no user configuration; software decoding into plain X images, as efir
# and ximagesink do; the sound decoded and dropped on the clock, as efir's and gst-play's sound
# is without a sound server; the same bilinear scaling as efir and GStreamer's videoscale (mpv's
# own default is lanczos); nothing drawn over the picture (the on-screen controller would show
# on the pointer's moves); no status line to redraw, but errors still reach its log. Its window
# is placed by --geometry like efir's, and --fs fills the screen even without a window manager.
# mpv runs without --keep-open, so a file that ran out ends the player: an error, as for the
# others.
# Each run measures 10 s of playback from half a second after it started (and after the switch
# to full screen): user + sys CPU seconds of the player's process from /proc/PID/stat, and of
# the X server over the same span. The players alternate so that load from elsewhere falls on
# all of them. A run whose picture did not move at the end of the span, or was not the expected
# size, or whose player ended early, is an error, never a missing value.
# Prints every run, then for each file and case the medians and spread (lowest..highest) of each
# player alone and of player + X server, and efir's ratio to each. Targets, on the player alone:
# efir / mpv at most 1.0 on the H.264 file, efir / gst-play at most 1.0 on the VP8 file.
#
# Needs a Release efir (scripts/build, or EFIR=path); the tools come from scripts/setup --tests,
# which this script runs first. RUNS sets the number of rounds of the three players per case (5).
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
scripts/setup --tests
efir=$(realpath "${EFIR:-build/efir}")
runs=${RUNS:-5}
name=playback_cpu warmup=0.5 span=10
screen=1920x1080
source bench/lib.sh

declare -A movie=([vp8]="$work/zone plate 720p.webm" [h264]="$work/zone plate 720p.mp4")
picture=(videotestsrc num-buffers=500 pattern=zone-plate kx2=20 ky2=20 kt=1
    ! "video/x-raw,width=1280,height=720,framerate=25/1" ! timeoverlay font-desc="Sans 48")
echo "making the 20 s 1280x720 VP8 and H.264 files..." >&2
gst-launch-1.0 -q "${picture[@]}" \
    ! vp8enc deadline=1 cpu-used=4 threads=2 target-bitrate=4500000 end-usage=cbr \
    keyframe-max-dist=50 ! webmmux name=mux ! filesink location="${movie[vp8]}" \
    audiotestsrc num-buffers=2000 samplesperbuffer=441 ! audio/x-raw,rate=44100,channels=2 \
    ! vorbisenc ! mux. || fail "cannot make the VP8 file"
gst-launch-1.0 -q "${picture[@]}" ! video/x-raw,format=I420 ! fdsink fd=1 |
    ffmpeg -loglevel error -f rawvideo -pix_fmt yuv420p -video_size 1280x720 -framerate 25 -i - \
        -i "${movie[vp8]}" -map 0:v -map 1:a -c:v libx264 -b:v 4M -g 50 -pix_fmt yuv420p \
        -c:a aac -b:a 128k "${movie[h264]}" || fail "cannot make the H.264 file"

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

window_is() { [ "$(geometry "$1")" = "$2" ]; }

# Each takes the file (vp8 or h264), the case (window or full) and the run's number.
run_efir() {
    local file=$1 case=$2 run=$3
    XDG_CONFIG_HOME="$work/config-$file-$case-$run" HOME="$work" "$efir" >"$work/efir.log" 2>&1 &
    local pid=$!
    started+=("$pid")
    local panel video X Y
    panel=$(window_id "^TV & Radio control$")
    video=$(window_id "^TV$")
    eval "$(xdotool getwindowgeometry --shell "$panel")"
    xdotool mousemove $((X + 75)) $((Y + 9)) click 1  # the "Play" tab
    window_id "^Open" >/dev/null
    sleep 0.5
    xdotool type --delay 10 "${movie[$file]}"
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
    measure "$file-$case" "$run" efir "$pid"
    check_playing efir "$area"
    stop "$pid"
}

run_mpv() {
    local file=$1 case=$2 run=$3 area=1280x720+620+0 size=--geometry=1280x720+620+0
    [ "$case" = window ] || area=$screen+0+0 size=--fs
    mpv --no-config --vo=x11 --hwdec=no --ao=null --sws-scaler=bilinear --no-osc --osd-level=0 \
        --quiet --title=mpv "$size" "${movie[$file]}" </dev/null >"$work/mpv.log" 2>&1 &
    local pid=$!
    started+=("$pid")
    local window
    window=$(window_id "^mpv$")
    wait_until "mpv's window at $area" window_is "$window" "$area"
    measure "$file-$case" "$run" mpv "$pid"
    check_playing mpv "$area"
    stop "$pid"
}

run_gst_play() {
    local file=$1 case=$2 run=$3
    gst-play-1.0 --videosink=ximagesink "${movie[$file]}" >"$work/gst-play.log" 2>&1 &
    local pid=$!
    started+=("$pid")
    local window area
    window=$(window_id "^gst-play-1.0$")
    if [ "$case" = full ]; then
        xdotool windowmove "$window" 0 0 windowsize "$window" "${screen%x*}" "${screen#*x}"
    fi
    area=$(geometry "$window")
    [ "$case" = window ] || [ "$area" = "$screen+0+0" ] || fail "gst-play's window is $area, not $screen+0+0"
    measure "$file-$case" "$run" gst-play "$pid"
    check_playing gst-play "$area"
    stop "$pid"
}

for run in $(seq "$runs"); do
    for file in vp8 h264; do
        for case in window full; do
            run_efir "$file" "$case" "$run"
            run_mpv "$file" "$case" "$run"
            run_gst_play "$file" "$case" "$run"
        done
    done
done

mpv="mpv --vo=x11" gst="gst-play-1.0 ximagesink"
echo "CPU seconds for ${span} s of 1280x720 25 fps playback, medians (spread) of $runs runs each:"
report vp8-window "VP8, window 1280x720" gst-play "$gst" 1.00 mpv "$mpv"
report vp8-full "VP8, full screen $screen" gst-play "$gst" 1.00 mpv "$mpv"
report h264-window "H.264, window 1280x720" mpv "$mpv" 1.00 gst-play "$gst"
report h264-full "H.264, full screen $screen" mpv "$mpv" 1.00 gst-play "$gst"
