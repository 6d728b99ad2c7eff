#!/usr/bin/env bash
# lib.sh is sourced from the repository root and sets bench_base and bench_data.
# shellcheck disable=SC1091,SC2154
# Current-stock benchmark: the pharmacy current-stock page (20 rows, with its count and cost) over
# 50,000 drug records and 200,000 stock batches at 50 connections, beside the same server's trivial
# health answer, in one run: the page without filters, each filter alone (the pharmacy, the status,
# the project class), the page as it opens (the default pharmacy and 启用), keyword searches cycling
# through what a pharmacist types (a drug code, a barcode, pinyin initials, name parts of three
# characters or more and of two, a trace code, and a keyword that finds nothing), the broad
# keywords (ingredients, forms and initials that find thousands of batches, in two pharmacies, with
# and without the status) and the last pages of the unfiltered list. The broad, keyword and deep
# runs are repeated while a second client writes stock through the server's own routes (opening
# stock sheets saved, submitted and approved into new batches of the drugs searched for, and price
# changes of their batches) at 1 and 5 writes a second; then the first broad search after a write
# from one client, and the first, middle and last page of the list from one client. Prints
# requests per second, p99 and the load beside each, and the goals: p99 under 20 ms for each; the
# broad keywords with 5 writes a second under 20 ms and within 3x the run without writes; the first
# search after a write under 20 ms; the last page under 2x the first. NAME@R is a run of NAME with R
# writes a second.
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
pharmacies = [p["id"] for p in get("/goods-api/v1/pharmacy/list?category=1")["result"]][:2]
broad = ["布洛芬", "头孢", "阿莫西林", "氨溴索", "对乙酰氨基酚", "维生素C", "头孢克肟", "胶囊", "口服液", "颗粒",
         "布洛芬胶囊", "阿莫西林片", "BLF", "TBKW"]
total = get(page)["result"]["total"]
last = (total + 19) // 20
runs = {
    "page": [page],
    "pharmacy": [f"{page}&pharmacyId={pharmacy}"],
    "status": [f"{page}&status=1"],
    "class": [f"{page}&projectType=CHINESE_PATENT_MEDICINE"],
    "opening": [f"{page}&pharmacyId={pharmacy}&status=1"],
    "keyword": [f"{page}&pharmacyId={pharmacy}&status=1&condition={urllib.parse.quote(k)}"
                for k in ["BP100123", "6910000000777", "AMXLJN12", "阿莫西林胶囊12", "81234567890123456789",
                          "不存在的药品"]],
    "broad": [f"{page}&pharmacyId={p}{s}&condition={urllib.parse.quote(k)}"
              for k in broad for p in pharmacies for s in ("&status=1", "")],
    "deep": [page.replace("pageNum=1", f"pageNum={n}") for n in range(last - 9, last + 1)],
}
for name, paths in runs.items():
    for path in paths:
        answer = get(path)
        assert answer["code"] == 200, answer
        r = answer["result"]
        query = urllib.parse.unquote(path.split("?", 1)[1])
        print(f"  {name:8} {query}: total {r['total']}, rows {len(r['list'])}, cost {r['totalPrice']}")
    open(f"{out}/{name}.paths", "w").write("\n".join(paths) + "\n")
open(f"{out}/broad.list", "w").write("".join(f"GET {p}\n" for p in runs["broad"]))

# The writes: an opening stock sheet of a drug the broad keywords find (saved, submitted and
# approved: a new batch through the ledger), then a price change of one of its batches.
supplier = get("/merchant-api/v1/provider/page?pageNum=1&pageSize=1")["result"]["list"][0]["id"]
writes = []
for i, k in enumerate(broad[:7] * 6):
    rows = get(f"{page}&pharmacyId={pharmacy}&condition={urllib.parse.quote(k)}".replace(
        "pageSize=20", "pageSize=50"))["result"]["list"]
    row = rows[i % len(rows)]
    line = {"projectId": row["projectId"], "purchasePrice": 10 + i % 7, "retailPrice": 18, "batchNo": f"BW{i:04d}",
            "startTime": "2026-01-02", "endTime": "2028-01-01", "traceCodeList": [], "stockInNum": 2}
    writes.append([
        {"method": "GET", "path": "/goods-api/v1/code/get?type=QC", "as": "code"},
        {"method": "POST", "path": "/goods-api/v1/stock/initial/save", "as": "sheet",
         "body": {"stockInitialCode": "$code", "pharmacyWarehouseType": 1, "pharmacyWarehouseId": pharmacy,
                  "supplierId": supplier, "remark": "bench", "projectList": [line]}},
        {"method": "POST", "path": "/goods-api/v1/stock/initial/submit", "body": {"id": "$sheet.id"}},
        {"method": "POST", "path": "/goods-api/v1/stock/initial/audit", "body": {"id": "$sheet.id", "status": 2}},
    ])
    writes.append([{"method": "POST", "path": "/goods-api/v1/pharmacy/inventory/adjustPrice",
                    "body": {"id": row["id"], "retailPrice": 18 + i % 5}}])
json.dump({"headers": {"Authorization": "Bearer " + token}, "writes": writes}, open(f"{out}/writes.json", "w"))

# The first, middle and last page of the list and of the default pharmacy's 启用 list, from one client.
import statistics, time
def timed(path):
    r = urllib.request.Request(base + path, headers={"Authorization": "Bearer " + token})
    started = time.perf_counter()
    urllib.request.urlopen(r).read()
    return (time.perf_counter() - started) * 1000
for path in (page, f"{page}&pharmacyId={pharmacy}&status=1"):
    n = (get(path)["result"]["total"] + 19) // 20
    figures = [statistics.median(timed(path.replace("pageNum=1", f"pageNum={k}")) for _ in range(15))
               for k in (1, n // 2, n)]
    load = open("/proc/loadavg").read().split()[:3]
    query = urllib.parse.unquote(path.split("?", 1)[1])
    print(f"deep pages of {query}: page 1 {figures[0]:.2f} ms, page {n // 2} {figures[1]:.2f} ms, "
          f"page {n} {figures[2]:.2f} ms (goal last < 2x first): "
          f"{'met' if figures[2] < 2 * figures[0] else 'missed'}   load {' '.join(load)}")
PY

bench_run health "$bench_base/health"
for name in page pharmacy status class opening keyword broad deep; do
  bench_cycle_script "$bench_data/$name.paths" "$token" "$bench_data/$name.lua"
  bench_run "$name" "$bench_base" "$bench_data/$name.lua"
done
for rate in 1 5; do
  for name in broad keyword deep; do
    bench_writing "$bench_data/writes.json" "$rate" bench_run "$name@$rate" "$bench_base" "$bench_data/$name.lua"
  done
done
for name in page pharmacy status class opening keyword broad deep; do bench_p99_goal "$name" 20; done
for rate in 1 5; do
  for name in broad keyword deep; do bench_p99_goal "$name@$rate" 20; done
done
bench_ratio_goal "broad@5" broad 3
bench_first "broad" "$bench_data/writes.json" "$bench_data/broad.list" 20
