#!/usr/bin/env bash
# lib.sh is sourced from the repository root and sets bench_base and bench_data.
# shellcheck disable=SC1091,SC2154
# DRG grouper benchmark over 10,000 cases of the demo hospital: saveBatch/data of 5,000 cases in
# requests of 500 (timed, goal under 3 s) and the other 5,000 likewise; forecasts at 16 connections
# (goal at least 1,000 a second); the grouping list with filters at 50 connections (goal p99 under
# 20 ms); the disease-group analysis over the 10,000 discharged cases with saved groups, written
# beside the server, at 50 connections (goal p99 under 50 ms); each beside the same server's health
# answer in one run.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
CASES=${CASES:-10000}
source bench/services/lib.sh
echo "== DRG grouper (bench/services/drg.sh)"

bench_start --fill-patients 1
token=$(bench_token)

python3 - "$bench_base" "$token" "$bench_data" "$bench_data/business.db" "$CASES" <<'PY'
import datetime, json, sqlite3, sys, time, urllib.request
base, token, out, db, cases = sys.argv[1:6]
cases = int(cases)
headers = {"Authorization": "Bearer " + token, "Content-Type": "application/json", "Store-Id": "3"}
def call(method, path, body=None):
    data = json.dumps(body).encode() if body is not None else None
    r = urllib.request.Request(base + path, data=data, method=method, headers=headers)
    answer = json.load(urllib.request.urlopen(r))
    assert answer["code"] == 200, answer
    return answer["result"]
kinds = [(["J18.900", "E87.100"], []), (["K80.100"], ["51.2300"]), (["I21.900", "J96.000"], ["36.0600"]),
         (["I50.900"], []), (["I63.900", "D64.900"], []), (["E11.900"], [])]
start = datetime.datetime(2026, 1, 1, 8, 0, 0)
def case(i):
    d, o = kinds[i % len(kinds)]
    adm = start + datetime.timedelta(minutes=i * 47)
    return {"admissionNo": f"BZ{i:06d}", "name": f"病人{i}", "gender": 1 + i % 2, "age": 20 + i % 60,
            "admissionTime": adm.strftime("%Y-%m-%d %H:%M:%S"),
            "dischargeTime": (adm + datetime.timedelta(days=3 + i % 9)).strftime("%Y-%m-%d %H:%M:%S"),
            "chsType": "310", "dischargeMethod": "1", "setlId": f"BS{i:06d}",
            "diagnosisModelList": [{"diagnosisCode": c, "diagnosisName": c} for c in d],
            "operationModelList": [{"operationCode": c, "operationName": c} for c in o],
            "costItemList": [{"costName": "西药费", "price": f"{1000 + i % 700}.50"},
                             {"costName": "治疗用一次性医用材料费", "price": "800"},
                             {"costName": "床位费", "price": f"{300 + i % 200}"}]}
half = cases // 2
t0 = time.monotonic()
for b in range(0, half, 500):
    call("POST", "/drg-api/v1/medical/record/repository/saveBatch/data", [case(i) for i in range(b, min(half, b + 500))])
took = time.monotonic() - t0
print(f"saveBatch {half} cases in requests of 500: {took:.2f} s (goal < 3 s): {'met' if took < 3 else 'missed'}")
for b in range(half, cases, 500):
    call("POST", "/drg-api/v1/medical/record/repository/saveBatch/data", [case(i) for i in range(b, min(cases, b + 500))])
con = sqlite3.connect(db)
ids = [r[0] for r in con.execute(
    "SELECT g.id FROM drg_groupings g JOIN drg_cases c ON c.id = g.case_id WHERE c.admission_no LIKE 'BZ%' ORDER BY g.id")]
# The saved groups of the analysis, as the save would leave them (the rules' figures of each case).
codes = [("ES23", "呼吸系统感染/炎症，伴一般并发症或合并症", "内科组", 10800, 1176000),
         ("HC35", "胆道手术，不伴并发症或合并症", "外科组", 11000, 1450000),
         ("FM11", "经皮冠状动脉支架植入，伴严重并发症或合并症", "非手术室操作组", 34500, 4800000),
         ("FT25", "心力衰竭、休克，不伴并发症或合并症", "内科组", 10000, 1120000),
         ("BR23", "脑缺血性疾患，伴一般并发症或合并症", "内科组", 13800, 1536000),
         ("KS15", "糖尿病，不伴并发症或合并症", "内科组", 7500, 780000)]
