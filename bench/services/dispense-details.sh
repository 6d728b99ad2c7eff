#!/usr/bin/env bash
# lib.sh is sourced from the repository root and sets bench_base and bench_data.
# shellcheck disable=SC1091,SC2154
# Dispensing details benchmark: the details page (20 rows with its count) and the sales summary
# (items of the range with the query's totals) over 200,000 outpatient dispensing detail rows and
# 50,000 inpatient ones spread over a year, each asked for one month (both sources, and each alone),
# at 50 connections, beside the same server's trivial health answer, in one run. A few bills are
# paid and handed out through the server; their detail rows are then copied beside the server over
# the year, and inpatient rows of the same drugs written beside them. The lists (and the last pages
# of the month's details) run quiet and again while a second client pays and dispenses bills at 1
# and 5 a second (NAME@R); then the first details page after a dispensing from one client, and the
# first, middle and last page. Prints requests per second, p99 and the load beside each, and the
# goals (p99 and the first request under 20 ms, the last page under 2x the first).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
ROWS=${ROWS:-200000}
source bench/services/lib.sh
echo "== dispensing details (bench/services/dispense-details.sh)"

bench_start --fill-patients 1
token=$(bench_token)

python3 - "$bench_base" "$token" "$bench_data" "$bench_data/business.db" "$ROWS" <<'PY'
import datetime, json, sqlite3, sys, urllib.request
base, token, out, db, rows = sys.argv[1:6]
rows = int(rows)
def call(method, path, body=None):
    data = json.dumps(body).encode() if body is not None else None
    r = urllib.request.Request(base + path, data=data, method=method,
                               headers={"Authorization": "Bearer " + token, "Content-Type": "application/json"})
    answer = json.load(urllib.request.urlopen(r))
    assert answer["code"] == 200, answer
    return answer["result"]
con = sqlite3.connect(db)
# Each bill sells one box of one of four batches, in turn, some 200 bills over the runs: the batches
# must hold a few hundred boxes beside what is locked (a batch of a dozen boxes runs dry in the
# first run with writes, and every later bill of it is refused as having nothing to charge).
batches = [r[0] for r in con.execute(
    "SELECT b.id FROM inventory_batch b JOIN goods g ON g.id = b.goods_id WHERE b.store_id = 1 "
    "AND b.holder_type = 1 AND b.status = 1 AND b.quantity - b.locked >= 300 * g.min_conversion * 1000 "
    "ORDER BY b.id LIMIT 4")]
assert len(batches) == 4, "the seed holds too few batches of a few hundred boxes"
for b in batches:
    saved = call("POST", "/charge-api/v1/charge/save", {"operateFlag": "submit", "id": "", "chargeGroups": [
        {"id": "", "type": 6, "usageInfo": {}, "projectList": [{"inventoryId": b, "projectType": 1, "num": 1}]}]})
    call("POST", "/charge-api/v1/charge/payment", {"chargeId": saved["id"], "paymentType": 1, "discount": "",
         "discountPrice": "", "paymentPrice": saved["paymentPrice"], "isDispense": True})
seeds = con.execute("SELECT merchant_id, store_id, record_id, line_id, num, base_quantity, amount, user_id, "
                    "goods_id, pharmacy_id FROM dispense_details").fetchall()
assert seeds, "the paid bills filed no detail rows"
start = datetime.datetime.now() - datetime.timedelta(days=365)
def at(i, count):
    return (start + datetime.timedelta(seconds=i * 365 * 86400 / count)).strftime("%Y-%m-%d %H:%M:%S")
con.executemany(
    "INSERT INTO dispense_details (merchant_id, store_id, record_id, line_id, status, num, base_quantity, amount, "
    "user_id, goods_id, pharmacy_id, created_at) VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?)",
    ((*seeds[i % len(seeds)], at(i, rows)) for i in range(rows)))
# Inpatient dispensing rows of the same drugs and pharmacies, a quarter as many, over the same year:
# one demo stay's order and execution stand for the ward's (the lists read them by LEFT JOIN).
stay = con.execute("SELECT e.admission_id, a.patient_id, e.order_id, e.id FROM order_executions e "
                   "JOIN admissions a ON a.id = e.admission_id ORDER BY e.id LIMIT 1").fetchone()
assert stay, "the demo has no order executions"
lines = con.execute("SELECT l.inventory_id, l.project_name, l.unit, l.price FROM dispense_lines l "
                    "WHERE l.id IN (SELECT line_id FROM dispense_details)").fetchall()
