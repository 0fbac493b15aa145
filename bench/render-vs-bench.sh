#!/usr/bin/env bash
# Renders 60 s of loud stereo noise through the built bundle (Gain +12, Drive 18, as the chain
# benchmark) and sets the CPU time of its process calls beside the chain benchmark's figure.
# usage: bench/render-vs-bench.sh [BUILD_DIR] [CORE] [ROUNDS]
set -euo pipefail

build="${1:-build}"
core="${2:-0}"
rounds="${3:-5}"
render="$build/tools/tidewell_render"
bench="$build/bench/tidewell_bench"
for tool in "$render" "$bench"; do
    [ -x "$tool" ] || { echo "No $tool: build the project first" >&2; exit 2; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The benchmark's signal: white noise through a one-pole tilt over 200 blocks, each channel
# normalised to peak 1, its first 199 blocks repeated as the benchmark cycles through them.
python3 - "$work/in.wav" <<'PY'
import array, random, struct, sys
rate, seconds, channels, block = 48000, 60, 2, 512
n = rate * seconds
rng = random.Random(42)
columns = []
for _ in range(channels):
    state, x = 0.0, array.array('f', bytes(4 * 200 * block))
    peak = 1e-9
    for i in range(len(x)):
        state = 0.97 * state + 0.03 * (rng.random() * 2.0 - 1.0) * 8.0
        x[i] = state
        peak = max(peak, abs(state))
    cycle = array.array('f', (v / peak for v in x[:199 * block]))
    columns.append((cycle * (n // len(cycle) + 1))[:n])
frames = array.array('f', bytes(4 * n * channels))
for c in range(channels):
    frames[c::channels] = columns[c]
data = frames.tobytes()
with open(sys.argv[1], 'wb') as f:
    f.write(b'RIFF' + struct.pack('<I', 36 + len(data)) + b'WAVE')
    f.write(b'fmt ' + struct.pack('<IHHIIHH', 16, 3, channels, rate, rate * channels * 4, channels * 4, 32))
    f.write(b'data' + struct.pack('<I', len(data)) + data)
PY

# Rounds of one render and one benchmark run each, interleaved, as the machine's speed drifts.
ratios=()
for round in $(seq "$rounds"); do
    json="$(taskset -c "$core" "$render" --in "$work/in.wav" --out "$work/out.wav" --block 512 nv_k47_gain_s=12 nv_k48_drive_s=18)"
    cpu="$(printf '%s' "$json" | sed -n 's/.*"processCpuSeconds": \([0-9.]*\).*/\1/p')"
    [ -n "$cpu" ] || { echo "The render gave no CPU time: $json" >&2; exit 1; }

    benchX="$(taskset -c "$core" "$bench" --benchmark_filter='BM_ChainStereo$' --benchmark_repetitions=3 \
        --benchmark_report_aggregates_only=true 2>/dev/null | sed -n 's/^BM_ChainStereo_median.*realtime_x=\([0-9.]*\).*/\1/p')"
    [ -n "$benchX" ] || { echo "The benchmark gave no figure" >&2; exit 1; }
    ratios+=("$(python3 -c "import sys; c, b = float(sys.argv[1]), float(sys.argv[2]); r = 60.0 / c; print(f'{r:.1f} {b:.1f} {r / b:.3f}')" "$cpu" "$benchX")")
done

printf '%s\n' "${ratios[@]}" | python3 -c '
import sys, statistics
rows = [l.split() for l in sys.stdin if l.strip()]
for render, bench, ratio in rows:
    print(f"render through the bundle {render}x, chain benchmark (median of 3) {bench}x: {ratio}")
print(f"median render / benchmark over {len(rows)} rounds: {statistics.median(float(r[2]) for r in rows):.3f}")
'
