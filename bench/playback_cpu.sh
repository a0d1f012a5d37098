#!/usr/bin/env bash
# CPU cost of playing a media file: efir's Play page showing a 1280x720 25 fps VP8 file (about
# 4 Mb/s, a moving zone plate with a running clock, Vorbis sound) in a 1280x720 video window,
# against gst-play-1.0 with ximagesink on the same file, both under one Xvfb. Each run measures
# 10 s of playback from half a second after it started: user + sys CPU seconds of the player's
# process from /proc/PID/stat, and of the X server over the same span. Prints every run, the
# medians and their ratio (target: efir at most 1.3 times gst-play).
#
# Needs a Release efir (scripts/build, or EFIR=path), Xvfb, xdotool, ImageMagick, and
# gstreamer1.0-tools with gstreamer1.0-plugins-base-apps (gst-play-1.0). RUNS sets the number of
# runs of each player (5).
set -euo pipefail
cd "$(dirname "$0")/.."
efir=$(realpath "${EFIR:-build/efir}")
runs=${RUNS:-5}
play_seconds=10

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

movie="$work/zone plate 720p.webm"
echo "making the 12 s 1280x720 VP8 file..." >&2
gst-launch-1.0 -q \
    videotestsrc num-buffers=300 pattern=zone-plate kx2=20 ky2=20 kt=1 \
    ! video/x-raw,width=1280,height=720,framerate=25/1 ! timeoverlay font-desc="Sans 48" \
    ! vp8enc deadline=1 cpu-used=4 threads=2 target-bitrate=4500000 end-usage=cbr \
    keyframe-max-dist=50 ! webmmux name=mux ! filesink location="$movie" \
    audiotestsrc num-buffers=1200 samplesperbuffer=441 ! audio/x-raw,rate=44100,channels=2 \
    ! vorbisenc ! mux. || fail "cannot make the file"

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
started+=("$xvfb")
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"

ticks=$(getconf CLK_TCK)
cpu() {  # user + sys clock ticks of a process; the name in field 2 may hold spaces
    sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}
seconds() { awk -v t="$1" -v hz="$ticks" 'BEGIN { printf "%.2f", t / hz }'; }
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

window_id() {  # the first window whose name matches, waiting up to 20 s
    local id
    for _ in $(seq 100); do
        id=$(xdotool search --name "$1" 2>/dev/null | head -1) && [ -n "$id" ] && { echo "$id"; return; }
        sleep 0.2
    done
    fail "no window named $1"
}

# Measures one process over the playing span; prints "player X-server" CPU seconds.
measure() {
    sleep 0.5
    local p0 x0 p1 x1
    p0=$(cpu "$1")
    x0=$(cpu "$xvfb")
    sleep "$play_seconds"
    p1=$(cpu "$1")
    x1=$(cpu "$xvfb")
    echo "$(seconds $((p1 - p0))) $(seconds $((x1 - x0)))"
}

run_efir() {
    XDG_CONFIG_HOME="$work/config" HOME="$work" "$efir" >"$work/efir.log" 2>&1 &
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
    local result
    result=$(measure "$pid")
    # The progress bar must have moved: a third of the way in is the bar's blue, not its ground.
    import -window root "$work/shot.png"
    local rgb
    rgb=$(convert "$work/shot.png" -crop "1x1+$((X + 2 + 4 + 38))+$((Y + 21 + 32 + 8))" -depth 8 txt:- |
        tail -1 | sed -E 's/.*\(([0-9]+),([0-9]+),([0-9]+).*/\1 \2 \3/')
    read -r r _ b <<<"$rgb"
    [ "$b" -gt $((r + 60)) ] || fail "efir did not play (progress bar pixel $rgb)"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$result"
}

run_gst_play() {
    gst-play-1.0 --videosink=ximagesink "$movie" >"$work/gst-play.log" 2>&1 &
    local pid=$!
    started+=("$pid")
    local result
    result=$(measure "$pid")
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$result"
}

efir_cpu=() efir_x=() gst_cpu=() gst_x=()
for n in $(seq "$runs"); do
    read -r p x <<<"$(run_efir)"
    efir_cpu+=("$p") efir_x+=("$x")
    read -r q y <<<"$(run_gst_play)"
    gst_cpu+=("$q") gst_x+=("$y")
    echo "run $n: efir $p s (X $x s), gst-play $q s (X $y s)"
done

e=$(printf '%s\n' "${efir_cpu[@]}" | median)
g=$(printf '%s\n' "${gst_cpu[@]}" | median)
ex=$(printf '%s\n' "${efir_x[@]}" | median)
gx=$(printf '%s\n' "${gst_x[@]}" | median)
echo "CPU seconds for ${play_seconds} s of 1280x720 VP8 playback, medians of $runs runs:"
echo "efir                           $e (X server $ex)"
echo "gst-play-1.0 ximagesink        $g (X server $gx)"
awk -v e="$e" -v g="$g" 'BEGIN { printf "efir / gst-play                %.2f (target 1.30 at most)\n", e / g }'
