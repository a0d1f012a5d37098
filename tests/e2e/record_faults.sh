#!/usr/bin/env bash
# What can go wrong while recording, as a user meets it: a folder below a file, a file-size
# limit, the folder deleted, and the program closed in the middle. Each says once what happened, and what was
# written plays.
source "$(dirname "$0")/lib.sh"
source "$(dirname "$0")/record_lib.sh"
REC=$WORK/recordings

start_private_pulse
box_shown() { xdotool search --onlyvisible --name "^efir$" >/dev/null 2>&1; }
said() { grep -q "$1" "$WORK/efir.log"; }

# A folder that cannot be made: the message comes at once, and nothing is recorded.
echo "not a folder" >"$WORK/file"
start_efir --record-dir "$WORK/file/videos"
record_key
wait_until "the message box" box_shown
said "^efir: Recording not started: cannot make the folder $WORK/file/videos: Not a directory" ||
    fail "the message does not say which folder and why"
xdotool key Return
close_window "$PANEL"
wait_exit

# A file-size limit: the recording stops with one message, and the part written plays.
mkdir -p "$XDG_CONFIG_HOME/efir"
printf 'record-format=archive\n' >"$XDG_CONFIG_HOME/efir/efir.conf"
ulimit -S -f 1024  # 1 MiB, for the program started now
start_efir --record-dir "$REC"
ulimit -S -f unlimited
record_key
wait_until "the message box" box_shown
file=$(recorded_file .mkv)
said "^efir: Recording stopped: File too large. What was recorded is kept in $file" ||
    fail "the message does not say what happened and where the file is"
[ "$(grep -c "Recording stopped" "$WORK/efir.log")" -eq 1 ] || fail "said more than once"
xdotool key Return
close_window "$PANEL"
wait_exit
frames=$(probe_value "$file" nb_read_frames 1)
echo "the part written: $(stat -c %s "$file") bytes, $frames frames"
[ "$frames" -gt 0 ] || fail "the part written does not play"

# The folder deleted while recording: the recording stops and says so, and never says where a
# file went that is no longer there.
rm -f "$REC"/*
printf 'record-format=compact\n' >"$XDG_CONFIG_HOME/efir/efir.conf"
start_efir --record-dir "$REC"
record_key
wait_until "a file in the recordings folder" recorded_file .mkv
file=$(recorded_file .mkv)
rm -rf "$REC"
wait_until "the message box" box_shown
said "^efir: Recording stopped: its file $file was deleted while it was written" ||
    fail "the deleted file was not said"
said "^efir: recorded " && fail "a deleted file was said to be recorded"
xdotool key Return
close_window "$PANEL"
wait_exit

# Closed while recording: the file is finished and plays.
start_efir --record-dir "$REC"
record_key
wait_until "a file in the recordings folder" recorded_file .mkv
sleep 3  # something to record
close_window "$PANEL"
wait_exit
file=$(recorded_file .mkv)
duration=$(probe_value "$file" duration)
echo "closed while recording: $duration s"
awk -v d="$duration" 'BEGIN { exit !(d >= 2) }' || fail "the file closed in the middle does not play"

# The session ends with a signal while recording: the file is finished too.
rm -f "$REC"/*
start_efir --record-dir "$REC"
record_key
wait_until "a file in the recordings folder" recorded_file .mkv
sleep 3
kill -TERM "$EFIR_PID"
wait_exit
file=$(recorded_file .mkv)
duration=$(probe_value "$file" duration)
echo "ended by a signal while recording: $duration s"
awk -v d="$duration" 'BEGIN { exit !(d >= 2) }' || fail "the file ended by a signal does not play"
echo "record_faults: ok"
