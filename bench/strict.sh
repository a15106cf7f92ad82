#!/usr/bin/env bash
# Real time under load: builds the bench preset, then runs the program on the strict virtual board
# (`clock strict`: the real 8000 frames/s, and the board never waits for a late program) with the gamma
# test on and every timeslot recorded, while BUSY busy processes (default 2, one per core) compete for the
# CPUs at normal priority. First DURATION seconds (60) that must show no underrun, overrun, lost frame or
# gamma error; then a run of STALL_DURATION seconds (20) in which the program is stopped (SIGSTOP) for
# STALL_MS (200) ms halfway and continued: its losses must be reported (lost-frames lines, counters),
# and one second later the run must be clean to its end.
# Beside the busy processes, IO_LOAD (default 1) processes write large files (IO_MB MiB each, default 512,
# over and over, each flushed to the disk) in the folder where the receive file is written, so that
# the disk stalls the recording as a build machine's would.
# Environment: DURATION, STALL_DURATION, STALL_MS, BUSY, IO_LOAD, IO_MB, TMPDIR (working folders, default /tmp).
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps program bench
cmake --preset bench >/dev/null
cmake --build --preset bench
DURATION=${DURATION:-60}
STALL_DURATION=${STALL_DURATION:-20}
STALL_MS=${STALL_MS:-200}
BUSY=${BUSY:-2}
IO_LOAD=${IO_LOAD:-1}
IO_MB=${IO_MB:-512}
export TMPDIR=${TMPDIR:-/tmp}
RUNNER=build/bench/bench/vornburst_runner
args=(--program build/bench/VornBurstUsb --clock strict)

busy=()
iodir=$(mktemp -d "$TMPDIR/vornburst-ioload-XXXXXX")
stop_busy() {
    for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$iodir"
}
trap stop_busy EXIT
for ((i = 0; i < BUSY; ++i)); do
    (while :; do :; done) &
    busy+=($!)
done
for ((i = 0; i < IO_LOAD; ++i)); do
    (while :; do dd if=/dev/zero of="$iodir/load$i.bin" bs=1M count="$IO_MB" conv=fsync status=none; done) &
    busy+=($!)
done
echo "== $BUSY busy processes and $IO_LOAD writing $IO_MB MiB files in $TMPDIR (pids ${busy[*]}), load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

status=0
echo "== strict board, $DURATION s under load"
out=$("$RUNNER" "${args[@]}" --seconds "$DURATION") || status=1
echo "$out"
echo "== strict board, $STALL_DURATION s under load, SIGSTOP for $STALL_MS ms halfway"
stall=$("$RUNNER" "${args[@]}" --seconds "$STALL_DURATION" --stall "$STALL_MS") || status=1
echo "$stall"
stop_busy
pick() { sed -n "s/^$1: //p" <<<"$2"; }
echo "scheduling: $(pick scheduling "$out")"
echo "== summary"
echo "load run: empty-buffer lines $(pick 'empty-buffer lines' "$out"), failed re-posts $(pick 'failed re-posts to the burst receive queue' "$out"), recording queue full $(pick 'recording queue full' "$out")"
echo "load run: underruns $(pick 'send underruns in window' "$out"), overruns $(pick 'receive overruns in window' "$out"), gamma errors $(pick 'gamma errors' "$out"), $(pick 'lost-frames lines in the whole run' "$out" | sed 's/^/lost-frames lines /'); whole process CPU: $(sed -n 's/^whole run: wall .*, CPU \([0-9.]*\)% of one core/\1/p' <<<"$out") % of one core"
echo "stall run: $(pick 'stall losses' "$stall")"
echo "stall run, from 1 s after SIGCONT: underruns $(pick 'send underruns in window' "$stall"), overruns $(pick 'receive overruns in window' "$stall"), gamma errors $(pick 'gamma errors' "$stall"), $(pick 'lost-frames lines after the recovery' "$stall" | sed 's/^/lost-frames lines /')"
echo "load average (1 min) at the end: $(cut -d' ' -f1 /proc/loadavg)"
if ((status != 0)); then echo "a run showed an underrun, overrun, lost frame, gamma error or failure"; fi
exit $status
