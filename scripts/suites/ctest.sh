#!/usr/bin/env bash
# ctest over every C++ test; turns its summary into "N passed, N failed".
set -uo pipefail
build=${1:-build}
out=$(ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$(nproc)" 2>&1)
rc=$?
echo "$out"
if [[ $out =~ tests\ passed,\ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
  echo "$((BASH_REMATCH[2] - BASH_REMATCH[1])) passed, ${BASH_REMATCH[1]} failed"
fi
exit $rc
