#!/usr/bin/env bash
# The desktop drives efir: on a session bus of its own, playerctl finds efir, steps the channel,
# sets the volume and hears of a volume changed elsewhere, pauses a file on "Play", moves it
# within its length whatever the values, and quits;
# the media keys act in efir's windows; without a session bus efir starts as before and says
# nothing about it.
if [ -z "${EFIR_TEST_BUS:-}" ]; then
    EFIR_TEST_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"

on_bus() { playerctl -l 2>/dev/null | grep -qx efir; }
ctl() { playerctl -p efir "$@"; }
volume() { pactl get-sink-volume speakers | grep -oE '[0-9]+%' | head -1 | tr -d %; }
volume_near() { local v; v=$(volume); [ "$v" -ge $(($1 - 1)) ] && [ "$v" -le $(($1 + 1)) ]; }
muted() { pactl get-sink-mute speakers | grep -q yes; }
title_is_not() { [ "$(ctl metadata xesam:title)" != "$1" ]; }
status_is() { [ "$(ctl status)" = "$1" ]; }
filled_at() {
    screenshot slider
    (expect_pixel slider $((482 + 3 + 5 + 110 * $1 / 100)) $((168 + 141)) 56 161 227) 2>/dev/null
}
signalled() { grep -q "$1" "$WORK/monitor"; }

start_private_pulse
pactl set-sink-volume speakers 20%
dbus-monitor "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged'" \
    >"$WORK/monitor" 2>&1 &
start_efir
wait_until "efir on the session bus" on_bus

# Next on the TV page steps as "a": the tuner and the title follow.
title=$(ctl metadata xesam:title)
: >"$WORK/trace"
ctl next
wait_trace "^tuner put_Channel "
wait_until "the title to follow the channel" title_is_not "$title"

# The volume through the bus moves the sound server's and the slider.
ctl volume 0.6
wait_until "the sink at 60 %" volume_near 60
wait_until "the slider past 45 %" filled_at 45
# One changed elsewhere is signalled and read.
: >"$WORK/monitor"
pactl set-sink-volume speakers 30%
wait_until "a PropertiesChanged with the volume" signalled '"Volume"'
awk -v v="$(ctl volume)" 'BEGIN { exit !(v > 0.29 && v < 0.31) }' || fail "playerctl reads $(ctl volume)"

# The media keys in efir's window.
xdotool windowfocus --sync "$PANEL" key XF86AudioRaiseVolume
wait_until "the volume key to add 5 %" volume_near 35
xdotool key XF86AudioMute
wait_until "the mute key to mute" muted
xdotool key XF86AudioMute
wait_until "the mute key to unmute" eval '! muted'
: >"$WORK/trace"
xdotool key XF86AudioNext
wait_trace "^tuner put_Channel "

# PlayPause on the Play page pauses the file.
movie="$WORK/ball.webm"
gst-launch-1.0 -q videotestsrc num-buffers=300 pattern=ball ! video/x-raw,width=160,height=120,framerate=5/1 \
    ! vp8enc deadline=1 ! webmmux ! filesink location="$movie" || fail "cannot make the test movie"
play_file "$movie"
ctl play
wait_until "Playing" status_is Playing
ctl play-pause
wait_until "Paused" status_is Paused
[ "$(ctl metadata xesam:title)" = "ball" ] || fail "the file's title: $(ctl metadata xesam:title)"

# Positions from the bus up to the 64-bit limits, which any client may send: a position past
# the end is ignored (the seek after them starts where the file was), a seek past the end stops.
player_call() {
    dbus-send --session --print-reply --type=method_call --dest=org.mpris.MediaPlayer2.efir \
        /org/mpris/MediaPlayer2 "org.mpris.MediaPlayer2.Player.$@" >/dev/null
}
position_near() { awk -v p="$(ctl position)" -v t="$1" 'BEGIN { exit !(p > t - 0.5 && p < t + 0.5) }'; }
ctl position 30
wait_until "the file at 30 s" position_near 30
track=$(ctl metadata mpris:trackid | tr -d "'")
player_call SetPosition "objpath:$track" int64:922337203685477581
player_call SetPosition "objpath:$track" int64:9223372036854775807
ctl position 1+
wait_until "the file at 31 s" position_near 31
player_call Seek int64:-9223372036854775808
wait_until "the file at its start" position_near 0
player_call Seek int64:9223372036854775807
wait_until "Stopped" status_is Stopped
xdotool mousemove $((482 + 17)) $((168 + 9)) click 1  # back to "TV"
wait_trace "^graph Mode Capture$"

# Quit saves CH.dat as a close would: the same bytes as the panel's close of the same state.
# (playerctl has no quit: the root interface's Quit is called directly.)
dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.efir /org/mpris/MediaPlayer2 \
    org.mpris.MediaPlayer2.Quit
wait_exit
cp "$XDG_CONFIG_HOME/efir/CH.dat" "$WORK/quit.dat"
cp "$WORK/efir.log" "$WORK/with-bus.log"
start_efir
close_window "$PANEL"
wait_exit
cmp "$XDG_CONFIG_HOME/efir/CH.dat" "$WORK/quit.dat" || fail "Quit saved other bytes than a close"

# Without a session bus: it starts, and says nothing new.
mkdir -p "$WORK/empty"
(
    unset DBUS_SESSION_BUS_ADDRESS
    export XDG_RUNTIME_DIR=$WORK/empty
    start_efir
    on_bus && fail "efir on a bus it was not given"
    close_window "$PANEL"
    wait_exit
    # Qt's own warning about the test's runtime folder names the folder: left out of both.
    cmp <(grep -v "^QStandardPaths" "$WORK/efir.log") <(grep -v "^QStandardPaths" "$WORK/with-bus.log") ||
        fail "efir said more without a bus"
) || exit 1
echo "mpris: ok"
