#!/usr/bin/env bash
# A user closes the program both ways, on the TV page and after going through the modes, and
# CH.dat holds exactly what the run leaves in it: every byte is compared. Both windows closed
# at once save as the panel's close alone does.
source "$(dirname "$0")/lib.sh"

CH=$XDG_CONFIG_HOME/efir/CH.dat

le32() {
    local v=$(($1 & 0xFFFFFFFF))
    printf "\\x$(printf %02x $((v & 255)))\\x$(printf %02x $((v >> 8 & 255)))"
    printf "\\x$(printf %02x $((v >> 16 & 255)))\\x$(printf %02x $((v >> 24 & 255)))"
}

# The record with a given radio frequency (10 kHz units) and picture (brightness, contrast,
# gamma, hue, saturation; 5000 12000 100 10 9000 unless given): channels 6, 8, 11, then a gap
# and entries past the list's end that are kept as they are; position 2 current; reserved
# bytes that are not zero.
record() {
    local p frequency=$1
    shift
    for p in 6 8 11 0 21 -3; do le32 "$p"; done
    for p in $(seq 94); do le32 0; done
    printf '\x02\xA5\x5A\x01'
    le32 "$frequency"
    for p in ${*:-5000 12000 100 10 9000}; do le32 "$p"; done
}

tab() {
    local x
    case $1 in TV) x=17 ;; Radio) x=34 ;; Play) x=75 ;; esac
    xdotool mousemove $((482 + x)) $((168 + 9)) click 1
}

# The Radio entry ends tuning the stored frequency: 64.00, 110.20, then 64.00 MHz again.
radio() {
    : >"$WORK/trace"
    tab Radio
    wait_trace "^chip 6400$" 2
}

# Play, and the file dialog cancelled: the caption stays "Wait".
play() {
    : >"$WORK/trace"
    tab Play
    local dialog
    dialog=$(window_id "^Open")
    xdotool windowfocus --sync "$dialog" key Escape
    wait_gone "$dialog"
}

# The TV entry tunes the channel to return to after its last pause for messages.
tv() {
    : >"$WORK/trace"
    tab TV
    wait_trace "^tuner put_Channel 8 0 0$"
}

# One run: start on the record, go through the modes, close a window, compare the file.
#   run NAME WINDOW "FREQUENCY [PICTURE]" MODE...   (what the file must hold afterwards)
run() {
    local name=$1 window=$2 saved=$3
    shift 3
    mkdir -p "$(dirname "$CH")"
    record 5000 >"$CH"
    : >"$WORK/trace"
    start_efir
    local mode
    for mode in "$@"; do "$mode"; done
    : >"$WORK/trace"
    case $window in
        panel) close_window "$PANEL" ;;
        video) close_window "$VIDEO" ;;
        both) close_window "$PANEL" "$VIDEO" ;;  # as a session manager does, the panel first
        both-video-first) close_window "$VIDEO" "$PANEL" ;;
    esac
    wait_exit
    record $saved >"$WORK/expected"
    cmp -l "$WORK/expected" "$CH" >&2 || fail "$name: CH.dat differs (offset, expected, saved; octal)"
    # The close runs the switch to TV only from the panel (the hidden video window's on the
    # Radio page is the panel's), and only away from the TV page.
    if { [ "$window" = video ] && [ "${*: -1}" != radio ]; } || [ "${*: -1}" = tv ] ||
        [ $# -eq 0 ]; then
        ! grep -q "^graph Mode Capture$" "$WORK/trace" || fail "$name: the close switched to TV"
    fi
}

# The stored 50.00 MHz is below the band: the Radio page tunes 64.00 MHz, and the next switch
# to TV or Play keeps that; without a switch the stored value is written back as read.
run "panel on TV" panel 5000
run "video window on TV" video 5000
run "panel on Radio" panel 6400 radio
# Play releases the TV graph and the colour control gives its values back to the display; the
# close there keeps the user's picture, the one kept when the page was entered.
run "video window on Play" video 5000 play
run "panel after TV, Radio, Play, TV" panel 6400 radio play tv
run "video window after TV, Radio, Play, TV" video 6400 radio play tv
# Both windows at once: the panel's close runs, and the video window's, arriving in its middle,
# changes nothing: the frequency just tuned and the user's picture are kept.
run "hidden video window on Radio" video 6400 radio
run "both at once on TV" both 5000
run "both at once on Radio" both 6400 radio
run "both at once on Play" both 5000 play
# A session manager that closes the video window first: its close ends the program, on every
# page with what the panel's close would have saved.
run "both, the video window first, on TV" both-video-first 5000
run "both, the video window first, on Radio" both-video-first 6400 radio
run "both, the video window first, on Play" both-video-first 5000 play
echo "close: ok"