inpatient = rows // 4
con.executemany(
    "INSERT INTO inpatient_dispense_details (merchant_id, store_id, status, num, base_quantity, amount, "
    "user_id, created_at, admission_id, patient_id, order_id, execution_id, inventory_id, goods_id, pharmacy_id, "
    "order_type, project_name, unit, price, dispense_date, dispensed_at, dispenser_id) "
    "VALUES (?, ?, 1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?)",
    ((s[0], s[1], s[4], s[5], s[6], s[7], at(i, inpatient), *stay, lines[i % len(lines)][0], s[8], s[9],
      *lines[i % len(lines)][1:], at(i, inpatient)[:10], at(i, inpatient), s[7])
     for i in range(inpatient) for s in [seeds[i % len(seeds)]]))
con.commit()
con.close()
month_end = datetime.date.today() - datetime.timedelta(days=60)
month = f"startDate={(month_end - datetime.timedelta(days=30)).isoformat()}&endDate={month_end.isoformat()}"
runs = {
    "details": [f"/dispense-api/v1/dispense/detail/page?pageNum=1&pageSize=20&{month}",
                f"/dispense-api/v1/dispense/detail/page?pageNum=5&pageSize=20&{month}&dispenseStatus=1",
                f"/dispense-api/v1/dispense/detail/page?pageNum=2&pageSize=20&{month}&visitType=2"],
    "summary": [f"/dispense-api/v1/dispense/summary/page?pageNum=1&pageSize=20&{month}",
                f"/dispense-api/v1/dispense/summary/page?pageNum=1&pageSize=20&{month}&visitType=1"],
}
recent = f"startDate={(datetime.date.today() - datetime.timedelta(days=30)).isoformat()}&endDate={datetime.date.today().isoformat()}"
runs["details"].append(f"/dispense-api/v1/dispense/detail/page?pageNum=1&pageSize=20&{recent}")
runs["summary"].append(f"/dispense-api/v1/dispense/summary/page?pageNum=1&pageSize=20&{recent}")
detail_page = f"/dispense-api/v1/dispense/detail/page?pageNum=1&pageSize=20&{month}"
last = (call("GET", detail_page)["total"] + 19) // 20
runs["deep"] = [detail_page.replace("pageNum=1", f"pageNum={n}") for n in range(last - 9, last + 1)]
for name, paths in runs.items():
    for path in paths:
        r = call("GET", path)
        print(f"  {name:8} {path.split('?', 1)[1]}: total {r['total']}, rows {len(r['list'])}")
    open(f"{out}/{name}.paths", "w").write("\n".join(paths) + "\n")
    open(f"{out}/{name}.list", "w").write("".join(f"GET {p}\n" for p in paths))
# The writes while the lists are measured: a bill of one of the batches paid and dispensed at once.
writes = [[{"method": "POST", "path": "/charge-api/v1/charge/save", "as": "bill",
            "body": {"operateFlag": "submit", "id": "", "chargeGroups": [
                {"id": "", "type": 6, "usageInfo": {}, "projectList": [{"inventoryId": b, "projectType": 1, "num": 1}]}]}},
           {"method": "POST", "path": "/charge-api/v1/charge/payment",
            "body": {"chargeId": "$bill.id", "paymentType": 1, "discount": "", "discountPrice": "",
                     "paymentPrice": "$bill.paymentPrice", "isDispense": True}}] for b in batches]
json.dump({"headers": {"Authorization": "Bearer " + token}, "writes": writes}, open(f"{out}/writes.json", "w"))
# The first, middle and last page of the month's details, from one client.
import statistics, time
def timed(n):
    started = time.perf_counter()
    call("GET", detail_page.replace("pageNum=1", f"pageNum={n}"))
    return (time.perf_counter() - started) * 1000
figures = [statistics.median(timed(n) for _ in range(15)) for n in (1, last // 2, last)]
print(f"deep pages of the month's details: page 1 {figures[0]:.2f} ms, page {last // 2} {figures[1]:.2f} ms, "
      f"page {last} {figures[2]:.2f} ms (goal last < 2x first): {'met' if figures[2] < 2 * figures[0] else 'missed'}"
      f"   load {' '.join(open('/proc/loadavg').read().split()[:3])}")
PY

bench_run health "$bench_base/health"
for name in details summary deep; do
  bench_cycle_script "$bench_data/$name.paths" "$token" "$bench_data/$name.lua"
  bench_run "$name" "$bench_base" "$bench_data/$name.lua"
done
for rate in 1 5; do
  for name in details summary deep; do
    bench_writing "$bench_data/writes.json" "$rate" bench_run "$name@$rate" "$bench_base" "$bench_data/$name.lua"
  done
done
for name in details summary deep; do bench_p99_goal "$name" 20; done
for rate in 1 5; do
  for name in details summary deep; do bench_p99_goal "$name@$rate" 20; done
done
bench_first details "$bench_data/writes.json" "$bench_data/details.list" 20
