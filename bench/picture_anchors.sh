#!/usr/bin/env bash
# The picture controls' conversion against two well-known implementations of the same work
# on the same frame size: GStreamer's videobalance ! gamma ! videoconvert to BGRx, and
# ffmpeg's eq,hue,format=bgra from yuyv422 on one thread. Each anchor's time per frame is
# net of its source: the same pipeline with only the source, subtracted. CPU seconds (user +
# sys), medians of 5 runs. Needs efir_bench from a Release build (scripts/build); the tools
# come from scripts/setup --tests, which this script runs first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup --tests
frames=500
size=704x576
w=${size%x*} h=${size#*x}

cpu() {  # CPU seconds of one command
    local TIMEFORMAT='%U %S'
    { time "$@" >/dev/null 2>&1; } 2>&1 | awk '{ print $1 + $2 }'
}
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
per_frame_ms() {  # full-pipeline and source-only commands, as two strings
    local full=() src=()
    for _ in 1 2 3 4 5; do
        full+=("$(cpu bash -c "$1")")
        src+=("$(cpu bash -c "$2")")
    done
    local f s
    f=$(printf '%s\n' "${full[@]}" | median)
    s=$(printf '%s\n' "${src[@]}" | median)
    awk -v f="$f" -v s="$s" -v n="$frames" 'BEGIN { printf "%.3f", (f - s) * 1000 / n }'
}

caps="video/x-raw,format=YUY2,width=$w,height=$h,framerate=25/1"
gst_src="gst-launch-1.0 -q videotestsrc num-buffers=$frames pattern=smpte ! $caps"
gst=$(per_frame_ms \
    "$gst_src ! videobalance brightness=0.1 contrast=1.2 hue=0.1 saturation=1.3 ! gamma gamma=1.5 ! videoconvert n-threads=1 ! video/x-raw,format=BGRx ! fakesink" \
    "$gst_src ! fakesink")

ff_in="ffmpeg -nostdin -v error -threads 1 -filter_threads 1 -f lavfi -i testsrc2=size=$size:rate=25 -frames:v $frames"
ff=$(per_frame_ms \
    "$ff_in -vf format=yuyv422,eq=brightness=0.1:contrast=1.2:saturation=1.3:gamma=1.5,hue=h=20,format=bgra -f null -" \
    "$ff_in -vf format=yuyv422 -f null -")

# The console format: the CSV one aborts when a kernel the processor lacks was skipped.
ours=$("${EFIR_BENCH:-build/efir_bench}" --benchmark_filter='BM_ConvertAllControls/|BM_CopyFrameBytes' \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
    awk '/_median/ && $5 == "us" { printf "%s %.3f\n", $1, $4 / 1000 }')

echo "ms per 704x576 frame (CPU, medians of 5):"
echo "$ours" | sed 's|^BM_ConvertAllControls/\(.*\)_median|efir conversion, all five controls, \1|; s/^BM_CopyFrameBytes_median/memcpy of input + output bytes/'
echo "GStreamer videobalance ! gamma ! videoconvert $gst"
echo "ffmpeg eq,hue,format=bgra (1 thread) $ff"
