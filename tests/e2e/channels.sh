#!/usr/bin/env bash
# A user scans for channels from the popup menu, picks a channel with a button, steps with
# "a", and finds the same channel again after a restart.
source "$(dirname "$0")/lib.sh"

start_efir
screenshot before

# "Автонастройка" is the second item of the panel's popup menu.
xdotool mousemove $((482 + 110)) $((168 + 100)) click 3
wait_until "the popup menu" menu_at $((482 + 110)) $((168 + 100))
: >"$WORK/trace"
xdotool key Down Down Return
# The scan ends on channel 69 and then tunes the first station found.
wait_until "the scan to end at channel 69 and tune a station" \
    after_trace_line "^tuner AutoTune 69 " "^tuner put_Channel "
[ "$(trace_count "^tuner AutoTune [0-9]* 1$")" = 13 ] || fail "the scan did not find the 13 stations"

: >"$WORK/trace"
page_click 59 18  # SpeedButton3: the third station found, channel 6
wait_trace "^tuner put_Channel 6 0 0$"
# The station's band under the bars changes colour with the station.
band_changed() { screenshot button3 && [ "$(pixel before 300 296)" != "$(pixel button3 300 296)" ]; }
wait_until "the picture to change with the station" band_changed

: >"$WORK/trace"
xdotool windowfocus --sync "$VIDEO" key a
wait_trace "^tuner put_Channel 8 0 0$"

close_window "$PANEL"
wait_exit
: >"$WORK/trace"
start_efir
grep -q "^tuner put_Channel 8 0 0$" "$WORK/trace" || fail "the restart did not tune channel 8"
close_window "$PANEL"
wait_exit
echo "channels: ok"
