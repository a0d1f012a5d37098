#!/usr/bin/env bash
# A user goes into full screen with F11 and out with Esc, and out with F11 again; the channel
# shows over the video after a change once "Показывать канал" is on, and goes after two seconds.
source "$(dirname "$0")/lib.sh"
screen=$(xdpyinfo | awk '/dimensions:/ { print $2 }')
full_id() { xdotool search --onlyvisible --name "^TV$" | grep -vx "$VIDEO" | head -1; }
# Picks the popup menu's item n (counting the card's two first) with the keyboard.
menu_item() {
    xdotool mousemove $((482 + 110)) $((168 + 100)) click 3
    wait_until "the popup menu" menu_at $((482 + 110)) $((168 + 100))
    xdotool key --delay 30 $(printf 'Down %.0s' $(seq "$1")) Return
}

start_private_pulse  # with a sound server, so the menu's "Без звука" is there to be skipped
start_efir
xdotool windowfocus --sync "$VIDEO" key F11
wait_until "full screen from F11" tv_window_is "$screen+0+0"
xdotool windowfocus --sync "$(full_id)" key Escape
wait_until "Esc to leave full screen" tv_window_is "235x187+219+178"
xdotool windowfocus --sync "$PANEL" key F11  # from the panel too
wait_until "full screen from F11 on the panel" tv_window_is "$screen+0+0"
full=$(full_id)
: >"$WORK/trace"
xdotool windowfocus --sync "$full" key a  # the video window's keys work in full screen
wait_trace "^tuner put_Channel "
xdotool windowfocus --sync "$full" key F11
wait_until "F11 to leave full screen" tv_window_is "235x187+219+178"

# The channel over the video: a dark box at the video's top left, over the white bar.
box_x=$((219 + 8 + 3)) box_y=$((178 + 8 + 10))
menu_item 2  # "Автонастройка"
wait_until "the scan to end" has_trace_lines "^tuner AutoTune 69 " 1
page_click 59 18  # SpeedButton3: channel 6
wait_trace "^tuner put_Channel 6 0 0$"
screenshot off
expect_pixel off $box_x $box_y 191 191 191  # off by default

menu_item 6  # "Показывать канал"
page_click 35 18  # SpeedButton2
wait_pixel osd $box_x $box_y 71 71 71
screenshot osd_shown
sleep 3
screenshot after
expect_pixel after $box_x $box_y 191 191 191

close_window "$PANEL"
wait_exit
grep -qx "show-channel=yes" "$XDG_CONFIG_HOME/efir/efir.conf" || fail "the choice was not kept"
echo "fullscreen_keys: ok"
