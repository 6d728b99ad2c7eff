#!/usr/bin/env bash
# Browser end-to-end tests: builds the page (and the widget harness beside it), serves it with the
# shell's own resolution and policy on 127.0.0.1:19080, starts the business server on
# 127.0.0.1:19999 with fresh demo data, runs the tests in Debian's Chromium and ends with
# "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
root=$PWD
BUILD_DIR=${BUILD_DIR:-build}
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$root/$BUILD_DIR ;; esac
pageserver=$BUILD_DIR/e2e/pageserver/torvanel-pageserver
business=$BUILD_DIR/services/business/torvanel-business

for bin in "$pageserver" "$business"; do
  if [ ! -x "$bin" ]; then
    echo "missing $bin (build it first)"
    echo "0 passed, 1 failed"
    exit 1
  fi
done

# The ports are fixed, so two runs on one machine take turns.
exec 9>/tmp/torvanel-e2e-browser.lock
flock 9

# The test files to run: the arguments, or every file of the folder.
tests=("$@")
((${#tests[@]})) || tests=(e2e/browser/*.test.mjs)

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

fail_setup() {
  echo "$1"
  for log in "$work"/*.log; do [ -f "$log" ] && { echo "--- $log"; tail -n 20 "$log"; }; done
  echo "0 passed, 1 failed"
  exit 1
}

site=$work/site
npx --no-install vite build --logLevel error --outDir "$site" --emptyOutDir >"$work/build.log" 2>&1 ||
  fail_setup "page build failed"
npx --no-install vite build --logLevel error -c e2e/browser/harness/vite.config.ts --outDir "$site/harness" \
  >>"$work/build.log" 2>&1 || fail_setup "harness build failed"

# Waits (bounded) until a server's log says it listens.
wait_listening() {
  local log=$1 pid=$2
  for _ in $(seq 1 100); do
    grep -q "listening on http://127.0.0.1" "$log" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

mkdir -p "$work/data"
# Tests that read the server's own files (its SMS and captcha outboxes, its database) find them here;
# --test-hooks writes the captcha outbox.
export TORVANEL_BUSINESS_DATA=$work/data TORVANEL_BUSINESS_BINARY=$business
"$business" --listen 127.0.0.1:19999 --data "$work/data" --reset --test-hooks >"$work/business.log" 2>&1 &
pids+=($!)
wait_listening "$work/business.log" "${pids[-1]}" || fail_setup "business server did not start"

# The map stand-in, at the map script host of config/.env, when it is built.
mapservice=$BUILD_DIR/services/mapservice/torvanel-mapservice
if [ -x "$mapservice" ]; then
  "$mapservice" --listen 127.0.0.1:18890 >"$work/mapservice.log" 2>&1 &
  pids+=($!)
  wait_listening "$work/mapservice.log" "${pids[-1]}" || fail_setup "map stand-in did not start"
fi

"$pageserver" --port 19080 --dist "$site" >"$work/pageserver.log" 2>&1 &
pids+=($!)
wait_listening "$work/pageserver.log" "${pids[-1]}" || fail_setup "page server did not start"

rm -rf e2e/browser/artifacts
# The files are named: given a folder, node's runner on Node 20 runs nothing and still exits 0.
node --test --test-concurrency=1 --test-timeout=120000 --test-reporter=spec "${tests[@]}" \
  2>&1 | tee "$work/node-test.log"
rc=${PIPESTATUS[0]}

passed=$(grep -aoE '^ℹ pass [0-9]+' "$work/node-test.log" | grep -oE '[0-9]+' | tail -n 1)
failed=$(grep -aoE '^ℹ fail [0-9]+' "$work/node-test.log" | grep -oE '[0-9]+' | tail -n 1)
passed=${passed:-0}
failed=${failed:-0}
if ((rc != 0 && failed == 0)); then failed=1; fi
if ((passed == 0 && failed == 0)); then failed=1; fi
[ -d e2e/browser/artifacts ] && echo "screenshots of failures: e2e/browser/artifacts/"
echo "$passed passed, $failed failed"
((failed == 0))
