#!/usr/bin/env bash
# The ways a desktop session ends a program without its close button save what the user
# changed: SIGTERM, SIGHUP and SIGINT run the close; the X server going away writes CH.dat as
# the close would. And a CH.dat that cannot be written never traps the program.
source "$(dirname "$0")/lib.sh"

CH=$XDG_CONFIG_HOME/efir/CH.dat
# Position 2 is current after one "a" from position 1 in a list of three channels.
channels() {
    : >"$WORK/trace"
    mkdir -p "$(dirname "$CH")"
    {
        printf '\x06\x00\x00\x00\x08\x00\x00\x00\x0b\x00\x00\x00'
        head -c $((97 * 4)) /dev/zero
        printf '\x01\x00\x00\x00'
        printf '\x00\x00\x00\x00'                                 # frequency
        printf '\xe8\x03\x00\x00\x10\x27\x00\x00\x01\x00\x00\x00' # picture: 1000 10000 1
        printf '\x00\x00\x00\x00\x10\x27\x00\x00'                 #          0 10000
    } >"$CH"
}
byte_at() { od -An -tu1 -j "$1" -N1 "$CH" | tr -d ' '; }
le32_at() { od -An -td4 -j "$1" -N4 "$CH" | tr -d ' '; }

ended_with() {
    local expected=$1 what=$2 status=0
    wait_until "efir to end on $what" efir_ended
    wait "$EFIR_PID" || status=$?
    EFIR_PID=
    [ "$status" -eq "$expected" ] || fail "$what: efir ended with status $status, not $expected"
}

# Each signal runs the close: the channel chosen with "a" is saved, and the status is 0.
for signal in TERM HUP INT; do
    channels
    start_efir
    xdotool windowfocus --sync "$VIDEO" key a
    wait_trace "^tuner put_Channel 8 0 0$"
    kill -s "$signal" "$EFIR_PID"
    ended_with 0 "SIG$signal"
    [ "$(byte_at 400)" = 2 ] || fail "SIG$signal: CH.dat holds position $(byte_at 400), not 2"
done

# A second signal while the first is still to be carried out ends the program at once with
# 128 + its number: both arrive together when the program is let go after a stop (in either
# order: each may go to another thread).
channels
start_efir
kill -STOP "$EFIR_PID"
kill -HUP "$EFIR_PID"
kill -TERM "$EFIR_PID"
kill -CONT "$EFIR_PID"
wait_until "efir to end on a second signal" efir_ended
status=0
wait "$EFIR_PID" || status=$?
EFIR_PID=
[ "$status" -eq 129 ] || [ "$status" -eq 143 ] || fail "a second signal: efir ended with status $status"

# Past a file-size limit the save fails as an error (SIGXFSZ would kill efir in the middle of
# it): status 1, CH.dat as it was, and no temporary file left behind. The limit stops the
# program's stderr file too, so the message is not looked for.
channels
cp "$CH" "$WORK/before"
start_efir
prlimit --pid "$EFIR_PID" --fsize=0:0
kill -TERM "$EFIR_PID"
ended_with 1 "SIGTERM past a file-size limit"
cmp -s "$CH" "$WORK/before" || fail "the file-size limit changed CH.dat"
[ -z "$(find "$(dirname "$CH")" -name '.CH.dat.*')" ] || fail "a temporary file was left behind"

# A signal whose save fails says so on the standard error output and ends with status 1.
rm -rf "$XDG_CONFIG_HOME"
mkdir -p "$XDG_CONFIG_HOME"
echo "in the way" >"$XDG_CONFIG_HOME/efir"
start_efir
kill -TERM "$EFIR_PID"
ended_with 1 "SIGTERM with a folder that cannot be made"
grep -qx "efir: Invalid filename." "$WORK/efir.log" || fail "the failed save was not said on stderr"
[ "$(cat "$XDG_CONFIG_HOME/efir")" = "in the way" ] || fail "the file in the way was changed"

