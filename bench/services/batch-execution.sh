#!/usr/bin/env bash
# lib.sh is sourced from the repository root and sets bench_base and bench_data.
# shellcheck disable=SC1091,SC2154
# Batch execution benchmark. A ward of 60 beds with a stay in each and 2,000 orders in all, every
# one waiting to be processed. In one run on one server, at 50 connections beside the same server's
# trivial health answer: the page's ward tree (the nursing list at pageSize 999 narrowed to the
# stays with executions waiting, tab 4) and the 60 patients' order lists at the waiting code
# (executeStatus 4); then one processing of 500 of those executions with their services' fee
# lines, timed, with its executions per second. Goals: tree p99 under 30 ms, order list p99 under
# 20 ms, the 500-execution batch under 500 ms.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
BEDS=${BEDS:-60}
ORDERS=${ORDERS:-2000}
BATCH=${BATCH:-500}
source bench/services/lib.sh
echo "== batch execution (bench/services/batch-execution.sh)"

bench_start --fill-batch-execution "$BEDS" "$ORDERS"

# The tree's and the lists' bodies, each checked once, and the nurse's token.
python3 - "$bench_base" "$bench_data" <<'PY'
import json, subprocess, sys, urllib.request
base, out = sys.argv[1], sys.argv[2]
api = "/inpatient-api/v1/inpatient"

def login(user):
    cap = json.load(urllib.request.urlopen(base + "/auth-api/v1/auth/captcha/easy"))["result"]
    enc = subprocess.run(["openssl", "enc", "-aes-256-ecb", "-K", cap["uuid"].encode().hex(), "-base64", "-A"],
                         input=b"Torvanel@2026", capture_output=True, check=True).stdout.decode().strip()
    req = urllib.request.Request(base + "/auth-api/v1/auth/login", method="POST",
                                 data=json.dumps({"username": user, "password": enc, "uuid": cap["uuid"]}).encode(),
                                 headers={"Content-Type": "application/json"})
    return json.load(urllib.request.urlopen(req))["result"]["token"]

nurse = login("lixm")
def call(path, body):
    r = urllib.request.Request(base + path, data=json.dumps(body).encode(), method="POST",
                               headers={"Authorization": "Bearer " + nurse, "Content-Type": "application/json",
                                        "Store-Id": "1"})
    answer = json.load(urllib.request.urlopen(r))
    assert answer["code"] == 200, (path, answer)
    return answer["result"]

wards = [w for w in call(api + "/nursingStation/pageNursingStation",
                         {"pageNum": 1, "pageSize": 999, "inpatientStatus": 1})["list"]]
ward = max(int(s["wardId"]) for s in wards)
tree = {"tabStatus": 4, "detail": "", "wardId": [ward], "pharmacyId": "", "pageNum": 1, "pageSize": 999}
stays = call(api + "/nursingStation/pageNursingStation", tree)["list"]
print(f"  tree of ward {ward} at tab 4: {len(stays)} patients")
lists = [{"patientId": s["id"], "inpatientNo": s["inpatientNo"], "executeStatus": 4, "pageSize": 1000}
         for s in stays]
rows = sum(len(call(api + "/doctorStation/pageOrderList", b)["list"]) for b in lists)
print(f"  their order lists at code 4: {rows} executions waiting")
open(f"{out}/tree.bodies", "w").write(json.dumps(tree) + "\n")
open(f"{out}/lists.bodies", "w").write("\n".join(json.dumps(b) for b in lists) + "\n")
open(f"{out}/nurse.token", "w").write(nurse)
PY

nurse_token=$(cat "$bench_data/nurse.token")
# A wrk script that posts the bodies of a file (one a line) in turn to a path with the token.
post_script() {  # path bodies-file script-file
  cat >"$3" <<LUA
local bodies = {}
for line in io.lines("$2") do bodies[#bodies + 1] = line end
local i = 0
request = function()
  i = i % #bodies + 1
  return wrk.format("POST", "$1",
    {["Authorization"] = "Bearer $nurse_token", ["Content-Type"] = "application/json", ["Store-Id"] = "1"},
    bodies[i])
end
LUA
}
post_script /inpatient-api/v1/inpatient/nursingStation/pageNursingStation "$bench_data/tree.bodies" "$bench_data/tree.lua"
post_script /inpatient-api/v1/inpatient/doctorStation/pageOrderList "$bench_data/lists.bodies" "$bench_data/lists.lua"

bench_run health "$bench_base/health"
bench_run tree "$bench_base" "$bench_data/tree.lua"
bench_run lists "$bench_base" "$bench_data/lists.lua"
bench_p99_goal tree 30
bench_p99_goal lists 20

# One processing of BATCH waiting executions of the ward, as the page sends its ticked rows.
python3 - "$bench_base" "$bench_data" "$BATCH" <<'PY'
import datetime, json, sys, time, urllib.request
base, out, batch = sys.argv[1], sys.argv[2], int(sys.argv[3])
nurse = open(f"{out}/nurse.token").read()
def call(path, body):
    r = urllib.request.Request(base + path, data=json.dumps(body).encode(), method="POST",
                               headers={"Authorization": "Bearer " + nurse, "Content-Type": "application/json",
                                        "Store-Id": "1"})
    answer = json.load(urllib.request.urlopen(r))
    assert answer["code"] == 200, (path, answer)
    return answer["result"]
ids, services = [], 0
for line in open(f"{out}/lists.bodies"):
    for row in call("/inpatient-api/v1/inpatient/doctorStation/pageOrderList", json.loads(line))["list"]:
        if len(ids) < batch:
            ids.append(row["executeId"])
            services += row["orderType"] == 3
assert len(ids) == batch, f"only {len(ids)} executions waiting"
now = datetime.datetime.now().strftime("%Y-%m-%d %H:%M:%S")
t = time.perf_counter()
done = call("/inpatient-api/v1/inpatient/nursingStation/order/processOrder",
            {"executeIds": ids, "processTime": now, "processUserId": None})
ms = (time.perf_counter() - t) * 1000
print(f"processing of {done['count']} executions ({services} services booking fee lines): {ms:.1f} ms, "
      f"{done['count'] / ms * 1000:.0f} executions/s (goal < 500 ms): {'met' if ms < 500 else 'missed'}")
PY
