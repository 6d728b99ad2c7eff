#!/usr/bin/env bash
# Native end-to-end tests: the real window under Xvfb with openbox (without a window manager GTK
# reports a window maximized when it is not), driven through WebKitWebDriver. Prints node's
# summary and then one line "N passed, N failed". E2E_FILES="e2e/native/x.test.mjs ..." runs only those.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
export BUILD_DIR=${BUILD_DIR:-build}

if [ ! -x "$BUILD_DIR/src/torvanel-automation" ]; then
  echo "missing $BUILD_DIR/src/torvanel-automation (build first)"
  echo "0 passed, 1 failed"
  exit 1
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# A free display: Xvfb -displayfd picks one and reports it.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "Xvfb did not start:"
  cat "$work/xvfb.log"
  echo "0 passed, 1 failed"
  exit 1
fi
DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY
unset WAYLAND_DISPLAY
HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done

# One window at a time on the one display: the files run one after another.
# Every test file by name (node 20 given a folder runs nothing and still exits 0).
if [ -n "${E2E_FILES:-}" ]; then
  read -ra files <<<"$E2E_FILES"
else
  files=(e2e/native/*.test.mjs)
fi
node --test --test-concurrency=1 --test-reporter=tap "${files[@]}" >"$work/tap.txt" 2>&1
rc=$?
cat "$work/tap.txt"
pass=$(grep -E '^# pass [0-9]+' "$work/tap.txt" | tail -n 1 | awk '{print $3}')
fail=$(grep -E '^# fail [0-9]+' "$work/tap.txt" | tail -n 1 | awk '{print $3}')
pass=${pass:-0}
fail=${fail:-0}
if ((rc != 0 && fail == 0)); then fail=1; fi
echo "$pass passed, $fail failed"
((fail == 0))
