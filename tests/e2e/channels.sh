#!/usr/bin/env bash
# A user scans for channels from the popup menu, picks a channel with a button, steps with
# "a", and finds the same channel again after a restart.
source "$(dirname "$0")/lib.sh"

# Panel client area at 482,168; its pages start below the 19-pixel tabs.
page_click() { xdotool mousemove $((482 + 2 + $1)) $((168 + 21 + $2)) click 1; }

start_efir
screenshot before

# "Автонастройка" is the second item of the panel's popup menu.
xdotool mousemove $((482 + 110)) $((168 + 100)) click 3
sleep 0.5
xdotool key Down Down Return
for _ in $(seq 100); do
    grep -q "^tuner AutoTune 69 " "$WORK/trace" && break
    sleep 0.2
done
grep -q "^tuner AutoTune 69 " "$WORK/trace" || fail "the scan did not run to channel 69"
sleep 0.5
grep -c "^tuner AutoTune [0-9]* 1$" "$WORK/trace" | grep -qx 13 || fail "the scan did not find the 13 stations"

page_click 59 18  # SpeedButton3: the third station found, channel 6
sleep 0.5
tail -3 "$WORK/trace" | grep -q "^tuner put_Channel 6 0 0$" || fail "button 3 did not tune channel 6"
screenshot button3
# The station's band under the bars changed colour with the station.
[ "$(pixel before 300 296)" != "$(pixel button3 300 296)" ] || fail "the picture did not change"

xdotool windowfocus --sync "$VIDEO" key a
sleep 0.5
tail -3 "$WORK/trace" | grep -q "^tuner put_Channel 8 0 0$" || fail "'a' did not step to channel 8"

close_window "$PANEL"
wait_exit
: >"$WORK/trace"
start_efir
grep -q "^tuner put_Channel 8 0 0$" "$WORK/trace" || fail "the restart did not tune channel 8"
close_window "$PANEL"
wait_exit
echo "channels: ok"
