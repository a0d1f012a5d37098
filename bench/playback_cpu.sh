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
play_seconds=10
screen=1920x1080

work=$(mktemp -d)
started=()
cleanup() {
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "playback_cpu: $*" >&2
    exit 1
}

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
window_id() {
    wait_until "a window named $1" first_window "$1"
    first_window "$1"
}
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

# Prints and keeps "case player program-seconds X-seconds" for one process over the span.
measure() {
    local case=$1 run=$2 player=$3 pid=$4 p0 x0 p1 x1 p x
    sleep 0.5
    p0=$(cpu "$pid")
    x0=$(cpu "$xvfb")
    sleep "$play_seconds"
    p1=$(cpu "$pid")
    x1=$(cpu "$xvfb")
    p=$(seconds $((p1 - p0)))
    x=$(seconds $((x1 - x0)))
    printf 'run %d %-6s %-8s %s s (X server %s s)\n' "$run" "$case" "$player" "$p" "$x"
    echo "$case $player $p $x" >>"$work/results"
}

stop() {
    kill "$1" 2>/dev/null || fail "process $1 ended before it was stopped"
    wait "$1" 2>/dev/null || true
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

# Median and spread of one column (3: the player, 5: player + X server) of a player's runs.
summary() {
    awk -v c="$1" -v p="$2" '$1 == c && $2 == p { $5 = $3 + $4; print $'"$3"' }' "$work/results" |
        sort -g | awk '{ a[NR] = $1 } END { m = NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
            printf "%.2f %.2f %.2f", m, a[1], a[NR] }'
}
echo "CPU seconds for ${play_seconds} s of 1280x720 VP8 playback, medians (spread) of $runs runs each:"
for case in window full; do
    read -r e e_lo e_hi <<<"$(summary "$case" efir 3)"
    read -r g g_lo g_hi <<<"$(summary "$case" gst-play 3)"
    read -r ex ex_lo ex_hi <<<"$(summary "$case" efir 5)"
    read -r gx gx_lo gx_hi <<<"$(summary "$case" gst-play 5)"
    if [ "$case" = window ]; then echo "window 1280x720:"; else echo "full screen $screen:"; fi
    echo "  efir                      $e ($e_lo..$e_hi), with X server $ex ($ex_lo..$ex_hi)"
    echo "  gst-play-1.0 ximagesink   $g ($g_lo..$g_hi), with X server $gx ($gx_lo..$gx_hi)"
    awk -v e="$e" -v g="$g" -v ex="$ex" -v gx="$gx" \
        'BEGIN { printf "  efir / gst-play           %.2f (target 1.00 at most), with X server %.2f\n", e / g, ex / gx }'
done
