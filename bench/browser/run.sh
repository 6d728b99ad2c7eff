#!/usr/bin/env bash
# Browser figures: the fee tabs' byCategory drill-down in Chromium over a stay of 5,000 fee lines,
# through the browser test runner (its own page and business servers on free ports).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
export BUILD_DIR
echo "== fee drill-down in Chromium (bench/browser/fee-drilldown.mjs)"
bash e2e/browser/run.sh bench/browser/fee-drilldown.mjs | grep -E '^ℹ (tab|second|fee)|passed'
