#!/usr/bin/env bash
# A rack on one host: N programs at once (N = 1, 4, 16, 64, or COUNTS), each on the strict virtual board
# (`clock strict`: the real 8000 frames/s, and the board never waits for a late program), each in a
# folder of its own on board 0 (the virtual board gives each process a board of its own) with
# /X<DURATION> (60) and a JSON results file. Reports every program's verdict and CPU share (user and
# system time over its wall time, % of one core), and for each N the verdicts counted, the mean and
# largest share and the load average before and after.
# Environment: DURATION, COUNTS, TMPDIR (working folders, default /tmp).
# SPDX-License-Identifier: MIT
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps program bench
cmake --preset bench >/dev/null
cmake --build --preset bench --target VornBurstUsb
DURATION=${DURATION:-60}
COUNTS=${COUNTS:-1 4 16 64}
export TMPDIR=${TMPDIR:-/tmp}
PROGRAM=$PWD/build/bench/VornBurstUsb
rack=$(mktemp -d "$TMPDIR/vornburst-rack-XXXXXX")
trap 'rm -rf "$rack"' EXIT
echo "clock strict" >"$rack/strict.scn"
echo "== $(nproc) cores; $DURATION s a program; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

status=0
for n in $COUNTS; do
    echo "== $n programs at once"
    pids=()
    for ((i = 0; i < n; ++i)); do
        dir=$rack/n$n/board$i
        mkdir -p "$dir"
        (
            cd "$dir"
            TIMEFORMAT=%P
            # The share: bash's time of the program alone, (user + system) / wall in percent.
            { time ZEMSIM_SCENARIO="$rack/strict.scn" "$PROGRAM" /TU /B0 "/X$DURATION" /Rr.json </dev/null \
                >out 2>err; echo $? >status; } 2>cpu
        ) &
        pids+=($!)
    done
    for pid in "${pids[@]}"; do wait "$pid" || true; done
    shares=()
    declare -A count=()
    for ((i = 0; i < n; ++i)); do
        dir=$rack/n$n/board$i
        verdict=$(sed -n 's/^Verdict: //p' "$dir/out" | head -n 1)
        [ -n "$verdict" ] || verdict="(none, status $(cat "$dir/status"))"
        share=$(tail -n 1 "$dir/cpu")
        shares+=("$share")
        printf '  program %2d: status %s, %s %% of one core, Verdict: %s\n' "$i" "$(cat "$dir/status")" "$share" "$verdict"
        word=${verdict%%:*}
        count[$word]=$(( ${count[$word]:-0} + 1 ))
        [ "$(cat "$dir/status")" = 0 ] || status=1
    done
    tally=""
    for word in "${!count[@]}"; do tally+="$word ${count[$word]}, "; done
    mean=$(printf '%s\n' "${shares[@]}" | awk '{ s += $1; if ($1 > m) m = $1 } END { printf "%.1f %% mean, %.1f %% largest", s / NR, m }')
    echo "N=$n: ${tally%, }; CPU share $mean; load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
    unset count
done
exit $status
