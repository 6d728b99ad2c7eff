#!/usr/bin/env bash
# Starts the stand-in services with their demo data, then the desktop shell; stops the services
# when the window closes.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
BUILD_DIR=${BUILD_DIR:-build}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "make run needs a display: DISPLAY is not set (for a virtual one: xvfb-run -a make run)" >&2
  exit 1
fi

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
}
trap cleanup EXIT INT TERM

# start_service NAME BINARY ARGS...: starts it unless something already listens, waits until ready.
start_service() {
  local name=$1 bin=$2
  shift 2
  [ -x "$bin" ] || return 0
  local log=$BUILD_DIR/$name.log
  "$bin" "$@" >"$log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    grep -q "listening on" "$log" 2>/dev/null && return 0
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  echo "$name did not start; see $log" >&2
  tail -n 5 "$log" >&2
}

start_service business "$BUILD_DIR/services/business/torvanel-business"
start_service assistant "$BUILD_DIR/services/assistant/torvanel-assistant"
start_service drgview "$BUILD_DIR/services/drgview/torvanel-drgview"
start_service mapservice "$BUILD_DIR/services/mapservice/torvanel-mapservice"
start_service editorsdk "$BUILD_DIR/services/editorsdk/torvanel-editorsdk"

"$BUILD_DIR/src/torvanel"
