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

second_ended() { ! kill -0 "$SECOND" 2>/dev/null; }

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
wait_until "the second efir to end" second_ended
status=0
wait "$SECOND" || status=$?
[ "$status" = 0 ] || fail "the second efir ended with status $status"
[ -s "$WORK/second.log" ] && fail "the second efir said: $(cat "$WORK/second.log")"
after=$(stat -c "%i %s %Y" "$CH"; md5sum <"$CH"; ls -A "$XDG_CONFIG_HOME/efir")
[ "$after" = "$before" ] || fail "the second efir touched the configuration folder"

# A start with another runtime folder, or none (su, ssh, cron), finds the lock all the same: it
# cannot reach the running one's socket, and only says that efir runs.
for runtime in "$WORK/other-runtime" ""; do
    mkdir -p -m 700 "$WORK/other-runtime"
    XDG_RUNTIME_DIR=$runtime "$EFIR" --card sim >"$WORK/second.log" 2>&1 &
    SECOND=$!
    wait_until "the box of a start with the runtime folder '$runtime'" box_window >/dev/null
    xdotool windowfocus --sync "$(box_window)" key Return
    wait_until "the second efir to end" second_ended
    wait "$SECOND" || fail "a start with the runtime folder '$runtime' ended with status $?"
done
# The lock is its owner's alone, where every start finds it; the socket is in the runtime folder.
[ "$(stat -c %a "$XDG_CONFIG_HOME/efir/efir.lock")" = 600 ] || fail "the lock file is not 0600"
ls "$XDG_RUNTIME_DIR"/efir-*.sock >/dev/null 2>&1 || fail "no socket in the runtime folder"

# The first one still runs and closes as usual, and takes its lock and socket files with it.
kill -0 "$EFIR_PID" 2>/dev/null || fail "the first efir ended"
close_window "$PANEL"
wait_exit
! ls "$XDG_RUNTIME_DIR"/efir* >/dev/null 2>&1 ||
    fail "left in the runtime folder: $(ls "$XDG_RUNTIME_DIR"/efir*)"
[ ! -e "$XDG_CONFIG_HOME/efir/efir.lock" ] || fail "the lock file was left behind"

# Without a runtime folder the socket lies beside the lock; the kernel frees the lock with its
# holder.
unset XDG_RUNTIME_DIR
start_efir
[ -S "$XDG_CONFIG_HOME/efir/efir.sock" ] || fail "no socket beside the lock"
kill -9 "$EFIR_PID"
{ wait "$EFIR_PID"; } 2>/dev/null || true  # bash would say "Killed"
: >"$WORK/trace"
start_efir
box_window >/dev/null && fail "the start after a killed one showed a box"
close_window "$PANEL"
wait_exit
[ -z "$(ls -A "$XDG_CONFIG_HOME/efir" | grep -vxE 'CH.dat|efir.conf')" ] ||
    fail "left in the configuration folder: $(ls -A "$XDG_CONFIG_HOME/efir")"
echo "single_instance: ok"
