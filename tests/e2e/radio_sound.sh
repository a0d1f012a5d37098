#!/usr/bin/env bash
# The card's sound reaches the default output: the station's steady tone on TV, hiss between
# stations on the radio, and a station's programme when the wheel tunes it in. The real program
# against a private PulseAudio whose null sink is recorded.
source "$(dirname "$0")/lib.sh"

start_private_pulse

# "RMS zero-crossings-per-second" of one second of what the output plays.
listen() {
    timeout 1.5 parec -d speakers.monitor --format=s16le --channels=1 --rate=8000 \
        --latency-msec=50 >"$WORK/sound.raw" || true
    od -An -v -t d2 -w2 "$WORK/sound.raw" | tail -n +1601 | head -8000 | awk '
        { s += $1 * $1; n++; if (n > 1 && (($1 < 0) != (last < 0))) z++; last = $1 }
        END { if (n == 0) { print "0 0"; exit } printf "%d %d\n", sqrt(s / n), z * 8000 / n }'
}

# Listens until the sound passes the check; after 20 s fails with the problem and the last
# figures heard.
listen_until() {
    local problem=$1 deadline=$((SECONDS + 20))
    shift
    until read -r rms crossings <<<"$(listen)" && echo "heard: RMS $rms, $crossings crossings a second" &&
        "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "$problem (RMS $rms, $crossings crossings a second)"
    done
}
hiss() { [ "$rms" -gt 300 ] && [ "$crossings" -gt 1500 ]; }
programme() { [ "$rms" -gt 300 ] && [ "$crossings" -lt 1500 ]; }
# A TV station's tone: a sine of 300 Hz + 50 Hz for each station before it in the list, so two
# crossings a cycle put it within 5 Hz of one of those pitches.
tv_tone() {
    local hz=$((crossings / 2))
    [ "$rms" -gt 1000 ] && [ "$hz" -ge 295 ] && [ "$hz" -le 955 ] && [ $(((hz - 295) % 50)) -le 10 ]
}

# The program's stream plays on the output.
playing() { pactl list sink-inputs | grep -q "Corked: no"; }

start_efir
wait_until "the program's stream on the output" playing
listen_until "no TV station's tone on TV" tv_tone
tv_crossings=$crossings
# Steady: the next second has the same pitch.
read -r rms crossings <<<"$(listen)"; echo "tv again: RMS $rms, $crossings crossings a second"
tv_tone && [ "$crossings" -ge $((tv_crossings - 4)) ] && [ "$crossings" -le $((tv_crossings + 4)) ] ||
    fail "the TV tone is not steady ($tv_crossings, then $crossings crossings a second; RMS $rms)"

xdotool mousemove $((482 + 34)) $((168 + 9)) click 1  # "Radio": 64.00 MHz, no station
wait_trace "^chip 6400$" 2
listen_until "no noise-like hiss between stations" hiss

# 64.00 -> 106.60 MHz: four notches on the 10 MHz digit, two on 1 MHz, one on 0.5, one on 0.1.
led_x=$((482 + 2 + 4)); led_y=$((168 + 21 + 4 + 15))
xdotool mousemove $((led_x + 28)) $led_y click 4 click 4 click 4 click 4
xdotool mousemove $((led_x + 48)) $led_y click 4 click 4
xdotool mousemove $((led_x + 66)) $led_y click 4
xdotool mousemove $((led_x + 85)) $led_y click 4
wait_trace "^chip 10660$"
listen_until "the station's programme is not heard" programme

close_window "$PANEL"
wait_exit
echo "radio_sound: ok"
