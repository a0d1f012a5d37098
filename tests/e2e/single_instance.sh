#!/usr/bin/env bash
# A second efir on the configuration folder of a running one brings the running one's windows
# up, says "efir уже запущен" in a box titled "efir" and ends once the box's OK is pressed,
# leaving CH.dat alone. A first one killed with SIGKILL keeps nobody out.
source "$(dirname "$0")/lib.sh"
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
CH=$XDG_CONFIG_HOME/efir/CH.dat

# "above A B": window A is higher than window B in the stacking order, which xwininfo lists top
# first.
above() {
    local a b
    a=$(printf '0x%x' "$1")
    b=$(printf '0x%x' "$2")
    xwininfo -root -children | awk '{ print $1 }' | grep -m1 -xE "$a|$b" | grep -qx "$a"
}

# The message box; Qt's own hidden window is named efir too.
box_window() { xdotool search --onlyvisible --name "^efir$" 2>/dev/null | head -1 | grep .; }

# A first run leaves a CH.dat.
start_efir
close_window "$PANEL"
wait_exit
[ -f "$CH" ] || fail "the first run left no CH.dat"

start_efir
box_window >/dev/null && fail "a box before the second start"
above "$VIDEO" "$PANEL" || fail "the video window is not above the panel at the start"
before=$(stat -c "%i %s %Y" "$CH"; md5sum <"$CH"; ls -A "$XDG_CONFIG_HOME/efir")

"$EFIR" --card sim >"$WORK/second.log" 2>&1 &
SECOND=$!
wait_until "the second efir's box" box_window >/dev/null
BOX=$(box_window)
panel_raised() { above "$PANEL" "$VIDEO"; }
wait_until "the running one's panel to come up" panel_raised
import -window "$BOX" "$WORK/box.png"
[ "$(convert "$WORK/box.png" -format %k info:)" -gt 8 ] || fail "the box shows nothing"
kill -0 "$SECOND" 2>/dev/null || fail "the second efir did not wait for its box's OK"

xdotool windowfocus --sync "$BOX" key Return
second_ended() { ! kill -0 "$SECOND" 2>/dev/null; }
wait_until "the second efir to end" second_ended
status=0
wait "$SECOND" || status=$?
[ "$status" = 0 ] || fail "the second efir ended with status $status"
[ -s "$WORK/second.log" ] && fail "the second efir said: $(cat "$WORK/second.log")"
after=$(stat -c "%i %s %Y" "$CH"; md5sum <"$CH"; ls -A "$XDG_CONFIG_HOME/efir")
[ "$after" = "$before" ] || fail "the second efir touched the configuration folder"

# The first one still runs and closes as usual.
kill -0 "$EFIR_PID" 2>/dev/null || fail "the first efir ended"
close_window "$PANEL"
wait_exit

# Without a runtime folder the lock lies beside CH.dat; the kernel frees it with its holder.
unset XDG_RUNTIME_DIR
start_efir
ls "$XDG_CONFIG_HOME"/efir/efir-*.lock >/dev/null 2>&1 || fail "no lock file beside CH.dat"
kill -9 "$EFIR_PID"
{ wait "$EFIR_PID"; } 2>/dev/null || true  # bash would say "Killed"
: >"$WORK/trace"
start_efir
box_window >/dev/null && fail "the start after a killed one showed a box"
close_window "$PANEL"
wait_exit
echo "single_instance: ok"
