#!/usr/bin/env bash
# A click on a slider's track moves it there: on the volume slider the sound server's volume
# follows. The sliders take no keys, so after a click the arrow keys and the wheel still tune
# the radio.
source "$(dirname "$0")/lib.sh"

start_private_pulse

volume() { pactl get-sink-volume speakers | grep -oE '[0-9]+%' | head -1 | tr -d %; }
near() { local v; v=$(volume); [ "$v" -ge $(($1 - 8)) ] && [ "$v" -le $(($1 + 8)) ]; }
# The track of a slider row: thumb centre x for a percentage, and the row's middle.
track_x() { echo $((482 + 3 + 5 + 110 * $1 / 100)); }
volume_y=$((168 + 136 + 6))
brightness_y=$((168 + 147 + 6))

pactl set-sink-volume speakers 20%
start_efir
xdotool mousemove "$(track_x 75)" $volume_y click 1
wait_until "a click at 75 % of the track to set the volume near 75 %" near 75
xdotool mousemove "$(track_x 30)" $volume_y click 1
wait_until "a click at 30 % of the track to set the volume near 30 %" near 30

# The radio, entered as a user does; then a click on a slider, and the keys and the wheel.
xdotool mousemove $((482 + 34)) $((168 + 9)) click 1  # the "Radio" tab
wait_trace "^chip 6400$" 2
xdotool windowfocus --sync "$PANEL"
xdotool mousemove "$(track_x 60)" $brightness_y click 1
xdotool mousemove "$(track_x 90)" $volume_y click 1
wait_until "the volume to follow the click" near 90
: >"$WORK/trace"
xdotool key Right  # +0.5 MHz, to whichever control has the keys
wait_trace "^chip 6450$"
led_x=$((482 + 2 + 4)); led_y=$((168 + 21 + 4))
xdotool mousemove $((led_x + 28)) $((led_y + 15)) click 4  # a notch up over the 10 MHz digit
wait_trace "^chip 7450$"

close_window "$PANEL"
wait_exit
echo "slider: ok"
