#!/usr/bin/env bash
# F12 saves the picture as shown, at the frame's own size, into the pictures folder (made when
# missing), and the path shows over the video.
source "$(dirname "$0")/lib.sh"

mkdir -p "$XDG_CONFIG_HOME"
echo 'XDG_PICTURES_DIR="$HOME/shots/new"' >"$XDG_CONFIG_HOME/user-dirs.dirs"
shots=$WORK/shots/new
saved() { [ "$(ls "$shots"/efir-*.png 2>/dev/null | wc -l)" -ge "${1:-1}" ]; }

start_efir
xdotool windowfocus --sync "$VIDEO" key F12
wait_until "a screenshot file" saved
file=$(ls "$shots"/efir-*.png | head -1)
[[ $(basename "$file") =~ ^efir-[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}\.png$ ]] || fail "named $file"
cp "$file" "$WORK/shot.png"
read -r w h <<<"$(identify -format '%w %h' "$WORK/shot.png")"
[ "$w" -gt 235 ] || fail "the picture is ${w}x$h, not the frame's own size"
# Three of the seven 75 % bars, in the middle of each, near the top.
expect_pixel shot $((w * 1 / 14)) 4 191 191 191
expect_pixel shot $((w * 3 / 14)) 4 191 191 0
expect_pixel shot $((w * 13 / 14)) 4 0 0 191
# The path over the video, in a dark box.
wait_pixel osd $((219 + 8 + 3)) $((178 + 8 + 10)) 71 71 71

xdotool windowfocus --sync "$VIDEO" key F12
wait_until "a second screenshot" saved 2
close_window "$PANEL"
wait_exit
echo "screenshot: ok"
