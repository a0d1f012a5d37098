#!/usr/bin/env bash
# The command line: --version, values after "=" or as the next argument, an option without its
# value, Qt's own options passed to Qt, and a display that cannot be opened or a Qt platform
# that cannot start, which must end with one line and status 1 rather than Qt's abort.
source "$(dirname "$0")/lib.sh"
# Qt warns on standard error without it, and standard error is compared whole.
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Runs efir with the arguments, keeping its standard error in $WORK/err and its status in STATUS.
run() {
    STATUS=0
    "$EFIR" "$@" >"$WORK/out" 2>"$WORK/err" || STATUS=$?
}

# The status and the whole standard error of the last run.
expect_end() {
    local status=$1 message=$2
    [ "$STATUS" = "$status" ] || fail "status $STATUS, expected $status; stderr: $(cat "$WORK/err")"
    [ "$(cat "$WORK/err")" = "$message" ] ||
        fail "stderr is '$(cat "$WORK/err")', expected '$message'"
}

run --version
expect_end 0 ""
grep -qxE "efir [0-9]+\.[0-9]+(\.[0-9]+)*" "$WORK/out" || fail "--version printed '$(cat "$WORK/out")'"
"$EFIR" --help | grep -q -- "--version" || fail "--help does not list --version"
STATUS=0
env -u DISPLAY "$EFIR" --version >/dev/null 2>&1 || STATUS=$?
[ "$STATUS" = 0 ] || fail "--version needs a display"

while read -r option args; do
    # shellcheck disable=SC2086
    run $args
    expect_end 2 "efir: option $option needs a value"
done <<'CASES'
--card --card
--card --card=
--sim-trace --card=sim --sim-trace
--card --card -platform offscreen
--standard --standard --card sim
CASES

# Qt takes its own options first, so an option neither knows is still refused.
run --card=sim --no-such-option
expect_end 2 "efir: unknown option '--no-such-option' (see efir --help)"
# --lang takes ru or en only, and says so before it needs a display.
for language in de EN; do
    DISPLAY= run --lang "$language"
    expect_end 2 "efir: no language '$language' (ru or en)"
done

# No display, or nothing at the one named: one line and status 1, not an abort (134).
while read -r display platform reason; do
    [ "$display" = - ] && display=
    [ "$platform" = - ] && platform=
    STATUS=0
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ${display:+DISPLAY=$display} \
        ${platform:+QT_QPA_PLATFORM=$platform} "$EFIR" --card sim >"$WORK/out" 2>"$WORK/err" ||
        STATUS=$?
    expect_end 1 "efir: cannot open the display: $reason"
done <<'CASES'
- - DISPLAY is not set
- xcb DISPLAY is not set
:987 - the X server at :987 refused the connection
:987 xcb the X server at :987 refused the connection
CASES
# A screen the X server does not have.
DISPLAY="${DISPLAY%.*}.7" run --card sim
expect_end 1 "efir: cannot open the display: the X server at ${DISPLAY%.*}.7 has no such screen"
# Qt's -display names the display Qt will open, whatever DISPLAY says.
run -display :987 --card sim
expect_end 1 "efir: cannot open the display: the X server at :987 refused the connection"

# A Qt platform Qt cannot start, asked for or Qt's own choice: our line last and status 1, not
# Qt's abort (134). Qt's own warnings before it stay.
while read -r how message; do
    case $how in
        option) run -platform nosuch --card sim ;;
        environment) QT_QPA_PLATFORM=nosuch run --card sim ;;
        default) DISPLAY= QT_QPA_PLATFORM= WAYLAND_DISPLAY=nosuch run --card sim ;;
    esac
    [ "$STATUS" = 1 ] || fail "$how: status $STATUS, expected 1; stderr: $(cat "$WORK/err")"
    [ "$(tail -1 "$WORK/err")" = "$message" ] || fail "$how: stderr ends '$(tail -1 "$WORK/err")'"
    grep -q "failed to start" "$WORK/err" && fail "$how: Qt's abort message: $(cat "$WORK/err")"
done <<'CASES'
option efir: cannot start on the Qt platform 'nosuch'
environment efir: cannot start on the Qt platform 'nosuch'
default efir: cannot start on Qt's default platform
CASES

# Qt's own platform option, given on the command line, wins over the display check.
"$EFIR" -platform offscreen --card=sim --sim-trace="$WORK/trace" >"$WORK/efir.log" 2>&1 &
EFIR_PID=$!
wait_trace "^tuner put_Channel "
first_window "^TV & Radio control$" >/dev/null && fail "-platform offscreen still showed a window"
kill "$EFIR_PID"
wait "$EFIR_PID" || true
EFIR_PID=
rm "$WORK/trace"
grep -q -- "-style" "$WORK/efir.log" && fail "a start without -style spoke of it: $(cat "$WORK/efir.log")"

# Values after "=", with one of Qt's options among ours: both windows and the picture appear.
# Qt's -style is taken and not used, and efir says so once.
"$EFIR" --card=sim -style fusion --sim-trace="$WORK/trace" >"$WORK/efir.log" 2>&1 &
EFIR_PID=$!
PANEL=$(window_id "^TV & Radio control$")
wait_shown "$PANEL"
wait_shown "$(window_id "^TV$")"
wait_trace "^tuner put_Channel "
wait_until "a picture in the video window" picture_shown
close_window "$PANEL"
wait_exit
[ "$(grep -cxF "efir: -style is not used; efir keeps its own style" "$WORK/efir.log")" = 1 ] ||
    fail "-style was not answered once: $(cat "$WORK/efir.log")"
echo "cmdline: ok"
