#!/usr/bin/env bash
# Business server benchmark: a 20-row list page over 100,000 records at 50 connections, beside the
# same server's trivial health answer, in one run. Loopback only, bounded in time and connections.
# Prints requests per second and p99 of each and the two goals (list rate at least half of the
# health rate, list p99 under 10 ms).
# lib.sh is sourced from the repository root and sets bench_base and bench_data.
# shellcheck disable=SC1091,SC2154
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
source bench/services/lib.sh

bench_start --fill-providers 100000
token=$(bench_token)

list="$bench_base/merchant-api/v1/provider/page?pageNum=1&pageSize=20"
total=$(curl -s -H "Authorization: Bearer $token" "$list" | python3 -c 'import json,sys; r=json.load(sys.stdin)["result"]; print(r["total"], len(r["list"]))')
echo "list page answers: total rows, rows on the page = $total"

cat >"$bench_data/list.lua" <<LUA
wrk.headers["Authorization"] = "Bearer $token"
LUA
bench_run health "$bench_base/health"
bench_run list "$list" "$bench_data/list.lua"

python3 - "$bench_data/health" "$bench_data/list" <<'PY'
import sys
h_rps, _ = open(sys.argv[1]).read().split()
l_rps, _ = open(sys.argv[2]).read().split()
ratio = float(l_rps) / float(h_rps)
print(f"list/health rate {ratio:.2f} (goal >= 0.50): {'met' if ratio >= 0.5 else 'missed'}")
PY
bench_p99_goal list 10
