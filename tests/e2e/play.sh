#!/usr/bin/env bash
# A user switches to "Play", chooses a file in the dialog, plays it in the video window, clicks
# on the progress bar to jump ahead, and comes back to "TV" with the test card on screen again.
source "$(dirname "$0")/lib.sh"

# A moving ball, 120 s on green and then 10 s on blue, so that where the picture stands shows
# from its colour. The name needs care: spaces and "#". (Names with quotes, "?", "%" and
# Cyrillic letters are opened by the player's own tests; typing them here would test xdotool.)
movie="$WORK/ball movie #1.webm"
caps=video/x-raw,width=160,height=120,framerate=5/1
gst-launch-1.0 -q concat name=parts ! vp8enc deadline=1 ! webmmux ! filesink location="$movie" \
    videotestsrc num-buffers=600 pattern=ball background-color=0xff00ff00 ! $caps ! parts. \
    videotestsrc num-buffers=50 pattern=ball background-color=0xff0000ff ! $caps ! parts. ||
    fail "cannot make the test movie"

# The video window's picture, cut out of a screenshot.
video_shot() {
    screenshot "$1"
    convert "$WORK/$1.png" -crop 235x187+219+178 +repage "$WORK/$1.video.png"
}

# Takes a screenshot; true when its picture differs from the one in the given shot.
picture_moved() {
    local changed
    video_shot later
    changed=$(compare -metric AE -fuzz 10% "$WORK/$1.video.png" "$WORK/later.video.png" null: 2>&1) || true
    [ "${changed%% *}" -gt 50 ] 2>/dev/null
}

start_efir
play_file "$movie"
wait_trace "^graph Mode Normal$"  # the graph switched to playback

# Open shows the first picture and stands still.
wait_pixel opened 224 183 0 255 0
video_shot opened
sleep 1  # not a wait: the picture must stay still for a while, five frames of the movie
video_shot still
[ "$(compare -metric AE -fuzz 10% "$WORK/opened.video.png" "$WORK/still.video.png" null: 2>&1 || true)" = 0 ] ||
    fail "the picture moved before Play"

xdotool mousemove $((482 + 2 + 36 + 11)) $((168 + 21 + 4 + 11)) click 1  # play
wait_until "the picture to move after Play" picture_moved still

# Pixel 110 of the bar's 113 is 126.5 s in: the blue part, two minutes away without the seek.
clicked=$SECONDS
xdotool mousemove $((482 + 2 + 4 + 110)) $((168 + 21 + 32 + 8)) click 1
wait_pixel seeked 224 183 0 0 255
[ $((SECONDS - clicked)) -le 5 ] || fail "the picture reached the place only $((SECONDS - clicked)) s after the click"

xdotool mousemove $((482 + 17)) $((168 + 9)) click 1  # the "TV" tab
wait_pixel tv $((219 + 235 * 1 / 14)) 200 191 191 191
expect_pixel tv $((219 + 235 * 3 / 14)) 200 191 191 0

close_window "$PANEL"
wait_exit
echo "play: ok"
