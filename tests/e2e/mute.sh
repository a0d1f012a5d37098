#!/usr/bin/env bash
# F9 mutes and unmutes the sound server's default output; the "Без звука" check mark follows a
# mute set by another program, so the next F9 undoes that one.
source "$(dirname "$0")/lib.sh"

start_private_pulse
muted() { [ "$(pactl get-sink-mute speakers)" = "Mute: $1" ]; }
volume() { pactl get-sink-volume speakers | grep -oE '[0-9]+%' | head -1; }

pactl set-sink-volume speakers 40%
start_efir
xdotool windowfocus --sync "$VIDEO" key F9
wait_until "F9 to mute" muted yes
xdotool windowfocus --sync "$PANEL" key F9
wait_until "F9 on the panel to unmute" muted no
[ "$(volume)" = "40%" ] || fail "the mute moved the volume to $(volume)"

pactl set-sink-mute speakers 1  # another program mutes
# The check mark follows: "Без звука", the fifth row of the menu opened at the click, shows a
# dark mark in its box; F9 then unmutes, where a stale mark would mute again.
at_x=$((482 + 110)) at_y=$((168 + 100))
check_box_dark() {
    screenshot menu
    local darkest
    darkest=$(convert "$WORK/menu.png" -crop 14x14+$((at_x + 8))+$((at_y + 85)) -colorspace gray \
        -format '%[fx:int(minima*100)]' info:)
    [ "$darkest" -lt 30 ]
}
xdotool mousemove $at_x $at_y click 3
wait_until "the mute item to show the mute" check_box_dark
xdotool key Escape
xdotool windowfocus --sync "$VIDEO" key F9
wait_until "F9 to unmute what another program muted" muted no
close_window "$PANEL"
wait_exit
echo "mute: ok"
