#!/usr/bin/env bash
# Vitest with a JSON report, turned into "N passed, N failed".
set -uo pipefail
report=$(mktemp --suffix=.json)
npx --no-install vitest run --reporter=default --reporter=json --outputFile="$report"
rc=$?
# The single quotes are on purpose: ${...} below is a JavaScript template, not the shell's.
# shellcheck disable=SC2016
node -e '
  const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"))
  console.log(`${r.numPassedTests} passed, ${r.numFailedTests + (r.numRuntimeErrorTestSuites || 0)} failed`)
' "$report" || true
rm -f "$report"
exit $rc
