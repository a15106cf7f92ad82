#!/usr/bin/env bash
# Line-rate run: builds the bench preset, then runs the program on the virtual board at the real
# 8000 frames/s (receiver recording all timeslots to a file, gamma test on, sender answering every
# transmit event) RUNS times for DURATION seconds, then once with the device enabled and nothing served
# (the cost of the virtual board and the event routing alone). Prints every run and the medians: the
# whole process's CPU use (user+sys over wall, getrusage of the child) and the worst transmit event to
# send latency the virtual board saw. Then, as the floor under that figure, the CPU that one thread
# doing nothing but waking costs at the rate the program's threads woke (bench/wake_cost.cpp), measured
# in this run.
# Environment: RUNS (3), DURATION (60), BASELINE (1; 0 skips the idle run), TMPDIR (working folders,
# default /tmp: the receive file goes to the disk as an operator's would).
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps program bench
cmake --preset bench >/dev/null
cmake --build --preset bench
RUNS=${RUNS:-3}
DURATION=${DURATION:-60}
BASELINE=${BASELINE:-1}
RUNNER=build/bench/bench/vornburst_runner
args=(--program build/bench/VornBurstUsb --clock real --seconds "$DURATION")

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
whole_cpu() { sed -n 's/^whole run: wall .*, CPU \([0-9.]*\)% of one core/\1/p' <<<"$1"; }
window_cpu() { sed -n 's/^window CPU: [0-9.]* s = \([0-9.]*\)% of one core.*/\1/p' <<<"$1"; }

engine_cpu() { sed -n "s/^window CPU of the board's engine thread ([0-9a-z ]*): [0-9.]* s = \([0-9.]*\)%.*/\1/p" <<<"$1"; }
others_cpu() { sed -n 's/^window CPU of every other thread: [0-9.]* s = \([0-9.]*\)%.*/\1/p' <<<"$1"; }

wakeups() { sed -n 's/^window wake-ups .*= \([0-9.]*\) a second/\1/p' <<<"$1"; }

whole=() window=() engine=() others=() worst=() faults=0 loads=() wakes=()
status=0
for ((i = 1; i <= RUNS; ++i)); do
    echo "== run $i of $RUNS, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
    out=$("$RUNNER" "${args[@]}") || status=1
    echo "$out"
    whole+=("$(whole_cpu "$out")")
    window+=("$(window_cpu "$out")")
    engine+=("$(engine_cpu "$out")")
    others+=("$(others_cpu "$out")")
    wakes+=("$(wakeups "$out")")
    worst+=("$(sed -n 's/^vboard: worst transmit event to send latency \([0-9.]*\) ms.*/\1/p' <<<"$out")")
    loads+=("$(sed -n 's/^load average at end: \([0-9.]*\).*/\1/p' <<<"$out")")
    for key in "send underruns in window" "receive overruns in window" "gamma errors"; do
        faults=$((faults + $(sed -n "s/^$key: \([0-9-]*\).*/\1/p" <<<"$out")))
    done
done
if [[ "$BASELINE" != 0 ]]; then
    echo "== idle baseline: device enabled, nothing sent, read or checked"
    idle=$("$RUNNER" "${args[@]}" --idle || true)
    echo "$idle"
fi
# The floor: what the machine charges for the program's wake-ups alone, measured now.
wake_rate=$(printf '%s\n' "${wakes[@]}" | median)
reference=$(build/bench/bench/vornburst_wake_cost "$wake_rate" 20)
echo "== medians of $RUNS runs of $DURATION s"
echo "whole process CPU, % of one core: $(printf '%s\n' "${whole[@]}" | median)   (runs: ${whole[*]}; target <= 1)"
echo "measured window CPU, % of one core: $(printf '%s\n' "${window[@]}" | median)   (runs: ${window[*]})"
echo "  of it the board's engine thread: $(printf '%s\n' "${engine[@]}" | median), every other thread: $(printf '%s\n' "${others[@]}" | median)"
echo "wake-ups of the program's threads, a second: $wake_rate   (runs: ${wakes[*]})"
echo "$reference"
echo "worst transmit event to send latency, ms: median $(printf '%s\n' "${worst[@]}" | median), max $(printf '%s\n' "${worst[@]}" | sort -g | tail -1)"
echo "underruns + overruns + gamma errors, all runs: $faults"
if [[ "$BASELINE" != 0 ]]; then
    echo "idle baseline, whole process CPU, % of one core: $(whole_cpu "$idle"); window $(window_cpu "$idle"), engine thread $(engine_cpu "$idle"), every other thread $(others_cpu "$idle")"
fi
echo "load average (1 min) at the end of the runs: ${loads[*]}"
exit $status
