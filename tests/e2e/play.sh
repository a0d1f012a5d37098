#!/usr/bin/env bash
# A user switches to "Play", chooses a file in the dialog, plays it in the video window, and
# comes back to "TV" with the test card on screen again.
source "$(dirname "$0")/lib.sh"

# A green movie with a name that needs care: spaces and "#". (Names with quotes, "?", "%" and
# Cyrillic letters are opened by the player's own tests; typing them here would test xdotool.)
movie="$WORK/green movie #1.webm"
gst-launch-1.0 -q videotestsrc num-buffers=75 pattern=green ! video/x-raw,width=320,height=240,framerate=25/1 \
    ! vp8enc deadline=1 ! webmmux ! filesink location="$movie" || fail "cannot make the test movie"

start_efir
xdotool mousemove $((482 + 75)) $((168 + 9)) click 1  # the "Play" tab
dialog=$(window_id "^Open")
sleep 0.5
xdotool type --delay 20 "$movie"
xdotool key Return
wait_gone "$dialog"
grep -q "graph Mode Normal" "$WORK/trace" || fail "the graph did not switch to playback"
xdotool mousemove $((482 + 2 + 36 + 11)) $((168 + 21 + 4 + 11)) click 1  # play
wait_pixel playing 336 270 0 255 0
xdotool mousemove $((482 + 2 + 4 + 50)) $((168 + 21 + 32 + 8)) click 1  # seek on the bar

xdotool mousemove $((482 + 17)) $((168 + 9)) click 1  # the "TV" tab
wait_pixel tv $((219 + 235 * 1 / 14)) 200 191 191 191
expect_pixel tv $((219 + 235 * 3 / 14)) 200 191 191 0

close_window "$PANEL"
wait_exit
echo "play: ok"
