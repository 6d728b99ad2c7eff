#!/usr/bin/env bash
# lib.sh is sourced from the repository root and sets bench_base and bench_data.
# shellcheck disable=SC1091,SC2154
# Inpatient pharmacy station benchmark. A ward of 60 beds with a stay in each, 2,000 active drug
# orders and 2,000 executions of today waiting for the pharmacy, 500 of them prepared. In one run on
# one server: the station's ward tree of the preparation tab and one stay's executions of the day
# at 50 connections beside the same server's trivial health answer (goals p99 under 30 ms), then
# one dispensing of the 500 prepared executions (ledger movements, fee lines and dispensing
# details in one transaction; goal under 1 s), with its movements per second.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
BEDS=${BEDS:-60}
ORDERS=${ORDERS:-2000}
DISPENSE=${DISPENSE:-500}
source bench/services/lib.sh
echo "== inpatient pharmacy station (bench/services/pharmacy-station.sh)"

bench_start --fill-pharmacy-station "$BEDS" "$ORDERS" "$DISPENSE"

# The bodies of the two lists and the pharmacist's token; the stays are the generated ward's.
python3 - "$bench_base" "$bench_data" <<'PY'
import datetime, json, subprocess, sys, urllib.request
base, out = sys.argv[1], sys.argv[2]
api = "/inpatient-api/v1/inpatient/pharmacyStation"

def login(user):
    cap = json.load(urllib.request.urlopen(base + "/auth-api/v1/auth/captcha/easy"))["result"]
    enc = subprocess.run(["openssl", "enc", "-aes-256-ecb", "-K", cap["uuid"].encode().hex(), "-base64", "-A"],
                         input=b"Torvanel@2026", capture_output=True, check=True).stdout.decode().strip()
    req = urllib.request.Request(base + "/auth-api/v1/auth/login", method="POST",
                                 data=json.dumps({"username": user, "password": enc, "uuid": cap["uuid"]}).encode(),
                                 headers={"Content-Type": "application/json"})
    return json.load(urllib.request.urlopen(req))["result"]["token"]

token = login("zhanghaifeng")
def call(path, body):
    r = urllib.request.Request(base + api + path, data=json.dumps(body).encode(), method="POST",
                               headers={"Authorization": "Bearer " + token, "Content-Type": "application/json",
                                        "Store-Id": "1"})
    answer = json.load(urllib.request.urlopen(r))
    assert answer["code"] == 200, (path, answer)
    return answer["result"]

today = datetime.date.today().isoformat()
tree = {"isWaitAudit": False, "executeStatus": 101, "executeDate": today}
wards = call("/treePharmacyStation", tree)
stays = [p["id"] for w in wards for p in w["children"]]
detail = {"admissionId": [stays[0]], "executeStatus": 101, "executeDate": today}
rows = call("/dispenseDetail", detail)["total"]
print(f"  tree of the preparation tab: {len(stays)} stays in {len(wards)} ward(s); "
      f"stay {stays[0]}: {rows} executions of the day")
prepared = call("/treePharmacyStation", dict(tree, executeStatus=102))
ids = [r["executeId"] for w in prepared for p in w["children"]
       for r in call("/dispenseDetail", dict(detail, admissionId=[p["id"]], executeStatus=102))["list"]]
# The lists cycle through the tabs and stays a pharmacist opens: the tree of each tab, and the day's
# executions of a stay at each state.
trees = [tree, dict(tree, executeStatus=102), dict(tree, isWaitAudit=True)]
details = [dict(detail, admissionId=[s], executeStatus=st) for s in stays[:20] for st in (101, 102)]
api_path = "/inpatient-api/v1/inpatient/pharmacyStation"
open(f"{out}/tree.bodies", "w").write("".join(json.dumps(b) + "\n" for b in trees))
open(f"{out}/detail.bodies", "w").write("".join(json.dumps(b) + "\n" for b in details))
open(f"{out}/tree.list", "w").write("".join(f"POST {api_path}/treePharmacyStation {json.dumps(b)}\n" for b in trees))
open(f"{out}/detail.list", "w").write("".join(f"POST {api_path}/dispenseDetail {json.dumps(b)}\n" for b in details))
# The writes while the lists are measured: the preparation of one waiting execution after another.
waiting = [r["executeId"] for s in stays
           for r in call("/dispenseDetail", dict(detail, admissionId=[s], pageSize=500))["list"]]
writes = [[{"method": "POST", "path": f"{api_path}/dispatchOrders", "body": {"orderIds": [i], "date": today}}]
          for i in waiting]
json.dump({"headers": {"Authorization": "Bearer " + token, "Store-Id": "1"}, "writes": writes},
          open(f"{out}/writes.json", "w"))
print(f"  {len(waiting)} executions waiting for the preparation")
json.dump({"orderIds": ids, "date": today}, open(f"{out}/dispense.body", "w"))
open(f"{out}/pharmacist.token", "w").write(token)
PY

token=$(cat "$bench_data/pharmacist.token")
for name in tree detail; do
  path=treePharmacyStation
  [ "$name" = detail ] && path=dispenseDetail
  cat >"$bench_data/$name.lua" <<LUA
local bodies = {}
for line in io.lines("$bench_data/$name.bodies") do bodies[#bodies + 1] = line end
local i = 0
request = function()
  i = i % #bodies + 1
  return wrk.format("POST", "/inpatient-api/v1/inpatient/pharmacyStation/$path",
    {["Authorization"] = "Bearer $token", ["Content-Type"] = "application/json", ["Store-Id"] = "1"}, bodies[i])
end
LUA
done

bench_run health "$bench_base/health"
for name in tree detail; do bench_run "$name" "$bench_base" "$bench_data/$name.lua"; done
for rate in 1 5; do
  for name in tree detail; do
    bench_writing "$bench_data/writes.json" "$rate" bench_run "$name@$rate" "$bench_base" "$bench_data/$name.lua"
  done
done
for name in tree detail tree@1 detail@1 tree@5 detail@5; do bench_p99_goal "$name" 20; done
bench_first tree "$bench_data/writes.json" "$bench_data/tree.list" 20
bench_first detail "$bench_data/writes.json" "$bench_data/detail.list" 20

# The one dispensing of every prepared execution, timed as the page's call.
python3 - "$bench_base" "$bench_data" <<'PY'
import json, sys, time, urllib.request
base, out = sys.argv[1], sys.argv[2]
body = open(f"{out}/dispense.body").read()
n = len(json.loads(body)["orderIds"])
req = urllib.request.Request(base + "/inpatient-api/v1/inpatient/pharmacyStation/dispenseOrders", method="POST",
                             data=body.encode(),
                             headers={"Authorization": "Bearer " + open(f"{out}/pharmacist.token").read(),
                                      "Content-Type": "application/json", "Store-Id": "1"})
t = time.perf_counter()
answer = json.load(urllib.request.urlopen(req))
s = time.perf_counter() - t
assert answer["code"] == 200, answer
print(f"dispensing of {n} executions (movements, fee lines, details): {s * 1000:.1f} ms, "
      f"{n / s:.0f} movements/s (goal < 1 s): {'met' if s < 1 else 'missed'}")
PY
