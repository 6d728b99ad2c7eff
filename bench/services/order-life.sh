#!/usr/bin/env bash
# lib.sh is sourced from the repository root and sets bench_base and bench_data.
# shellcheck disable=SC1091,SC2154
# Order life-cycle benchmark. A ward of 60 beds with a stay in each and 2,000 orders in all, and
# three stays beside them: one with 500 orders to submit, one with 500 submitted orders to check,
# one with 60 long-term orders to process. In one run on one server: the doctor's submit-all of the
# 500 (goal under 300 ms), the nurse's 500 checks one after another as the check dialog sends them
# (goal under 5 s in all), and the nurse's list of the day's executions of the third stay at 50
# connections beside the same server's trivial health answer (goal p99 under 20 ms).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
BEDS=${BEDS:-60}
ORDERS=${ORDERS:-33}
BATCH=${BATCH:-500}
LONG=${LONG:-60}
source bench/services/lib.sh
echo "== order life cycle (bench/services/order-life.sh)"

bench_start --fill-order-life "$BEDS" "$ORDERS" "$BATCH" "$LONG"

# The timed single calls, made as the pages make them, and the execution list's body and tokens.
python3 - "$bench_base" "$bench_data" "$BATCH" "$LONG" <<'PY'
import datetime, json, subprocess, sys, time, urllib.request
base, out, batch, daily = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
api = "/inpatient-api/v1/inpatient"

def login(user):
    cap = json.load(urllib.request.urlopen(base + "/auth-api/v1/auth/captcha/easy"))["result"]
    enc = subprocess.run(["openssl", "enc", "-aes-256-ecb", "-K", cap["uuid"].encode().hex(), "-base64", "-A"],
                         input=b"Torvanel@2026", capture_output=True, check=True).stdout.decode().strip()
    req = urllib.request.Request(base + "/auth-api/v1/auth/login", method="POST",
                                 data=json.dumps({"username": user, "password": enc, "uuid": cap["uuid"]}).encode(),
                                 headers={"Content-Type": "application/json"})
    return json.load(urllib.request.urlopen(req))["result"]["token"]

doctor, nurse = login("wangjg"), login("lixm")
store = "1"
def call(token, path, body):
    r = urllib.request.Request(base + path, data=json.dumps(body).encode(), method="POST",
                               headers={"Authorization": "Bearer " + token, "Content-Type": "application/json",
                                        "Store-Id": store})
    answer = json.load(urllib.request.urlopen(r))
    assert answer["code"] == 200, (path, answer)
    return answer["result"]

# The three stays are the ward's first three (--fill-order-life).
stays = sorted(s["id"] for s in call(nurse, api + "/nursingStation/pageNursingStation",
                                     {"pageNum": 1, "pageSize": 1000, "inpatientStatus": 1})["list"])
def orders(stay, status):
    return call(nurse, api + "/nursingStation/order/excOrderList",
                {"admissionId": stay, "status": status, "pageNum": 1, "pageSize": 1000})
submit_stay = next(s for s in stays if orders(s, 1)["total"] == 0 and
                   call(doctor, api + "/doctorStation/pageOrderList",
                        {"admissionId": s, "status": 0, "pageSize": 1000})["total"] >= batch)
check_stay = next(s for s in stays if orders(s, 1)["total"] >= batch)
day_stay = next(s for s in stays if orders(s, 4)["total"] >= daily)
now = datetime.datetime.now().strftime("%Y-%m-%d %H:%M:%S")

waiting = call(doctor, api + "/doctorStation/pageOrderList", {"admissionId": submit_stay, "status": 0, "pageSize": 1000})["total"]
t = time.perf_counter()
done = call(doctor, api + "/doctorStation/submitAll", {"admissionId": submit_stay, "startTime": now})
ms = (time.perf_counter() - t) * 1000
print(f"submit-all of {done['count']} orders (of {waiting} waiting): {ms:.1f} ms (goal < 300 ms): "
      f"{'met' if ms < 300 else 'missed'}")

ids = [r["id"] for r in orders(check_stay, 1)["list"]][:batch]
t = time.perf_counter()
for i in ids:
    call(nurse, api + "/nursingStation/order/orderVerify", {"id": i, "passed": True})
s = time.perf_counter() - t
print(f"{len(ids)} checks one after another: {s:.2f} s, {s * 1000 / len(ids):.1f} ms each (goal < 5 s): "
      f"{'met' if s < 5 else 'missed'}")

body = {"admissionId": day_stay, "status": 4, "pageNum": 1, "pageSize": 1000,
        "executeDate": datetime.date.today().isoformat()}
r = orders(day_stay, 4)
print(f"  day's executions of stay {day_stay}: total {r['total']}, rows {len(r['list'])}")
open(f"{out}/day.body", "w").write(json.dumps(body))
open(f"{out}/nurse.token", "w").write(nurse)
PY

nurse_token=$(cat "$bench_data/nurse.token")
day_body=$(cat "$bench_data/day.body")
cat >"$bench_data/day.lua" <<LUA
wrk.method = "POST"
wrk.body = '$day_body'
wrk.headers["Authorization"] = "Bearer $nurse_token"
wrk.headers["Content-Type"] = "application/json"
wrk.headers["Store-Id"] = "1"
LUA

bench_run health "$bench_base/health"
bench_run day "$bench_base/inpatient-api/v1/inpatient/nursingStation/order/excOrderList" "$bench_data/day.lua"
bench_p99_goal day 20
