#!/usr/bin/env bash
# Prints the asset figures: lookup per path against std::unordered_map (goal: faster, no
# allocation) and fetch-and-decompress against one-shot brotli (goal: at least 0.9 of its throughput).
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
BUILD_DIR=${BUILD_DIR:-build}
bin=$BUILD_DIR/bench/assets/bench_assets
[ -x "$bin" ] || { echo "missing $bin (build it first)"; exit 1; }
echo "== assets (bench/assets)"
"$bin" --benchmark_min_time=0.3
