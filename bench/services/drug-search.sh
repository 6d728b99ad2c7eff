#!/usr/bin/env bash
# lib.sh is sourced from the repository root and sets bench_base and bench_data.
# shellcheck disable=SC1091,SC2154
# Drug search benchmark: the stock pickers' search of one pharmacy over 50,000 drug records and
# 200,000 stock batches at 50 connections, beside the same server's trivial health answer, in one
# run. The searches cycle through what a desk types: pinyin initials, a drug code, a barcode, name
# parts of three characters or more and of two, and a keyword that finds nothing. Prints requests
# per second and p99 of each and the goal (search p99 under 20 ms).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
DRUGS=${DRUGS:-50000}
BATCHES=${BATCHES:-200000}
source bench/services/lib.sh

bench_start --fill-stock "$DRUGS" "$BATCHES"
token=$(bench_token)

# The search paths of the first western pharmacy, each checked once and shown with its row count.
python3 - "$bench_base" "$token" "$bench_data/paths" <<'PY'
import json, sys, urllib.parse, urllib.request
base, token, paths = sys.argv[1:4]
def get(path):
    r = urllib.request.Request(base + path, headers={"Authorization": "Bearer " + token})
    return json.load(urllib.request.urlopen(r))
pharmacy = get("/goods-api/v1/pharmacy/list?category=1")["result"][0]["id"]
keywords = ["AMXLJN12", "BP100123", "6910000000777", "阿莫西林胶囊12", "布洛芬", "头孢", "氨溴索颗粒3", "DYXAJJFP7",
            "不存在的药品"]
out = []
for k in keywords:
    path = f"/goods-api/v1/pharmacy/inventory/search?pharmacyId={pharmacy}&condition={urllib.parse.quote(k)}"
    answer = get(path)
    assert answer["code"] == 200, answer
    print(f"  {k}: {len(answer['result'])} rows")
    out.append(path)
open(paths, "w").write("\n".join(out) + "\n")
PY
bench_cycle_script "$bench_data/paths" "$token" "$bench_data/search.lua"

bench_run health "$bench_base/health"
bench_run search "$bench_base" "$bench_data/search.lua"
bench_p99_goal search 20
