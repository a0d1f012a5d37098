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

name=startup
source bench/lib.sh
start_xvfb 1280x1024

# The first bar (grey, 191 191 191) of the test card, inside the video window at 219,178.
times=()
for run in $(seq "$runs"); do
    config="$work/config-$run"
    start=$(date +%s.%N)
    XDG_CONFIG_HOME=$config "$efir" --card sim >"$work/efir-$run.log" 2>&1 &
    efir_pid=$!
    started+=("$efir_pid")
    seen=$("$waitpixel" 227 200 191 191 191 24 10) || fail "run $run showed no picture within 10 s"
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
