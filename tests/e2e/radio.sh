#!/usr/bin/env bash
# A user switches to the radio, tunes with the wheel over the display's digits and with the
# arrow keys, and the card's bus carries exactly the transactions for it.
source "$(dirname "$0")/lib.sh"

start_efir
: >"$WORK/trace"
xdotool mousemove $((482 + 34)) $((168 + 9)) click 1  # the "Radio" tab
# Entering the radio: 64.00 and 110.20 MHz send the band pairs, then the stored frequency
# (none yet: 0, which becomes 64.00 MHz).
wait_trace "^chip 6400$" 2
grep "^i2c" "$WORK/trace" >"$WORK/i2c"
printf '%s\n' "i2c C2 8C A7" "i2c C2 05 D6" "i2c C2 8A A0" "i2c C2 11 CF" "i2c C2 8C A7" \
    "i2c C2 05 D6" | diff - "$WORK/i2c" || fail "entering the radio sent other transactions"

# The display: 115x30 at 4,4 on the page. One notch up over the 10 MHz digit, then one over
# the 1 MHz digit: 74.00 then 75.00 MHz.
led_x=$((482 + 2 + 4)); led_y=$((168 + 21 + 4))
led() { convert "$WORK/$1.png" -crop 115x30+$led_x+$led_y -format %# info:; }
# Takes a screenshot named by the first argument; true when its display differs from the
# one in the screenshot named by the second.
display_changed() { screenshot "$1" && [ "$(led "$1")" != "$(led "$2")" ]; }
screenshot entered
: >"$WORK/trace"
xdotool mousemove $((led_x + 28)) $((led_y + 15)) click 4
xdotool mousemove $((led_x + 48)) $((led_y + 15)) click 4
wait_trace "^chip 7500$"
wait_until "the display to show the wheel's frequency" display_changed tuned entered
grep "^i2c" "$WORK/trace" >"$WORK/i2c"
printf '%s\n' "i2c C2 06 9E" "i2c C2 06 B2" | diff - "$WORK/i2c" || fail "the wheel sent other transactions"

# The arrow keys: right is +0.5 MHz.
: >"$WORK/trace"
xdotool windowfocus --sync "$PANEL" key Right
wait_trace "^chip 7550$"
wait_until "the display to show the arrow's frequency" display_changed arrow tuned

close_window "$PANEL"
wait_exit
echo "radio: ok"
