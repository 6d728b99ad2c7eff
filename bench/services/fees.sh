#!/usr/bin/env bash
# lib.sh is sourced from the repository root and sets bench_base and bench_data.
# shellcheck disable=SC1091,SC2154
# Fee tabs benchmark. One stay in hospital (the demo hospital's 林秀英) with 5,000 fee lines billed
# by hand through the server (100 bills of 50 rows over the hospital's services, a bill a few hours
# apart since the admission day), then at 20 connections, beside the same server's health answer in
# the same run: fee/page by item and line by line (first and a later page), fee/groups by category
# and by day (the first rows chosen, the third column's lines with them), and the settlement
# dialog's amounts. Goal: p99 under 30 ms for each. The deposit account of the admission area
# (summed on every read) runs beside them for comparison.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
LINES=${LINES:-5000}
source bench/services/lib.sh
# shellcheck disable=SC2034 # read by bench_run of lib.sh
CONNECTIONS=20
echo "== fee tabs (bench/services/fees.sh)"

bench_start --fill-inpatient 1 0 0
token=$(bench_token)

python3 - "$bench_base" "$token" "$bench_data" "$LINES" <<'PY'
import datetime, json, sqlite3, sys, urllib.request
base, token, out, lines = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
def call(path, body=None):
    data = None if body is None else json.dumps(body).encode()
    r = urllib.request.Request(base + path, data=data, method="GET" if body is None else "POST",
                               headers={"Authorization": "Bearer " + token, "Content-Type": "application/json",
                                        "Store-Id": "3"})
    return json.load(urllib.request.urlopen(r))
db = sqlite3.connect(f"file:{out}/business.db?mode=ro", uri=True)
stay, admitted = db.execute(
    "SELECT a.id, a.admission_date FROM admissions a JOIN patients p ON p.id = a.patient_id "
    "WHERE p.name = '林秀英' AND a.inpatient_status = 1").fetchone()
services = [r[0] for r in db.execute(
    "SELECT id FROM docs WHERE kind = 'medicalService' AND store_id = 3 "
    "AND json_extract(body, '$.status') = 1 ORDER BY id LIMIT 40")]
start = datetime.datetime.strptime(admitted[:10], "%Y-%m-%d")
hours = max(1, int((datetime.datetime.now() - start).total_seconds() // 3600) - 1)
rows, bills, k = 50, 0, 0
while k < lines:
    when = start + datetime.timedelta(hours=(bills * 7) % hours)
    batch = [{"type": 3, "projectId": services[(k + i) % len(services)], "quantity": 1 + (k + i) % 3}
             for i in range(min(rows, lines - k))]
    r = call("/inpatient-api/v1/inpatient/settlement/billing",
             {"admissionId": stay, "bills": [{"billTime": when.strftime("%Y-%m-%d %H:%M:%S"), "rows": batch}]})
    if r["code"] != 200:
        raise SystemExit(f"billing refused: {r['message']}")
    k += len(batch)
    bills += 1
print(f"  stay {stay}: {k} fee lines in {bills} bills over {len(services)} services")
p = "/inpatient-api/v1/inpatient/settlement"
paths = {
    "byItem": [f"{p}/fee/page?admissionId={stay}&view=item&pageNum=1&pageSize=10",
               f"{p}/fee/page?admissionId={stay}&view=item&pageNum=2&pageSize=20&orderType=3"],
    "detail": [f"{p}/fee/page?admissionId={stay}&view=detail&pageNum=1&pageSize=10",
               f"{p}/fee/page?admissionId={stay}&view=detail&pageNum=200&pageSize=20",
               f"{p}/fee/page?admissionId={stay}&view=detail&pageNum=1&pageSize=50&keyword=jc"],
    "category": [f"{p}/fee/groups?admissionId={stay}&by=category"],
    "byDate": [f"{p}/fee/groups?admissionId={stay}&by=date"],
    "account": [f"{p}/info/{stay}"],
    "deposits": [f"/inpatient-api/v1/inpatient/inpatientPrepayAccount/{stay}"],
}
for name, urls in paths.items():
    for u in urls:
        r = call(u)
        assert r["code"] == 200, (u, r)
        res = r["result"]
        shown = res.get("total", len(res.get("rows", []))) if isinstance(res, dict) else res
        print(f"  {name:8} {u.split('?')[-1][:70]}: {shown if not isinstance(shown, dict) else ''}"
              f"{'' if 'rows' not in res else ' third column ' + str(len(res['rows'])) + ' lines'}"
              f"{'' if 'usedAmount' not in res else ' used ' + str(res['usedAmount'])}")
    open(f"{out}/{name}.paths", "w").write("\n".join(urls) + "\n")
PY

cycle_script() {  # paths-file script-file
  cat >"$2" <<LUA
local paths = {}
for line in io.lines("$1") do paths[#paths + 1] = line end
local i = 0
request = function()
  i = i % #paths + 1
  return wrk.format("GET", paths[i], {["Authorization"] = "Bearer $token", ["Store-Id"] = "3"})
end
LUA
}

bench_run health "$bench_base/health"
for name in byItem detail category byDate account deposits; do
  cycle_script "$bench_data/$name.paths" "$bench_data/$name.lua"
  bench_run "$name" "$bench_base" "$bench_data/$name.lua"
done
for name in byItem detail category byDate account; do bench_p99_goal "$name" 30; done
