#!/usr/bin/env bash
# The trace into a pipe whose reader has gone (as `efir --sim-trace /dev/stdout | head -3`):
# efir says once that the trace lost lines, and keeps running and closes normally instead of
# being ended by SIGPIPE at its next trace line.
source "$(dirname "$0")/lib.sh"
# Qt warns on standard error without it, and standard error is checked whole.
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

"$EFIR" --card sim --sim-trace >(head -n 3 >"$WORK/head") >"$WORK/efir.log" 2>&1 &
EFIR_PID=$!
PANEL=$(window_id "^TV & Radio control$")
VIDEO=$(window_id "^TV$")
wait_shown "$PANEL"
wait_shown "$VIDEO"
reader_done() { [ "$(wc -l <"$WORK/head")" = 3 ]; }
wait_until "the reader to take its three lines and end" reader_done

# A channel step writes trace lines into the closed pipe.
xdotool windowfocus --sync "$VIDEO" key a
xdotool windowfocus --sync "$VIDEO" key a
loss_said() { grep -q "lost lines" "$WORK/efir.log"; }
wait_until "efir to say the trace lost lines" loss_said
[ "$(grep -c . "$WORK/efir.log")" = 1 ] || fail "efir said more than one line"
grep -qx "efir: the trace /dev/fd/[0-9]* lost lines: Broken pipe" "$WORK/efir.log" ||
    fail "efir said '$(cat "$WORK/efir.log")'"
kill -0 "$EFIR_PID" 2>/dev/null || fail "efir ended with the trace's reader"

close_window "$PANEL"
wait_until "efir to end" efir_ended
status=0
wait "$EFIR_PID" || status=$?
EFIR_PID=
[ "$status" = 0 ] || fail "efir ended with status $status"
size=$(stat -c %s "$XDG_CONFIG_HOME/efir/CH.dat" 2>/dev/null || echo none)
[ "$size" = 428 ] || fail "CH.dat is $size bytes"
echo "trace_pipe: ok"
