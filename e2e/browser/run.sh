#!/usr/bin/env bash
# Browser end-to-end tests: builds the page (and the widget harness beside it) once, then runs the
# test files on parallel workers in Debian's Chromium and ends with "N passed, N failed".
#
# Each worker has servers of its own on free loopback ports: the page server (the shell's own
# resolution and policy), the map stand-in, the editor SDK stand-in and the DRG view stand-in, and
# for each test file it runs a business server on fresh demo data in a folder of its own; a test file that needs the
# settlement assistant starts its own (assistant.mjs). Workers take the files from one queue. The tests
# read the addresses from the environment, and lib.mjs routes the page's built-in addresses there.
# Nothing listens on a fixed port, so two runs can share a machine.
#
#   e2e/browser/run.sh [FILE...]     (default: every test file of the folder)
# E2E_WORKERS sets the number of workers (default: the cores, at least 2, at most 8).
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
root=$PWD
BUILD_DIR=${BUILD_DIR:-build}
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$root/$BUILD_DIR ;; esac
export BUILD_DIR
pageserver=$BUILD_DIR/e2e/pageserver/torvanel-pageserver
business=$BUILD_DIR/services/business/torvanel-business
mapservice=$BUILD_DIR/services/mapservice/torvanel-mapservice
editorsdk=$BUILD_DIR/services/editorsdk/torvanel-editorsdk
drgview=$BUILD_DIR/services/drgview/torvanel-drgview

for bin in "$pageserver" "$business"; do
  if [ ! -x "$bin" ]; then
    echo "missing $bin (build it first)"
    echo "0 passed, 1 failed"
    exit 1
  fi
done

