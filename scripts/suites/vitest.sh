#!/usr/bin/env bash
# Vitest with a JSON report, turned into "N passed, N failed".
set -uo pipefail
report=$(mktemp)
npx --no-install vitest run --reporter=default --reporter=json --outputFile="$report"
rc=$?
node -e 'const r=require(process.argv[1]);console.log(`${r.numPassedTests} passed, ${r.numFailedTests + (r.numRuntimeErrorTestSuites||0)} failed`)' "$report" || true
rm -f "$report"
exit $rc
