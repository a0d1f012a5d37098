#!/usr/bin/env bash
# A user double-clicks the video for full screen and back, then puts the video on the desktop
# with "DeskTop" and brings it back with a click on the "TV" page.
source "$(dirname "$0")/lib.sh"

screen=$(xdpyinfo | awk '/dimensions:/ { print $2 }')
dblclick() { xdotool mousemove "$1" "$2" click --repeat 2 --delay 80 1; }

# Waits up to 20 s for the largest TV window to have the geometry.
wait_tv_window() {
    local deadline=$((SECONDS + 20))
    until tv_window_is "$1"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "$2: the largest TV window is $(largest_tv_window), not $1"
        sleep 0.1
    done
}

start_efir
dblclick 300 250
wait_tv_window "$screen+0+0" "no full screen"
wait_pixel full 40 100 191 191 191  # the first bar at the left edge of the screen

dblclick 300 250
wait_tv_window "235x187+219+178" "not back in the window"

xdotool mousemove $((482 + 10)) $((168 + 218)) click 1  # "DeskTop"
dblclick 300 250
wait_tv_window "$screen+0+0" "no desktop-level video window"
wait_gone "$VIDEO"
desktop=$(xdotool search --onlyvisible --name "^TV$" | while read -r id; do
    xprop -id "$id" _NET_WM_WINDOW_TYPE; done | grep -c DESKTOP || true)
[ "$desktop" -ge 1 ] || fail "the video window is not a desktop-level window"

xdotool mousemove $((482 + 110)) $((168 + 100)) click 1  # the body of the "TV" page
wait_shown "$VIDEO"
wait_tv_window "235x187+219+178" "not back in the window"

close_window "$PANEL"
wait_exit
echo "display: ok"
