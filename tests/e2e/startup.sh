#!/usr/bin/env bash
# The real program starts on the simulated card, shows the test card in the video window and
# the panel beside it; closing the panel writes CH.dat and ends the program.
source "$(dirname "$0")/lib.sh"

"$EFIR" --help | grep -q -- "--sim-trace" || fail "--help does not document --sim-trace"

start_efir
# The video window's client area starts at 219,178 and is 235 wide: seven bars across.
wait_pixel start $((219 + 235 * 1 / 14)) 200 191 191 191  # grey
expect_pixel start $((219 + 235 * 3 / 14)) 200 191 191 0    # yellow
expect_pixel start $((219 + 235 * 5 / 14)) 200 0 191 191    # cyan
expect_pixel start $((219 + 235 * 13 / 14)) 200 0 0 191    # blue

close_window "$PANEL"
wait_exit
size=$(stat -c %s "$XDG_CONFIG_HOME/efir/CH.dat" 2>/dev/null || echo none)
[ "$size" = 428 ] || fail "CH.dat is $size bytes"
tail -1 "$WORK/trace" | grep -q "graph Stop" || fail "the graph was not stopped last"
echo "startup: ok"
