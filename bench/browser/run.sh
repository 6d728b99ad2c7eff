#!/usr/bin/env bash
# Browser benchmarks: each runs through the browser tests' runner (its own page server, business
# server and stand-ins on free loopback ports) and prints its figures. BUILD_DIR selects the build.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
export BUILD_DIR=${BUILD_DIR:-build}
echo "== fee drill-down in Chromium (bench/browser/fee-drilldown.mjs)"
bash e2e/browser/run.sh bench/browser/fee-drilldown.mjs | grep -aE '^ℹ (tab|second|fee)|passed|failed'
echo "== clinical documents in Chromium (bench/browser/emr-open.bench.mjs)"
E2E_WORKERS=1 bash e2e/browser/run.sh bench/browser/emr-open.bench.mjs | grep -aE 'click to editable|passed|failed'
