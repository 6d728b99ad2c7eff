#!/usr/bin/env bash
# Stock ledger benchmark, on one business database of 20,000 drug records and 100,000 stock
# batches: movements per second written through the ledger from 16 connections (each movement its
# own transaction), on one batch and spread over 1,000 batches, against the same server's plain
# pharmacy list answer; then the current-stock page (20 rows of the 100,000 batches) at 50
# connections. Prints each figure, the ratios and the goal (current-stock p99 under 20 ms).
# lib.sh is sourced from the repository root and sets bench_base and bench_data.
# shellcheck disable=SC1091,SC2154
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
LEDGER_SECONDS=${LEDGER_SECONDS:-5}
source bench/services/lib.sh
ledger_bin=$BUILD_DIR/bench/ledger/bench_ledger
[ -x "$ledger_bin" ] || { echo "missing $ledger_bin (build it first)"; exit 1; }
echo "== stock ledger (bench/ledger)"

bench_start --fill-stock 20000 100000
token=$(bench_token)

"$ledger_bin" "$bench_data/business.db" 16 "$LEDGER_SECONDS" | tee "$bench_data/ledger"

page="$bench_base/goods-api/v1/pharmacy/inventory/page?pageNum=1&pageSize=20"
list="$bench_base/goods-api/v1/pharmacy/list"
python3 - "$page" "$token" <<'PY'
import json, sys, urllib.request
r = json.load(urllib.request.urlopen(urllib.request.Request(sys.argv[1], headers={"Authorization": "Bearer " + sys.argv[2]})))
assert r["code"] == 200, r
print(f"current-stock page answers: total batches {r['result']['total']}, rows on the page {len(r['result']['list'])}")
PY
cat >"$bench_data/auth.lua" <<LUA
wrk.headers["Authorization"] = "Bearer $token"
LUA
bench_run list "$list" "$bench_data/auth.lua"
bench_run stock "$page" "$bench_data/auth.lua"

python3 - "$bench_data/ledger" "$bench_data/list" <<'PY'
import sys
figures = {line.split()[0]: float(line.split()[1]) for line in open(sys.argv[1]) if line.startswith("ledger-")}
list_rps = float(open(sys.argv[2]).read().split()[0])
for name, rate in figures.items():
    print(f"{name}/list rate {rate / list_rps:.2f}")
PY
bench_p99_goal stock 20
