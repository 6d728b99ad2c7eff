#!/usr/bin/env bash
# Browser benchmarks: each runs through the browser tests' runner (its own page server, business
# server and stand-ins on free loopback ports) and prints its figures. BUILD_DIR selects the build.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
echo "== browser (bench/browser/run.sh)"
E2E_WORKERS=1 bash e2e/browser/run.sh bench/browser/emr-open.bench.mjs | grep -aE 'click to editable|passed|failed'