# The close button with the same folder: the error, then the question; "Нет" keeps the program
# running, and "Да" ends it without writing anything.
visible_box() { xdotool search --onlyvisible --name "^efir$" 2>/dev/null | head -1 | grep .; }
# Closes the panel and answers the error's OK; the question is then open, its id in BOX.
close_to_question() {
    close_window "$PANEL"
    wait_until "the error box" visible_box >/dev/null
    BOX=$(visible_box)
    xdotool windowfocus --sync "$BOX" key Return
    wait_gone "$BOX"
    wait_until "the question" visible_box >/dev/null
    BOX=$(visible_box)
}
start_efir
close_to_question
xdotool windowfocus --sync "$BOX" key Escape  # "Нет"
wait_gone "$BOX"
: >"$WORK/trace"
xdotool windowfocus --sync "$VIDEO" key a  # still running, and answering
wait_trace "^tuner put_Channel "
close_to_question
screenshot question
xdotool windowfocus --sync "$BOX" key Return  # "Да", the default
ended_with 1 "\"Да\""
[ "$(cat "$XDG_CONFIG_HOME/efir")" = "in the way" ] || fail "\"Да\" wrote something"
rm -f "$XDG_CONFIG_HOME/efir"

# A close during the scan is carried out when the scan has ended, and keeps what it found.
channels
start_efir
xdotool mousemove $((482 + 110)) $((168 + 100)) click 3
wait_until "the popup menu" menu_at $((482 + 110)) $((168 + 100))
xdotool key Down Down Return  # "Автонастройка"
wait_trace "^tuner AutoTune 3[0-9] "
close_window "$PANEL"
ended_with 0 "a close during the scan"
grep -q "^tuner AutoTune 69 " "$WORK/trace" || fail "the close cut the scan short"
[ "$(le32_at 48)" -gt 0 ] || fail "the channels the scan found were not saved"

# The X server goes away (a logout on X11): CH.dat holds what the panel's close would write.
# A server of this test's own, so the others keep theirs.
outer_display=$DISPLAY
own_x_server
channels
start_efir
# Brightness, the second slider row, clicked at 60 % of its track; the key after it is handled
# after the click, so the trace shows both have been.
xdotool mousemove $((482 + 3 + 5 + 66)) $((168 + 147 + 6)) click 1
xdotool windowfocus --sync "$VIDEO" key a
wait_trace "^tuner put_Channel 8 0 0$"
kill "$X_PID"
ended_with 0 "the X server going away on the TV page"
[ "$(byte_at 400)" = 2 ] || fail "X gone: CH.dat holds position $(byte_at 400), not 2"
[ "$(le32_at 408)" -gt 5000 ] || fail "X gone: brightness $(le32_at 408) saved, not the user's"
# No destructor ran, yet the lock and the raise socket went with the program.
[ -z "$(ls -A "$XDG_CONFIG_HOME/efir" | grep -vxE 'CH.dat|efir.conf')" ] ||
    fail "X gone: left in the configuration folder: $(ls -A "$XDG_CONFIG_HOME/efir")"

# On the Radio page the frequency tuned last goes into CH.dat, as the switch back to TV would.
own_x_server
channels
start_efir
xdotool mousemove $((482 + 34)) $((168 + 9)) click 1  # the "Radio" tab
wait_trace "^chip 6400$" 2
xdotool windowfocus --sync "$PANEL" key Right  # +0.5 MHz
wait_trace "^chip 6450$"
kill "$X_PID"
ended_with 0 "the X server going away on the Radio page"
[ "$(le32_at 404)" = 6450 ] || fail "X gone on Radio: frequency $(le32_at 404) saved, not 6450"
[ "$(le32_at 408)" = 1000 ] || fail "X gone on Radio: the picture kept at the page's entry changed"

# A save that fails as the X server goes: status 1.
own_x_server
channels
start_efir
prlimit --pid "$EFIR_PID" --fsize=0:0
kill "$X_PID"
ended_with 1 "the X server going away with a save that fails"
export DISPLAY=$outer_display
echo "session_end: ok"