rows = con.execute("SELECT g.id, c.total_fen FROM drg_groupings g JOIN drg_cases c ON c.id = g.case_id "
                   "WHERE c.admission_no LIKE 'BZ%' ORDER BY g.id").fetchall()
con.executemany("UPDATE drg_groupings SET group_status = 1, drg_code = ?, drg_name = ?, drg_type = ?, weight = ?, "
                "benchmark_fen = ?, profit_fen = ?, saved_at = '2026-12-01 00:00:00' WHERE id = ?",
                [(*codes[k % len(codes)][:5], codes[k % len(codes)][4] - total, gid) for k, (gid, total) in enumerate(rows)])
con.commit()
con.close()
open(f"{out}/forecast.ids", "w").write("\n".join(str(i) for i in ids) + "\n")
lists = ["/drg-api/v1/drg/grouping/page?pageNum=1&pageSize=20",
         "/drg-api/v1/drg/grouping/page?pageNum=3&pageSize=20&groupStatus=1&startTime=2026-03-01&endTime=2026-06-30",
         "/drg-api/v1/drg/grouping/page?pageNum=1&pageSize=20&condition=BZ0012",
         "/drg-api/v1/drg/grouping/page?pageNum=2&pageSize=20&dischargeStartTime=2026-02-01&dischargeEndTime=2026-02-28"]
analysis = ["/drg-api/v1/drg/analysis/diseaseGroup?pageNum=1&pageSize=20&startTime=2026-01-01%2000:00:00&endTime=2026-12-31%2023:59:59",
            "/drg-api/v1/drg/analysis/diseaseGroup?pageNum=1&pageSize=20&startTime=2026-03-01%2000:00:00&endTime=2026-05-31%2023:59:59&condition=ES",
            "/drg-api/v1/drg/analysis/diseaseGroup/items?pageNum=1&pageSize=20&drgCode=FT25&startTime=2026-01-01&endTime=2026-12-31"]
for name, paths in (("list", lists), ("analysis", analysis)):
    for p in paths:
        r = call("GET", p)
        print(f"  {name:8} {p.split('?', 1)[1][:70]}: total {r['total']}")
    open(f"{out}/{name}.paths", "w").write("\n".join(paths) + "\n")
PY

# The same scripts as bench_cycle_script, with the hospital's Store-Id.
for name in list analysis; do
  cat >"$bench_data/$name.lua" <<LUA
local paths = {}
for line in io.lines("$bench_data/$name.paths") do paths[#paths + 1] = line end
local i = 0
request = function()
  i = i % #paths + 1
  return wrk.format("GET", paths[i], {["Authorization"] = "Bearer $token", ["Store-Id"] = "3"})
end
LUA
done
cat >"$bench_data/forecast.lua" <<LUA
local ids = {}
for line in io.lines("$bench_data/forecast.ids") do ids[#ids + 1] = line end
local i = 0
request = function()
  i = i % #ids + 1
  return wrk.format("POST", "/drg-api/v1/drg/grouping/forecast",
    {["Authorization"] = "Bearer $token", ["Store-Id"] = "3", ["Content-Type"] = "application/json"},
    '{"groupId":' .. ids[i] .. ',"drgVersionId":"2"}')
end
LUA

bench_run health "$bench_base/health"
CONNECTIONS=16 bench_run forecast "$bench_base" "$bench_data/forecast.lua"
python3 - "$bench_data/forecast" <<'PY'
import sys
rps = float(open(sys.argv[1]).read().split()[0])
print(f"forecast {rps:.0f} req/s at 16 connections (goal >= 1000): {'met' if rps >= 1000 else 'missed'}")
PY
bench_run list "$bench_base" "$bench_data/list.lua"
bench_run analysis "$bench_base" "$bench_data/analysis.lua"
bench_p99_goal list 20
bench_p99_goal analysis 50
