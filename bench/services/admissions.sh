#!/usr/bin/env bash
# lib.sh is sourced from the repository root and sets bench_base and bench_data.
# shellcheck disable=SC1091,SC2154
# Admission benchmark. The admission list (10 rows with their deposit figures and the six
# statistics) over 20,000 stays, 100,000 deposit records and 500,000 fee lines at 50 connections,
# beside the same server's trivial health answer, in one run: the list as it opens, with the
# column filters (department, status, payment type), and with a name or number keyword or a date
# range (which the kept sums cannot answer). Goal: p99 under 20 ms for each. Then deposits: 16
# connections posting receipts to 100 stays in hospital for DURATION; records per second, and
# each account must equal what it held before plus its acknowledged records, to the fen.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
STAYS=${STAYS:-20000}
RECORDS=${RECORDS:-100000}
LINES=${LINES:-500000}
source bench/services/lib.sh
echo "== admissions (bench/services/admissions.sh)"

bench_start --fill-inpatient "$STAYS" "$RECORDS" "$LINES"
token=$(bench_token)

# One body file per run, each body checked once and shown with its total and statistics; the
# deposit run's 100 stays and their accounts before it.
python3 - "$bench_base" "$token" "$bench_data" <<'PY'
import json, sys, urllib.request
base, token, out = sys.argv[1:4]
def call(path, body=None):
    data = None if body is None else json.dumps(body).encode()
    r = urllib.request.Request(base + path, data=data, method="GET" if body is None else "POST",
                               headers={"Authorization": "Bearer " + token, "Content-Type": "application/json"})
    return json.load(urllib.request.urlopen(r))
page = "/inpatient-api/v1/inpatient/inpatientAdmission/page"
first = call(page, {"pageNum": 1, "pageSize": 10})["result"]
dept = first["list"][0]["deptId"]
runs = {
    "open": [{"pageNum": 1, "pageSize": 10}, {"pageNum": 2, "pageSize": 10}, {"pageNum": 50, "pageSize": 10}],
    "columns": [{"pageNum": 1, "pageSize": 10, "inpatientStatus": 1},
                {"pageNum": 1, "pageSize": 10, "deptId": dept, "inpatientStatus": 2},
                {"pageNum": 1, "pageSize": 10, "paymentType": "390"}],
    "keyword": [{"pageNum": 1, "pageSize": 10, "condition": c} for c in ["ZY", "王", "李明", "没有这个人"]]
               + [{"pageNum": 1, "pageSize": 10, "startDate": "2026-01-01", "endDate": "2026-06-30"}],
}
for name, bodies in runs.items():
    for b in bodies:
        r = call(page, b)
        assert r["code"] == 200, r
        r = r["result"]
        print(f"  {name:8} {json.dumps(b, ensure_ascii=False)}: total {r['total']}, rows {len(r['list'])}, "
              f"in hospital {r['inPatientCount']}, deposits {r['totalPrepayAmount']}, used {r['totalUsedAmount']}")
    open(f"{out}/{name}.bodies", "w").write("\n".join(json.dumps(b) for b in bodies) + "\n")
stays = call(page, {"pageNum": 1, "pageSize": 100, "inpatientStatus": 1})["result"]["list"]
assert len(stays) == 100, len(stays)
before = {}
for s in stays:
    a = call(f"/inpatient-api/v1/inpatient/inpatientPrepayAccount/{s['id']}")["result"]
    before[s["id"]] = round(a["totalAmount"] * 100)
json.dump(before, open(f"{out}/before.json", "w"))
open(f"{out}/stays.txt", "w").write("\n".join(str(i) for i in before) + "\n")
PY

# A wrk script that posts the bodies of a file (one a line) in turn to the list with the token.
page_script() {  # bodies-file script-file
  cat >"$2" <<LUA
local bodies = {}
for line in io.lines("$1") do bodies[#bodies + 1] = line end
local i = 0
request = function()
  i = i % #bodies + 1
  return wrk.format("POST", "/inpatient-api/v1/inpatient/inpatientAdmission/page",
    {["Authorization"] = "Bearer $token", ["Content-Type"] = "application/json"}, bodies[i])
end
LUA
}

bench_run health "$bench_base/health"
for name in open columns keyword; do
  page_script "$bench_data/$name.bodies" "$bench_data/$name.lua"
  bench_run "$name" "$bench_base" "$bench_data/$name.lua"
done
for name in open columns keyword; do bench_p99_goal "$name" 20; done

# Deposits: each thread posts receipts of 1.00 to 9.99 yuan to the 100 stays in turn and appends
# each acknowledged record (stay and fen, from the answer) to a file of its own.
cat >"$bench_data/deposit.lua" <<LUA
local stays = {}
for line in io.lines("$bench_data/stays.txt") do stays[#stays + 1] = line end
local n = 0
setup = function(thread)
  n = n + 1
  thread:set("tid", n)
end
local i = 0
local out
request = function()
  i = i + 1
  local stay = stays[(i * 7 + tid) % #stays + 1]
  local fen = 100 + (i * 37 + tid) % 900
  local body = string.format('{"inpatientAdmissionId":%s,"amount":"%d.%02d","changeType":"0","type":"0","payType":"1","printReceipt":1}',
    stay, math.floor(fen / 100), fen % 100)
  return wrk.format("POST", "/inpatient-api/v1/inpatient/inpatientPrepayRecord/save",
    {["Authorization"] = "Bearer $token", ["Content-Type"] = "application/json"}, body)
end
response = function(status, headers, body)
  if not out then out = io.open("$bench_data/acks-" .. tid .. ".txt", "w") end
  local stay = body:match('"inpatientAdmissionId":(%d+)')
  local yuan = body:match('"amount":([%d%.]+)')
  if body:find('"code":200') and stay and yuan then
    out:write(stay, " ", math.floor(tonumber(yuan) * 100 + 0.5), "\n")
    out:flush()
  end
end
LUA
out=$(wrk -t4 -c16 -d"$DURATION" --latency -s "$bench_data/deposit.lua" "$bench_base")
rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
printf '%-8s %12s records/s   p99 %s\n' deposit "$rps" "$p99"

python3 - "$bench_base" "$token" "$bench_data" <<'PY'
import glob, json, sys, urllib.request
base, token, out = sys.argv[1:4]
before = {int(k): v for k, v in json.load(open(f"{out}/before.json")).items()}
acked = dict.fromkeys(before, 0)
records = 0
for f in glob.glob(f"{out}/acks-*.txt"):
    for line in open(f):
        stay, fen = map(int, line.split())
        acked[stay] += fen
        records += 1
wrong = 0
for stay, start in before.items():
    r = urllib.request.Request(f"{base}/inpatient-api/v1/inpatient/inpatientPrepayAccount/{stay}",
                               headers={"Authorization": "Bearer " + token})
    total = round(json.load(urllib.request.urlopen(r))["result"]["totalAmount"] * 100)
    if total != start + acked[stay]:
        wrong += 1
        print(f"  stay {stay}: account {total} fen, expected {start + acked[stay]}")
print(f"deposit acknowledged {records} records; accounts equal to them to the fen: "
      f"{len(before) - wrong} of {len(before)}")
sys.exit(1 if wrong else 0)
PY
