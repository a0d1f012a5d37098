#!/usr/bin/env bash
# Start to first picture: the seconds from starting efir on the simulated card to the test
# card's first bar shown in the video window, read straight from the X server. Each run starts
# with a fresh configuration folder under its own Xvfb. Prints every run, the median and the
# spread; a run in which no picture came is an error, never a missing value.
#
# Needs a Release build (scripts/build, or EFIR=path) with efir_xwaitpixel beside efir; the
# tools come from scripts/setup --tests, which this script runs first. RUNS sets the number of
# runs (5).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup --tests
efir=$(realpath "${EFIR:-build/efir}")
waitpixel=$(dirname "$efir")/efir_xwaitpixel
runs=${RUNS:-5}
[ -x "$waitpixel" ] || { echo "startup: $waitpixel is not built" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$work/display")

# The first bar (grey, 191 191 191) of the test card, inside the video window at 219,178.
times=()
for run in $(seq "$runs"); do
    config="$work/config-$run"
    start=$(date +%s.%N)
    XDG_CONFIG_HOME=$config "$efir" --card sim >"$work/efir-$run.log" 2>&1 &
    efir_pid=$!
    pids+=("$efir_pid")
    seen=$("$waitpixel" 227 200 191 191 191 24 10) || {
        echo "startup: run $run showed no picture within 10 s" >&2
        exit 1
    }
    seconds=$(awk -v seen="$seen" -v start="$start" 'BEGIN { print seen - start }')
    times+=("$seconds")
    printf 'run %d: %.3f s\n' "$run" "$seconds"
    kill "$efir_pid"
    wait "$efir_pid" 2>/dev/null || true
done

sorted=($(printf '%s\n' "${times[@]}" | sort -g))
median=${sorted[$((runs / 2))]}
printf 'start to first picture: median %.3f s, spread %.3f..%.3f s over %d runs\n' \
    "$median" "${sorted[0]}" "${sorted[$((runs - 1))]}" "$runs"
