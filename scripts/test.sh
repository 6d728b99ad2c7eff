#!/usr/bin/env bash
# Runs every test suite and ends with one line "N passed, N failed" summing all of them.
# Each suite is a command whose output contains its own "N passed, N failed" line (the last one
# counts); a suite that prints no such line, or exits non-zero with no failure counted, counts as
# one failure, so a broken runner can never look green. Each suite's summary line shows its wall
# time, and the total time comes just before the last line.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
BUILD_DIR=${BUILD_DIR:-build}
logs=$(mktemp -d)
total_pass=0
total_fail=0
started=$SECONDS

# Runs a suite into its log and notes its exit status and wall time beside it.
run_into() {
  local name=$1
  shift
  local start=$SECONDS
  "$@" >"$logs/$name.log" 2>&1
  echo "$? $((SECONDS - start))" >"$logs/$name.status"
}

# Counts a suite that has run and prints its summary line.
report() {
  local name=$1
  local log=$logs/$name.log rc took
  read -r rc took <"$logs/$name.status"
  local line
  line=$(grep -aE '^[^ ]*:? ?[0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1)
  local p=0 f=0
  if [[ $line =~ ([0-9]+)\ passed,\ ([0-9]+)\ failed ]]; then
    p=${BASH_REMATCH[1]}
    f=${BASH_REMATCH[2]}
  fi
  if [[ -z $line ]] || { ((rc != 0)) && ((f == 0)); }; then
    f=$((f + 1))
  fi
  if ((f > 0)); then
    tail -n 80 "$log"
  fi
  echo "   $name: $p passed, $f failed ($took s)"
  total_pass=$((total_pass + p))
  total_fail=$((total_fail + f))
}

# Runs the suites given as "name command..." strings side by side, then prints their summaries in
# the order given. The suites of one phase share the machine; the phases follow one another.
phase() {
  local spec name names=()
  for spec in "$@"; do
    read -r name _ <<<"$spec"
    echo "== $name"
    # shellcheck disable=SC2086 # each spec is a plain word list
    run_into $spec &
    names+=("$name")
  done
  wait
  for name in "${names[@]}"; do report "$name"; done
}

# Quality gates count one check each.
check() {
  if "$@"; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; return 1; fi
}

# Every gate runs whether or not its tool is installed: a missing tool fails its gate.
# First the C++ suites beside the gates that run on one core each, and the native window suite,
# which drives one window at a time on a display of its own and mostly waits on it (alone at the
# end it kept the machine idle for three minutes); then the suites that keep every core busy and
# judge nothing by time (clang-tidy, Vitest, the sanitizer build of the services and its tests);
# last the browser suite alone (its workers fill every core), so that pages never wait behind a
# compiler.
phase "cxx bash scripts/suites/ctest.sh $BUILD_DIR" \
  "clang-format check bash scripts/suites/clang-format.sh" \
  "shellcheck bash scripts/suites/shellcheck.sh" \
  "file-size bash scripts/suites/file-size.sh" \
  "prettier check npx --no-install prettier --check --log-level warn ." \
  "eslint check npx --no-install eslint --max-warnings 0 ." \
  "vue-tsc check npx --no-install vue-tsc --noEmit -p tsconfig.json" \
  "e2e-native bash e2e/native/run.sh"
phase "clang-tidy env BUILD_DIR=$BUILD_DIR bash scripts/suites/clang-tidy.sh" \
  "vitest bash scripts/suites/vitest.sh" \
  "sanitizers env BUILD_DIR=$BUILD_DIR bash scripts/suites/sanitizers.sh"
for suite in e2e/*/run.sh; do
  if [ ! -f "$suite" ] || [ "$suite" = e2e/native/run.sh ]; then continue; fi
  phase "e2e-$(basename "$(dirname "$suite")") bash $suite"
done

rm -rf "$logs"
echo "total time: $((SECONDS - started)) s"
if ((total_pass == 0)); then
  total_fail=$((total_fail + 1))
fi
echo "$total_pass passed, $total_fail failed"
((total_fail == 0))
