#!/usr/bin/env bash
# End-to-end throughput with the fast clock: builds the bench preset, then runs the program on the
# virtual board (receiver recording to a file, gamma test on, sender answering every transmit event)
# RUNS times for BUFFERS buffers each, and prints every run and the medians.
# Environment: RUNS (5), BUFFERS (20000), TS (-1: record all timeslots; an index records one),
# PRBS (a pattern answer of 'x', 15, 23, 11...: the PRBS test instead of the gamma test; empty: gamma),
# NOTIFY (queue notification value, empty: the default 16), TMPDIR (where the working folders go;
# default /dev/shm when it exists, so that the gigabytes of receive file stay in memory, off the disk),
# CPUS (taskset CPU list for the program, default 0; empty: not pinned). On a virtual machine a wake-up
# across CPUs costs several times one on the same CPU, and an unpinned run lands in either mode by
# chance: pinned runs repeat; unpinned ones spread over a factor of three. After the runs, the limit the
# machine sets: the cost of writing the record alone (dd, in the same folder) and the rate one whole core
# gives at the CPU per buffer the runs needed.
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps program bench
cmake --preset bench >/dev/null
cmake --build --preset bench
RUNS=${RUNS:-5}
BUFFERS=${BUFFERS:-20000}
TS=${TS:--1}
NOTIFY=${NOTIFY:-}
CPUS=${CPUS-0}
if [[ -z "${TMPDIR:-}" && -d /dev/shm ]]; then TMPDIR=/dev/shm; fi
export TMPDIR=${TMPDIR:-/tmp}
RUNNER=(build/bench/bench/vornburst_runner)
[[ -n "$CPUS" ]] && RUNNER=(taskset -c "$CPUS" "${RUNNER[@]}")
args=(--program build/bench/VornBurstUsb --clock fast --buffers "$BUFFERS" --ts "$TS")
[[ -n "$NOTIFY" ]] && args+=(--notify "$NOTIFY")
PRBS=${PRBS:-}
[[ -n "$PRBS" ]] && args+=(--prbs "$PRBS")

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

rates=() xs=() perbuf=() winus=() loads=() empties=() reposts=() unrecorded=()
status=0
for ((i = 1; i <= RUNS; ++i)); do
    echo "== run $i of $RUNS, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
    out=$("${RUNNER[@]}" "${args[@]}") || status=1
    echo "$out"
    rates+=("$(sed -n 's/^window rate: \([0-9.]*\) buffers\/s.*/\1/p' <<<"$out")")
    xs+=("$(sed -n 's/^window rate: .* = \([0-9.]*\) x line rate/\1/p' <<<"$out")")
    winus+=("$(sed -n 's/^window CPU: .*, \([0-9.]*\) us per buffer/\1/p' <<<"$out")")
    perbuf+=("$(sed -n 's/^whole run: [0-9]* buffers, \([0-9.e+-]*\) CPU s per buffer/\1/p' <<<"$out")")
    loads+=("$(sed -n 's/^load average at end: \([0-9.]*\).*/\1/p' <<<"$out")")
    empties+=("$(sed -n 's/^empty-buffer lines: //p' <<<"$out")")
    reposts+=("$(sed -n 's/^failed re-posts to the burst receive queue: //p' <<<"$out")")
    unrecorded+=("$(sed -n 's/^recording queue full: .*, \([0-9]*\) buffers not recorded/\1/p' <<<"$out")")
done
x=$(printf '%s\n' "${xs[@]}" | median)
# The limit the machine sets: what writing the record alone costs, 32 KiB at a time into a file in the
# same folder, measured now (dd, 20000 writes), and the rate a whole core would give at the runs' CPU.
scratch=$(mktemp "$TMPDIR/vornburst-write-XXXXXX")
write_s=$(dd if=/dev/zero of="$scratch" bs=32k count=20000 2>&1 | sed -n 's/.* copied, \([0-9.e+-]*\) s,.*/\1/p')
rm -f "$scratch"
write_us=$(awk -v s="$write_s" 'BEGIN { printf "%.1f", s / 20000 * 1e6 }')
win_us=$(printf '%s\n' "${winus[@]}" | median)
echo "== medians of $RUNS runs of $BUFFERS buffers (TS $TS${NOTIFY:+, notify $NOTIFY}, ${PRBS:+PRBS $PRBS, }CPUs ${CPUS:-all}, working folders in $TMPDIR)"
echo "buffers/s: $(printf '%s\n' "${rates[@]}" | median)   (runs: ${rates[*]})"
echo "x line rate: $x   (target >= 500)"
echo "CPU us per buffer in the window: $win_us"
echo "limit: the record's write alone takes $write_us us a buffer here (dd into $TMPDIR, 32 KiB writes);"
echo "  at $win_us us of CPU a buffer one whole core gives $(awk -v u="$win_us" 'BEGIN { printf "%.0f", 1e6 / u / 62.5 }') x," \
     "and 500 x leaves $(awk -v w="$write_us" 'BEGIN { printf "%.1f", 32 - w }') us a buffer for everything but that write"
echo "CPU s per buffer, whole run (getrusage): $(printf '%s\n' "${perbuf[@]}" | median)"
echo "empty-buffer lines: ${empties[*]}; failed re-posts: ${reposts[*]} (runs)"
echo "buffers not recorded (the writer behind the fast clock; the rate counts recorded buffers): ${unrecorded[*]} (runs)"
echo "load average (1 min) at the end of the runs: ${loads[*]}"
if ((status != 0)); then echo "at least one run showed an underrun, overrun, gamma or PRBS error or failure"; fi
exit $status
