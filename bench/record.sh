#!/usr/bin/env bash
# A long recording as a user makes one: efir on the simulated card's sync test card
# (--sim-sync: a white frame and a 1 kHz beep at the same captured instant once a second),
# recorded in the compact format (x264 veryfast, Opus, Matroska) for MINUTES minutes (10),
# started and stopped with Ctrl+R. Reads the file back: frames, frames dropped (efir's own
# count), and the offset of the beep against its white frame over the first and the last ten
# seconds. Then the same with the card's sound clock 100 ppm fast (--sim-sound-ppm 100), whose
# offset a recorder that trusted the sound's sample count would see grow by 60 ms in 10 min.
# CPU: efir's user + sys seconds over the recording, against gst-launch-1.0 encoding a live
# 704x576 YUY2 picture and 44.1 kHz stereo sound at 25 frames a second with the same encoders
# and settings into Matroska for as long,
#   videotestsrc is-live=true pattern=smpte ! videoconvert ! x264enc speed-preset=veryfast ! mux.
#   audiotestsrc is-live=true ! audioconvert ! audioresample ! opusenc ! mux.
#   matroskamux name=mux ! filesink
# (efir also captures, shows the picture in its window and plays the sound). Target: efir at
# most 1.2x the pipeline.
#
# Needs a Release efir (scripts/build, or EFIR=path); the tools come from scripts/setup --tests,
# which this script runs first. Takes twice MINUTES and a little more.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."
scripts/setup --tests
efir=$(realpath "${EFIR:-build/efir}")
minutes=${MINUTES:-10}
span=$((minutes * 60))
name=record warmup=0
source bench/lib.sh
source tests/e2e/record_lib.sh
start_xvfb 1280x1024

# A private sound server: efir plays the card's sound there, as on a desktop.
export XDG_RUNTIME_DIR=$work/pulse
mkdir -p "$XDG_RUNTIME_DIR"
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/native
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=true \
    -L "module-native-protocol-unix socket=$XDG_RUNTIME_DIR/native auth-anonymous=1" \
    -L "module-null-sink sink_name=speakers channels=2" >"$work/pulse.log" 2>&1 &
started+=("$!")
pulse_answers() { pactl info >/dev/null 2>&1; }
wait_until "the private sound server" pulse_answers

# Offsets (beep - white frame, s) of the pairs in a range of the file, one a line.
offsets() {
    local file=$1 from=$2 to=$3
    ffmpeg -v error -ss "$from" -to "$to" -i "$file" -map 0:v \
        -vf "signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-" -f null - |
        awk '/pts_time:/ { sub(/.*pts_time:/, ""); t = $1 }
             /YAVG=/ { sub(/.*YAVG=/, ""); if ($1 + 0 > 200) print t }' >"$work/whites"
    ffmpeg -v info -nostats -ss "$from" -to "$to" -i "$file" -map 0:a \
        -af silencedetect=n=-40dB:d=0.1 -f null - 2>&1 |
        sed -nE 's/.*silence_end: ([0-9.]+).*/\1/p' >"$work/onsets"
    awk 'NR == FNR { beep[n++] = $1; next }
        { best = 1e9; for (i = 0; i < n; i++) { d = beep[i] - $1; if (d * d < best * best) best = d }
          if (best < 0.5 && best > -0.5) printf "%.4f\n", best }' "$work/onsets" "$work/whites"
}
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }

record_efir() {
    local label=$1
    local rec=$work/rec-$label
    shift
    XDG_CONFIG_HOME="$work/config-$label" HOME="$work" "$efir" --card sim --sim-sync \
        --record-dir "$rec" "$@" >"$work/efir-$label.log" 2>&1 &
    local pid=$!
    started+=("$pid")
    local panel
    panel=$(window_id "^TV & Radio control$")
    window_id "^TV$" >/dev/null
    sleep 2  # the picture runs
    xdotool windowfocus --sync "$panel" key ctrl+r
    wait_until "a recording" ls "$rec"
    local c0 c1
    c0=$(cpu "$pid")
    sleep "$span"
    c1=$(cpu "$pid")
    xdotool windowfocus --sync "$panel" key ctrl+r
    wait_until "the file finished" grep -q "^efir: recorded " "$work/efir-$label.log"
    stop "$pid"
    local file
    file=$(ls "$rec"/*.mkv)
    local first last
    first=$(offsets "$file" 0 10 | median)
    last=$(offsets "$file" $((span - 12)) $((span - 2)) | median)
    printf '%-10s %s s CPU; %s; offset %+.1f ms at the start, %+.1f ms at the end\n' "$label" \
        "$(seconds $((c1 - c0)))" "$(grep -o '([0-9]* frames, [0-9]* dropped' "$work/efir-$label.log" | tr -d '(')" \
        "$(awk -v o="$first" 'BEGIN { print o * 1000 }')" "$(awk -v o="$last" 'BEGIN { print o * 1000 }')"
    echo "$label $((c1 - c0))" >>"$work/cpu"
}

record_pipeline() {
    gst-launch-1.0 -q -e videotestsrc is-live=true pattern=smpte ! \
        video/x-raw,format=YUY2,width=704,height=576,framerate=25/1 ! videoconvert ! \
        video/x-raw,format=I420 ! x264enc speed-preset=veryfast ! queue ! mux. \
        audiotestsrc is-live=true ! audio/x-raw,format=S16LE,rate=44100,channels=2 ! \
        audioconvert ! audioresample ! opusenc ! queue ! mux. \
        matroskamux name=mux ! filesink location="$work/pipeline.mkv" >/dev/null 2>&1 &
    local pid=$!
    started+=("$pid")
    sleep 2
    local c0 c1
    c0=$(cpu "$pid")
    sleep "$span"
    c1=$(cpu "$pid")
    stop "$pid"
    printf '%-10s %s s CPU\n' pipeline "$(seconds $((c1 - c0)))"
    echo "pipeline $((c1 - c0))" >>"$work/cpu"
}

echo "recording $minutes min each, processor: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //')"
record_efir efir
record_pipeline
record_efir efir-100ppm --sim-sound-ppm 100
awk '{ t[$1] = $2 } END { printf "efir / pipeline: %.2fx CPU\n", t["efir"] / t["pipeline"] }' "$work/cpu"
