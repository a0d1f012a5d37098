#!/usr/bin/env bash
# A card whose sound goes by a cable to the computer's line-in: with --audio line-in efir plays
# the sound server's default source to the speakers in place of the card's own sound, and
# records it. The line-in here is a source of the private server carrying a 700 Hz tone; the
# simulated card's own tone on its first channel is 300 Hz. The speakers, a null sink read back
# with parec, may skip under load, which moves the measured peak by a few Hz.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/record_lib.sh"
REC=$WORK/recordings

start_private_pulse
pactl load-module module-null-sink sink_name=cable >/dev/null
pactl load-module module-remap-source master=cable.monitor source_name=line >/dev/null
pactl set-default-source line
gst-launch-1.0 -q audiotestsrc is-live=true freq=700 ! pulsesink device=cable >/dev/null 2>&1 &
TONE_PID=$!
trap 'kill $TONE_PID 2>/dev/null; cleanup' EXIT

start_efir --audio line-in --record-dir "$REC"
record_key
wait_until "a file in the recordings folder" recorded_file .mkv
timeout 4 parec -d speakers.monitor --format=s16le --channels=1 --rate=16000 \
    >"$WORK/speakers.raw" || true
record_key
wait_finished
close_window "$PANEL"
wait_exit
file=$(recorded_file .mkv)
recorded=$(dominant_frequency "$file" 1 3)
heard=$("$TOOLS/efir_dominant" 16000 <"$WORK/speakers.raw")
echo "line-in: $recorded Hz recorded, $heard Hz from the speakers"
[ "$recorded" -ge 690 ] && [ "$recorded" -le 710 ] || fail "the recording does not hold the line-in"
[ "$heard" -ge 685 ] && [ "$heard" -le 715 ] || fail "the speakers do not play the line-in"
grep -q "silent" "$WORK/efir.log" && fail "a recording with the line-in's sound said it was silent"
echo "record_line_in: ok"
