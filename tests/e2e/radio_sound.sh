#!/usr/bin/env bash
# The card's sound reaches the default output: silence on TV, hiss between stations on the
# radio, and a station's programme when the wheel tunes it in. The real program against a
# private PulseAudio whose null sink is recorded.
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

start_efir
sleep 1
read -r rms _ <<<"$(listen)"; echo "tv: RMS $rms"
[ "$rms" -lt 50 ] || fail "the TV mode is not silent (RMS $rms)"

xdotool mousemove $((482 + 34)) $((168 + 9)) click 1  # "Radio": 64.00 MHz, no station
sleep 2
read -r rms crossings <<<"$(listen)"; echo "heard: RMS $rms, $crossings crossings a second"
[ "$rms" -gt 300 ] || fail "no hiss between stations (RMS $rms)"
[ "$crossings" -gt 1500 ] || fail "the hiss is not noise-like ($crossings crossings a second)"

# 64.00 -> 106.60 MHz: four notches on the 10 MHz digit, two on 1 MHz, one on 0.5, one on 0.1.
led_x=$((482 + 2 + 4)); led_y=$((168 + 21 + 4 + 15))
xdotool mousemove $((led_x + 28)) $led_y click 4 click 4 click 4 click 4
xdotool mousemove $((led_x + 48)) $led_y click 4 click 4
xdotool mousemove $((led_x + 66)) $led_y click 4
xdotool mousemove $((led_x + 85)) $led_y click 4
sleep 1
grep -q "^chip 10660$" "$WORK/trace" || fail "the chip is not tuned to 106.60 MHz"
sleep 1
read -r rms crossings <<<"$(listen)"; echo "heard: RMS $rms, $crossings crossings a second"
[ "$rms" -gt 300 ] || fail "the station is not heard (RMS $rms)"
[ "$crossings" -lt 1500 ] || fail "the station sounds like hiss ($crossings crossings a second)"

close_window "$PANEL"
wait_exit
echo "radio_sound: ok"
