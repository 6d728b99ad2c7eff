#!/usr/bin/env bash
# lib.sh is sourced from the repository root and sets bench_base and bench_data.
# shellcheck disable=SC1091,SC2154
# Admission benchmark. The admission list (10 rows with their deposit figures and the six
# statistics) over 20,000 stays, 100,000 deposit records and 500,000 fee lines at 50 connections,
# beside the same server's trivial health answer, in one run: the list as it opens, with the
# column filters (department, status, payment type), and with a name or number keyword or a date
# range (which the kept sums cannot answer), and the last pages of the list; each again while a
# second client posts deposits at 1 and 5 a second (NAME@R). Then the first keyword search after a
# deposit from one client, and the first, middle and last page. The load is printed beside each
# figure. Goals: p99 under 20 ms for each, the first search after a write under 20 ms, the last
# page under 2x the first. Then deposits: 16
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
open(f"{out}/stays.txt", "w").write("\n".join(str(s["id"]) for s in stays) + "\n")
# The writes while the lists are measured: a deposit receipt to one of the stays in turn.
deposit = "/inpatient-api/v1/inpatient/inpatientPrepayRecord/save"
writes = [[{"method": "POST", "path": deposit,
            "body": {"inpatientAdmissionId": s["id"], "amount": f"{1 + i % 9}.{i % 100:02d}", "changeType": "0",
                     "type": "0", "payType": "1", "printReceipt": 1}}] for i, s in enumerate(stays)]
json.dump({"headers": {"Authorization": "Bearer " + token}, "writes": writes}, open(f"{out}/writes.json", "w"))
open(f"{out}/keyword.list", "w").write("".join(f"POST {page} {json.dumps(b)}\n" for b in runs["keyword"]))
# The first, middle and last page of the list as it opens, from one client.
import statistics, time
total = call(page, {"pageNum": 1, "pageSize": 10})["result"]["total"]
last = (total + 9) // 10
def timed(n):
    started = time.perf_counter()
    call(page, {"pageNum": n, "pageSize": 10})
    return (time.perf_counter() - started) * 1000
figures = [statistics.median(timed(n) for _ in range(15)) for n in (1, last // 2, last)]
print(f"deep pages of the list: page 1 {figures[0]:.2f} ms, page {last // 2} {figures[1]:.2f} ms, page {last} "
      f"{figures[2]:.2f} ms (goal last < 2x first): {'met' if figures[2] < 2 * figures[0] else 'missed'}"
      f"   load {' '.join(open('/proc/loadavg').read().split()[:3])}")
open(f"{out}/deep.bodies", "w").write("".join(json.dumps({"pageNum": n, "pageSize": 10}) + "\n"
                                              for n in range(last - 9, last + 1)))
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
for name in open columns keyword deep; do
  page_script "$bench_data/$name.bodies" "$bench_data/$name.lua"
  bench_run "$name" "$bench_base" "$bench_data/$name.lua"
done
for rate in 1 5; do
  for name in open columns keyword deep; do
    bench_writing "$bench_data/writes.json" "$rate" bench_run "$name@$rate" "$bench_base" "$bench_data/$name.lua"
  done
done
for name in open columns keyword deep; do bench_p99_goal "$name" 20; done
for rate in 1 5; do
  for name in open columns keyword deep; do bench_p99_goal "$name@$rate" 20; done
done
bench_first "keyword" "$bench_data/writes.json" "$bench_data/keyword.list" 20

# Deposits: 16 connections (one thread each, keep-alive) post receipts of 1.00 to 9.99 yuan to the
# 100 stays in turn for DURATION, each finishing the request it has sent, so that every record the
# server kept was answered; then each account must equal what it held before plus the records
# acknowledged to it, to the fen.
python3 - "$bench_base" "$token" "$bench_data" "${DURATION%s}" <<'PY'
import http.client, json, sys, threading, time, urllib.parse, urllib.request
base, token, out, seconds = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
host = urllib.parse.urlsplit(base)
headers = {"Authorization": "Bearer " + token, "Content-Type": "application/json"}
def account(stay):
    r = urllib.request.Request(f"{base}/inpatient-api/v1/inpatient/inpatientPrepayAccount/{stay}",
                               headers={"Authorization": "Bearer " + token})
    return round(json.load(urllib.request.urlopen(r))["result"]["totalAmount"] * 100)
before = {int(s): account(int(s)) for s in open(f"{out}/stays.txt").read().split()}
stays = list(before)
acked = [dict.fromkeys(stays, 0) for _ in range(16)]
counts = [0] * 16
latencies = [[] for _ in range(16)]
refused = [0] * 16
def post(t):
    conn = http.client.HTTPConnection(host.hostname, host.port)
    end = time.monotonic() + seconds
    i = 0
    while time.monotonic() < end:
        stay = stays[(i * 7 + t) % len(stays)]
        fen = 100 + (i * 37 + t) % 900
        body = json.dumps({"inpatientAdmissionId": stay, "amount": f"{fen // 100}.{fen % 100:02d}",
                           "changeType": "0", "type": "0", "payType": "1", "printReceipt": 1})
        sent = time.monotonic()
        conn.request("POST", "/inpatient-api/v1/inpatient/inpatientPrepayRecord/save", body, headers)
        answer = json.loads(conn.getresponse().read())
        latencies[t].append(time.monotonic() - sent)
        if answer["code"] == 200:
            acked[t][stay] += fen
            counts[t] += 1
        else:
            refused[t] += 1
        i += 1
started = time.monotonic()
threads = [threading.Thread(target=post, args=(t,)) for t in range(16)]
for th in threads: th.start()
for th in threads: th.join()
elapsed = time.monotonic() - started
records = sum(counts)
all_lat = sorted(x for l in latencies for x in l)
p99 = all_lat[int(len(all_lat) * 0.99)] * 1000 if all_lat else 0
print(f"deposit  {records / elapsed:12.1f} records/s   p99 {p99:.2f}ms   ({records} acknowledged, {sum(refused)} refused)")
wrong = 0
for stay, start in before.items():
    total = account(stay)
    expected = start + sum(a[stay] for a in acked)
    if total != expected:
        wrong += 1
        print(f"  stay {stay}: account {total} fen, expected {expected}")
print(f"deposit accounts equal to their acknowledged records to the fen: {len(before) - wrong} of {len(before)}")
sys.exit(1 if wrong else 0)
PY
