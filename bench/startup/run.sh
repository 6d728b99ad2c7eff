#!/usr/bin/env bash
# Prints the start-up figures: start to DOMContentLoaded of the shell's page against a bare
# WebKitGTK window, the median of RUNS (15) interleaved launches of each (goal: at most 1.15 times),
# and the PSS of all web-view processes.
# Needs a display; without one it starts a private Xvfb (and openbox, as the window is maximized).
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
BUILD_DIR=${BUILD_DIR:-build}
RUNS=${RUNS:-15}
pids=()
work=$(mktemp -d)
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM
if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  DISPLAY=":$(head -n 1 "$work/display")"
  export DISPLAY
  HOME="$work" openbox --sm-disable >/dev/null 2>&1 &
  pids+=($!)
  sleep 0.5
fi
echo "== start-up (bench/startup)"
"$BUILD_DIR/bench/startup/bench_startup" "$RUNS" "$BUILD_DIR/src/torvanel-automation" \
  "$BUILD_DIR/bench/startup/bench_bare_window"
