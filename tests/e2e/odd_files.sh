#!/usr/bin/env bash
# Whatever stands at CH.dat's place, the program can always be ended: a signal's close says on
# the standard error output why it could not save, ends with status 1, and leaves the odd file
# as it was. Some cases run as an ordinary user, for whom a file's mode is binding.
source "$(dirname "$0")/lib.sh"

own_x_server  # lets the ordinary user's program in
chmod 755 "$WORK"
USER_HOME=$WORK/user
mkdir -p "$USER_HOME"
chown nobody "$USER_HOME"

# run_odd NAME USER WAIT-FOR MESSAGE SETUP CHECK
#   USER: root or nobody; WAIT-FOR: panel (a normal start) or box (the load is reported);
#   MESSAGE: the line on stderr; SETUP makes the odd file in $1, CHECK sees it unchanged.
run_odd() {
    local name=$1 user=$2 wait_for=$3 message=$4 setup=$5 check=$6 config status=0
    local as=()
    config=$USER_HOME/$name/config
    mkdir -p "$config/efir"
    [ "$user" = nobody ] && { as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --); chown -R nobody "$USER_HOME/$name"; }
    "$setup" "$config/efir"
    HOME=$USER_HOME/$name XDG_CONFIG_HOME=$config "${as[@]}" "$EFIR" --card sim >"$WORK/efir.log" 2>&1 &
    EFIR_PID=$!
    if [ "$wait_for" = box ]; then
        wait_until "$name: the load's error box" visible_box >/dev/null
    else
        wait_shown "$(window_id "^TV & Radio control$")"
    fi
    kill -TERM "$EFIR_PID"
    wait_until "$name: efir to end on SIGTERM" efir_ended
    wait "$EFIR_PID" || status=$?
    EFIR_PID=
    [ "$status" -eq 1 ] || fail "$name: efir ended with status $status, not 1"
    grep -qxF "efir: $message" "$WORK/efir.log" || fail "$name: no \"efir: $message\" on stderr"
    "$check" "$config/efir" || fail "$name: the odd file changed"
}
# What the folder holds besides the lock the program takes beside CH.dat.
files_in() { ls -A "$1" | grep -v '^efir-.*\.\(lock\|sock\)$' | tr '\n' ' '; }
visible_box() { xdotool search --onlyvisible --name "^efir$" 2>/dev/null | head -1 | grep .; }

fifo() { mkfifo "$1/CH.dat"; }
still_fifo() { [ -p "$1/CH.dat" ] && [ "$(files_in "$1")" = "CH.dat " ]; }
folder() { mkdir "$1/CH.dat"; }
still_folder() { [ -d "$1/CH.dat" ] && [ -z "$(ls -A "$1/CH.dat")" ]; }
bad_folder() { head -c 10 /dev/urandom >"$1/CH.dat"; cp "$1/CH.dat" "$WORK/short"; mkdir "$1/CH.dat.bad"; }
still_bad_folder() { cmp -s "$1/CH.dat" "$WORK/short" && [ -d "$1/CH.dat.bad" ]; }
record() { head -c 428 /dev/zero >"$1/CH.dat"; printf '\x01' | dd of="$1/CH.dat" bs=1 seek=416 conv=notrunc 2>/dev/null; chown nobody "$1/CH.dat"; chmod "$2" "$1/CH.dat"; }
read_only() { record "$1" 0444; }
no_access() { record "$1" 0000; }
record_whole() { [ "$(stat -c %s "$1/CH.dat")" = 428 ] && [ "$(stat -c %a "$1/CH.dat")" = "$2" ] && [ "$(files_in "$1")" = "CH.dat " ]; }
still_read_only() { record_whole "$1" 444; }
still_no_access() { record_whole "$1" 0; }

run_odd fifo root box "File access denied." fifo still_fifo
run_odd folder root panel "File access denied." folder still_folder
run_odd bad-folder root box "File access denied." bad_folder still_bad_folder
run_odd read-only nobody panel "File access denied." read_only still_read_only
run_odd no-access nobody box "File access denied." no_access still_no_access
echo "odd_files: ok"
