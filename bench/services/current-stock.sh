#!/usr/bin/env bash
# lib.sh is sourced from the repository root and sets bench_base and bench_data.
# shellcheck disable=SC1091,SC2154
# Current-stock benchmark: the pharmacy current-stock page (20 rows, with its count and cost) over
# 50,000 drug records and 200,000 stock batches at 50 connections, beside the same server's trivial
# health answer, in one run: the page without filters, each filter alone (the pharmacy, the status,
# the project class), the page as it opens (the default pharmacy and 启用), and keyword searches
# cycling through what a pharmacist types (a drug code, a barcode, pinyin initials, name parts of
# three characters or more and of two, a trace code, and a keyword that finds nothing). Prints
# requests per second and p99 of each and the goal (p99 under 20 ms for each).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
DRUGS=${DRUGS:-50000}
BATCHES=${BATCHES:-200000}
source bench/services/lib.sh
echo "== current stock (bench/services/current-stock.sh)"

bench_start --fill-stock "$DRUGS" "$BATCHES"
token=$(bench_token)

# One path file per run, each path checked once and shown with its total and rows.
python3 - "$bench_base" "$token" "$bench_data" "$bench_data/business.db" <<'PY'
import json, sqlite3, sys, urllib.parse, urllib.request
base, token, out, db = sys.argv[1:5]
def get(path):
    r = urllib.request.Request(base + path, headers={"Authorization": "Bearer " + token})
    return json.load(urllib.request.urlopen(r))
page = "/goods-api/v1/pharmacy/inventory/page?pageNum=1&pageSize=20"
pharmacy = get("/goods-api/v1/pharmacy/list?category=1")["result"][0]["id"]
# A trace code on one of the pharmacy's batches, as a scan would send it.
con = sqlite3.connect(db)
batch = con.execute("SELECT id FROM inventory_batch WHERE holder_type = 1 ORDER BY id LIMIT 1 OFFSET 777").fetchone()[0]
con.execute("INSERT OR IGNORE INTO inventory_trace_code (trace_code, batch_id, num, created_at) VALUES "
            "('81234567890123456789', ?, 12000, '2026-01-01 00:00:00')", (batch,))
con.commit()
con.close()
runs = {
    "page": [page],
    "pharmacy": [f"{page}&pharmacyId={pharmacy}"],
    "status": [f"{page}&status=1"],
    "class": [f"{page}&projectType=CHINESE_PATENT_MEDICINE"],
    "opening": [f"{page}&pharmacyId={pharmacy}&status=1"],
    "keyword": [f"{page}&pharmacyId={pharmacy}&status=1&condition={urllib.parse.quote(k)}"
                for k in ["BP100123", "6910000000777", "AMXLJN12", "阿莫西林胶囊12", "81234567890123456789",
                          "不存在的药品"]],
    "broad": [f"{page}&pharmacyId={pharmacy}&status=1&condition={urllib.parse.quote(k)}" for k in ["布洛芬", "头孢"]],
}
for name, paths in runs.items():
    for path in paths:
        answer = get(path)
        assert answer["code"] == 200, answer
        r = answer["result"]
        query = urllib.parse.unquote(path.split("?", 1)[1])
        print(f"  {name:8} {query}: total {r['total']}, rows {len(r['list'])}, cost {r['totalPrice']}")
    open(f"{out}/{name}.paths", "w").write("\n".join(paths) + "\n")
PY

bench_run health "$bench_base/health"
for name in page pharmacy status class opening keyword broad; do
  bench_cycle_script "$bench_data/$name.paths" "$token" "$bench_data/$name.lua"
  bench_run "$name" "$bench_base" "$bench_data/$name.lua"
done
for name in page pharmacy status class opening keyword broad; do bench_p99_goal "$name" 20; done
