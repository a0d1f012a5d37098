#!/usr/bin/env bash
# The volume slider follows the sound server's master volume, whoever changes it, and moving
# it sets the volume: the real program against a private PulseAudio with a stereo null sink.
source "$(dirname "$0")/lib.sh"

start_private_pulse

volume() { pactl get-sink-volume speakers | grep -oE '[0-9]+%' | head -1 | tr -d %; }
slider_row() { convert "$WORK/$1.png" -crop 120x12+$((482 + 3))+$((168 + 136)) -format %# info:; }

pactl set-sink-volume speakers 20%
start_efir
screenshot low
pactl set-sink-volume speakers 90%  # another program turns it up
sleep 1
screenshot high
[ "$(slider_row low)" != "$(slider_row high)" ] || fail "the slider did not follow the server"

# Drag the slider's thumb (at 90 %) to its left end: the volume goes down to nothing.
thumb_x=$((482 + 3 + 5 + 110 * 90 / 100)); row_y=$((168 + 136 + 6))
xdotool mousemove $thumb_x $row_y mousedown 1 mousemove $((thumb_x - 40)) $row_y \
    mousemove $((482 + 1)) $row_y mouseup 1
sleep 1
[ "$(volume)" -le 2 ] || fail "moving the slider left the volume at $(volume)%"

close_window "$PANEL"
wait_exit
echo "volume: ok"
