#!/usr/bin/env bash
# What a recording hears: a TV recording over a channel change holds both stations' tones in
# one file, and a radio recording holds the station's programme as the speakers play it.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/record_lib.sh"
REC=$WORK/recordings
start_private_pulse
start_efir --record-dir "$REC"
# "Автонастройка" finds the stations; the third button is channel 6, "a" steps to channel 8.
xdotool mousemove $((482 + 110)) $((168 + 100)) click 3
wait_until "the popup menu" menu_at $((482 + 110)) $((168 + 100))
: >"$WORK/trace"
xdotool key Down Down Return
wait_until "the scan to end" after_trace_line "^tuner AutoTune 69 " "^tuner put_Channel "
page_click 59 18
wait_trace "^tuner put_Channel 6 0 0$"

record_key
wait_until "a file in the recordings folder" recorded_file .mkv
sleep 3  # channel 6
: >"$WORK/trace"
xdotool windowfocus --sync "$VIDEO" key a
wait_trace "^tuner put_Channel 8 0 0$"
sleep 3  # channel 8
record_key
wait_finished
grep -q "^efir: recorded .* 0 dropped" "$WORK/efir.log" || fail "the channel change counted as drops"
file=$(recorded_file .mkv)
# Each station sounds a tone of its own: 300 Hz and 50 Hz more for each station before it. The
# first channel is heard from the start, the second up to the end, however late the key came.
duration=$(probe_value "$file" duration)
before=$(dominant_frequency "$file" 0.5 2.5)
after=$(dominant_frequency "$file" "$(awk -v d="$duration" 'BEGIN { print d - 2.5 }')" \
    "$(awk -v d="$duration" 'BEGIN { print d - 0.5 }')")
echo "channel 6: $before Hz, channel 8: $after Hz"
[ "$before" -ge 398 ] && [ "$before" -le 402 ] || fail "channel 6's tone is not in the file"
[ "$after" -ge 448 ] && [ "$after" -le 452 ] || fail "channel 8's tone is not in the file"

# The radio on 106.60 MHz: four notches on the 10 MHz digit, two on 1 MHz, one on 0.5, one on
# 0.1 from 64.00.
page_click 32 -12  # "Radio"
wait_trace "^chip 6400$"
led_x=$((482 + 2 + 4)); led_y=$((168 + 21 + 4 + 15))
xdotool mousemove $((led_x + 28)) $led_y click 4 click 4 click 4 click 4
xdotool mousemove $((led_x + 48)) $led_y click 4 click 4
xdotool mousemove $((led_x + 66)) $led_y click 4
xdotool mousemove $((led_x + 85)) $led_y click 4
wait_trace "^chip 10660$"
# The speakers are heard from before the recording starts until after it ends, so what the file
# holds is a stretch of what they played; the station's programme is a melody that goes round.
parec -d speakers.monitor --format=s16le --channels=1 --rate=16000 >"$WORK/speakers.raw" &
parec_pid=$!
wait_until "the speakers to be heard" test -s "$WORK/speakers.raw"
record_key
wait_until "a radio recording" recorded_file .opus
sleep 6  # what is recorded
record_key
wait_finished 2
kill "$parec_pid"
wait "$parec_pid" || true
close_window "$PANEL"
wait_exit
file=$(recorded_file .opus)
duration=$(probe_value "$file" duration)
recorded_notes "$file" >"$WORK/recorded.notes"
notes <"$WORK/speakers.raw" >"$WORK/heard.notes"
echo "radio: $duration s; notes (semitone pieces) recorded: $(held "$WORK/recorded.notes" 3 | tr '\n' ' ')," \
    "from the speakers: $(held "$WORK/heard.notes" 3 | tr '\n' ' ')"
awk -v d="$duration" 'BEGIN { exit !(d >= 5) }' || fail "the radio recording is shorter than 5 s"
# Sound alone has no frames to count: its end line says how long it is.
grep -qE "^efir: recorded $file \([0-9]+\.[0-9] s, [0-9]+ bytes\)$" "$WORK/efir.log" ||
    fail "the radio recording's end line: $(grep "^efir: recorded $file" "$WORK/efir.log")"
same_melody "$WORK/recorded.notes" "$WORK/heard.notes" ||
    fail "the radio recording does not hold the station the speakers play"
echo "record_sound: ok"
