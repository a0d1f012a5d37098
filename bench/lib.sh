# Shared by the CPU benchmarks: a work folder and the processes started, cleaned up at exit; an
# Xvfb of their own; CPU seconds of a process; waiting for windows; medians of the runs.
# The sourcing script sets `name` (for messages) first, and `warmup` and `span` (seconds) for
# `measure`.

work=$(mktemp -d)
started=()
cleanup() {
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "$name: $*" >&2
    exit 1
}

# Starts an Xvfb of the given size ("WxH") with -noreset, and points DISPLAY at it.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb=$!
    started+=("$xvfb")
    for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    export DISPLAY=":$(cat "$work/display")"
}

ticks=$(getconf CLK_TCK)
cpu() {  # user + sys clock ticks of a process; the name in field 2 may hold spaces
    [ -r "/proc/$1/stat" ] || fail "process $1 has ended"
    sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}
seconds() { awk -v t="$1" -v hz="$ticks" 'BEGIN { printf "%.2f", t / hz }'; }

# Waits up to 20 s for the command to succeed.
wait_until() {
    local what=$1 deadline=$((SECONDS + 20))
    shift
    until "$@" >/dev/null; do
        [ "$SECONDS" -lt "$deadline" ] || fail "waited 20 s for $what"
        sleep 0.1
    done
}
first_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 | grep .; }
window_id() {
    wait_until "a window named $1" first_window "$1"
    first_window "$1"
}
geometry() {  # "WxH+X+Y" of a window
    xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } /Absolute upper-left X:/ { x = $4 }
        /Absolute upper-left Y:/ { y = $4 } END { print w "x" h "+" x "+" y }'
}
# Geometry of the largest viewable window named TV: the full-screen one once it is shown.
largest_tv_window() {
    for id in $(xdotool search --onlyvisible --name "^TV$"); do
        geometry "$id" | awk -F'[x+]' '{ print $1 * $2, $0 }'
    done | sort -n | tail -1 | cut -d' ' -f2
}
tv_window_is() { [ "$(largest_tv_window)" = "$1" ]; }

# Prints and keeps "case player program-seconds X-seconds" for one process over the span.
measure() {
    local case=$1 run=$2 player=$3 pid=$4 p0 x0 p1 x1 p x
    sleep "$warmup"
    p0=$(cpu "$pid")
    x0=$(cpu "$xvfb")
    sleep "$span"
    p1=$(cpu "$pid")
    x1=$(cpu "$xvfb")
    p=$(seconds $((p1 - p0)))
    x=$(seconds $((x1 - x0)))
    printf 'run %d %-11s %-8s %s s (X server %s s)\n' "$run" "$case" "$player" "$p" "$x"
    echo "$case $player $p $x" >>"$work/results"
}

stop() {
    kill "$1" 2>/dev/null || fail "process $1 ended before it was stopped"
    wait "$1" 2>/dev/null || true
}

# Median and spread of one column (3: the program, 5: program + X server) of a player's runs.
summary() {
    awk -v c="$1" -v p="$2" '$1 == c && $2 == p { $5 = $3 + $4; print $'"$3"' }' "$work/results" |
        sort -g | awk '{ a[NR] = $1 } END { m = NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
            printf "%.2f %.2f %.2f", m, a[1], a[NR] }'
}

# The lines of one case: efir's and each peer's medians and spreads, and efir's ratio to each
# peer. Takes the case, its title, the peer the target holds against with its label and the
# target, then any further peers, each with its label.
report() {
    local case=$1 title=$2 target=$5 e ex m lo hi mx mx_lo mx_hi ratios=""
    set -- efir efir "$3" "$4" "${@:6}"
    echo "$title:"
    while [ $# -gt 0 ]; do
        read -r m lo hi <<<"$(summary "$case" "$1" 3)"
        read -r mx mx_lo mx_hi <<<"$(summary "$case" "$1" 5)"
        printf '  %-25s %s (%s..%s), with X server %s (%s..%s)\n' "$2" "$m" "$lo" "$hi" "$mx" "$mx_lo" "$mx_hi"
        if [ "$1" = efir ]; then
            e=$m ex=$mx
        else
            ratios+=$(awk -v e="$e" -v p="$m" -v ex="$ex" -v px="$mx" -v t="$target" -v l="efir / $1" \
                'BEGIN { printf "  %-25s %.2f%s, with X server %.2f\n", l, e / p,
                    t == "" ? "" : sprintf(" (target %.2f at most)", t), ex / px }')$'\n'
            target=""
        fi
        shift 2
    done
    printf '%s' "$ratios"
}