# The test files to run: the arguments, or every file of the folder.
tests=("$@")
((${#tests[@]})) || tests=(e2e/browser/*.test.mjs)

workers=${E2E_WORKERS:-$(nproc)}
((workers < 2)) && workers=2
((workers > 8)) && workers=8
((workers > ${#tests[@]})) && workers=${#tests[@]}

work=$(mktemp -d)
pids=()
cleanup() {
  # Servers and the workers' process groups (a worker's test files start servers of their own).
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

fail_setup() {
  echo "$1"
  for log in "$work"/*.log "$work"/*/*.log; do [ -f "$log" ] && { echo "--- $log"; tail -n 20 "$log"; }; done
  echo "0 passed, 1 failed"
  exit 1
}

site=$work/site
npx --no-install vite build --logLevel error --outDir "$site" --emptyOutDir >"$work/build.log" 2>&1 ||
  fail_setup "page build failed"
npx --no-install vite build --logLevel error -c e2e/browser/harness/vite.config.ts --outDir "$site/harness" \
  >>"$work/build.log" 2>&1 || fail_setup "harness build failed"

# Waits until the server `pid` writing to `log` names the address it listens on, and sets `origin`
# to it; fails if the server exits first. The bound is a hang guard for a loaded machine.
await_listening() {
  local log=$1 pid=$2
  origin=""
  for _ in $(seq 1 1200); do
    origin=$(grep -aoE -m 1 'listening on http://127\.0\.0\.1:[0-9]+' "$log" 2>/dev/null)
    if [ -n "$origin" ]; then
      origin=${origin#listening on }
      return 0
    fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Starts a server in its own process group and sets `origin` once it listens.
start_server() {
  local log=$1
  shift
  setsid "$@" >"$log" 2>&1 &
  pids+=("$!")
  await_listening "$log" "$!"
}

# One queue of test files, longest first: each worker takes the next file when its last one ends,
# so no worker idles while another still has a list to go. Files known to take long (seconds on an
# idle machine, measured) lead, the rest follow in name order.
declare -A weight=(
  [e2e/browser/outpatient-road.test.mjs]=60 [e2e/browser/registration.test.mjs]=45
  [e2e/browser/login.test.mjs]=40 [e2e/browser/refund.test.mjs]=40
  [e2e/browser/insurance.test.mjs]=35 [e2e/browser/doctor-station.test.mjs]=35
)
queue=$work/queue
for f in "${tests[@]}"; do echo "${weight[$f]:-10} $f"; done | sort -k1,1nr -k2 | cut -d' ' -f2 >"$queue"

# Prints the next file of the queue and removes it (nothing once the queue is empty); the lock
# keeps two workers from taking the same file.
next_file() {
  (
    flock 9
    head -n 1 "$queue"
    sed -i 1d "$queue"
  ) 9>"$queue.lock"
}

# A worker: runs the queue's files one at a time until none is left, each its own node run on a
# business server of its own over fresh demo data, so that no file meets what another one wrote
# (whichever files a worker happens to take), and appends each run's report to its log. The server
# stays in the worker's process group, so that stopping the worker stops it.
run_worker() {
  local dir=$1 file n=0 pid
  while file=$(next_file) && [ -n "$file" ]; do
    n=$((n + 1))
    mkdir -p "$dir/data$n"
    "$business" --listen 127.0.0.1:0 --data "$dir/data$n" --reset --test-hooks --quiet \
      --allow-origin "$TORVANEL_PAGE_ORIGIN" >"$dir/business$n.log" 2>&1 &
    pid=$!
    if ! await_listening "$dir/business$n.log" "$pid"; then
      echo "run failed: $file (its business server did not start)" | tee -a "$dir/failures.log" >>"$dir/node-test.log"
      tail -n 5 "$dir/business$n.log" >>"$dir/failures.log"
      kill "$pid" 2>/dev/null
      continue
    fi
    # Tests that read the server's own files (its SMS and captcha outboxes, its database) find them
    # through TORVANEL_BUSINESS_DATA; --test-hooks writes the captcha outbox. The per-file limit is
    # a hang guard, not a speed check.
    if ! TORVANEL_BUSINESS_ORIGIN=$origin TORVANEL_BUSINESS_DATA=$dir/data$n \
      node --test --test-concurrency=1 --test-timeout=600000 --test-reporter=spec "$file" \
      >"$dir/run.log" 2>&1; then
      echo "run failed: $file" >>"$dir/run.log"
      # The run's own list of its failures with their errors, or its last lines if it has none.
      {
        echo "--- $file"
        if grep -q '^✖ failing tests:' "$dir/run.log"; then
          sed -n '/^✖ failing tests:/,$p' "$dir/run.log" | head -n 120
        else
          tail -n 40 "$dir/run.log"
        fi
      } >>"$dir/failures.log"
    fi
    cat "$dir/run.log" >>"$dir/node-test.log"
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    rm -rf "$dir/data$n"
  done
}

rm -rf e2e/browser/artifacts
echo "browser tests: ${#tests[@]} files on $workers workers"
runners=()
for ((w = 0; w < workers; w++)); do
  dir=$work/w$w
  mkdir -p "$dir"
  : >"$dir/node-test.log"
  start_server "$dir/pageserver.log" "$pageserver" --port 0 --dist "$site" ||
    fail_setup "worker $w: page server did not start"
  page=$origin
  map=""
  if [ -x "$mapservice" ]; then
    start_server "$dir/mapservice.log" "$mapservice" --listen 127.0.0.1:0 ||
      fail_setup "worker $w: map stand-in did not start"
    map=$origin
  fi
  editor=""
  if [ -x "$editorsdk" ]; then
    start_server "$dir/editorsdk.log" "$editorsdk" --listen 127.0.0.1:0 --quiet ||
      fail_setup "worker $w: editor SDK stand-in did not start"
    editor=$origin
  fi
  drg=""
  if [ -x "$drgview" ]; then
    start_server "$dir/drgview.log" "$drgview" --listen 127.0.0.1:0 --allow-origin "$page" --quiet ||
      fail_setup "worker $w: DRG view stand-in did not start"
    drg=$origin
  fi
  TORVANEL_PAGE_ORIGIN=$page TORVANEL_MAP_ORIGIN=$map TORVANEL_EDITOR_ORIGIN=$editor TORVANEL_DRG_ORIGIN=$drg TORVANEL_BUSINESS_BINARY=$business \
    TORVANEL_ARTIFACTS=$root/e2e/browser/artifacts/w$w \
    setsid bash -c "$(declare -f await_listening next_file run_worker); queue=$queue business=$business; run_worker $dir" &
  pids+=($!)
  runners[w]=$!
done

passed=0
failed=0
for ((w = 0; w < workers; w++)); do
  dir=$work/w$w
  wait "${runners[w]}"
  rc=$?
  # One report per file the worker ran; a node run that failed without a failed test (a crash, a
  # file that would not load) counts as one failure.
  p=$(grep -aoE '^ℹ pass [0-9]+' "$dir/node-test.log" | awk '{s += $3} END {print s + 0}')
  f=$(grep -aoE '^ℹ fail [0-9]+' "$dir/node-test.log" | awk '{s += $3} END {print s + 0}')
  runs_failed=$(grep -c '^run failed: ' "$dir/node-test.log")
  files_failed=$(grep -acE '^ℹ fail [1-9]' "$dir/node-test.log")
  ((runs_failed > files_failed)) && f=$((f + runs_failed - files_failed))
  if ((rc != 0 && f == 0)); then f=1; fi
  echo "=== worker $w: $p passed, $f failed"
  cat "$dir/node-test.log"
  if ((f > 0)); then
    for log in "$dir"/pageserver.log "$dir"/business*.log "$dir"/mapservice.log "$dir"/editorsdk.log "$dir"/drgview.log; do
      [ -f "$log" ] && { echo "--- worker $w: $(basename "$log")"; tail -n 40 "$log"; }
    done
  fi
  passed=$((passed + p))
  failed=$((failed + f))
done
# Every file reports once: a file missing from the reports never ran.
reports=$(cat "$work"/w*/node-test.log | grep -caE '^ℹ tests [0-9]+')
# The failures again at the end, where a reader of only the last lines finds them.
if ((failed)); then
  echo "failed:"
  cat "$work"/w*/failures.log 2>/dev/null
fi
if ((reports != ${#tests[@]})); then
  echo "only $reports of ${#tests[@]} test files reported"
  failed=$((failed + 1))
fi
((passed == 0)) && failed=$((failed + 1))
[ -d e2e/browser/artifacts ] && echo "screenshots of failures: e2e/browser/artifacts/"
echo "$passed passed, $failed failed"
((failed == 0))
