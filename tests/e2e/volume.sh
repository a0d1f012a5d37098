#!/usr/bin/env bash
# The volume slider follows the sound server's master volume, whoever changes it, and moving
# it sets the volume: the real program against a private PulseAudio with a stereo null sink.
source "$(dirname "$0")/lib.sh"

start_private_pulse

volume() { pactl get-sink-volume speakers | grep -oE '[0-9]+%' | head -1 | tr -d %; }
# The slider's groove is blue up to its thumb: whether it is blue at a percentage, freshly seen.
filled_at() {
    screenshot slider
    (expect_pixel slider $((482 + 3 + 5 + 110 * $1 / 100)) $((168 + 141)) 56 161 227) 2>/dev/null
}
shows_low() { filled_at 5 && ! filled_at 60; }
silent() { [ "$(volume)" -le 2 ]; }

pactl set-sink-volume speakers 20%
start_efir
wait_until "the slider to show 20 %" shows_low
pactl set-sink-volume speakers 90%  # another program turns it up
wait_until "the slider to follow the server to 90 %" filled_at 60

# Drag the slider's thumb (at 90 %) to its left end: the volume goes down to nothing.
thumb_x=$((482 + 3 + 5 + 110 * 90 / 100)); row_y=$((168 + 136 + 6))
xdotool mousemove $thumb_x $row_y mousedown 1 mousemove $((thumb_x - 40)) $row_y \
    mousemove $((482 + 1)) $row_y mouseup 1
wait_until "the slider to turn the volume down to nothing" silent

close_window "$PANEL"
wait_exit
echo "volume: ok"
