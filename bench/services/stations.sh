#!/usr/bin/env bash
# lib.sh is sourced from the repository root and sets bench_base and bench_data.
# shellcheck disable=SC1091,SC2154
# Ward station benchmark. A hospital of 50 wards of 60 beds, a stay in every bed (3,000) with its
# staff and bed histories and 30 orders, one stay with 1,000, at 50 connections beside the same
# server's trivial health answer, in one run: the nursing station's list page of a ward with a
# search text, the detail of a stay (with its histories and the fee line of its account), and the
# big stay's order list (pageSize 1000). Goals: list and detail p99 under 20 ms, the 1,000-order
# list under 60 ms.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
WARDS=${WARDS:-50}
BEDS=${BEDS:-60}
ORDERS=${ORDERS:-30}
BIG=${BIG:-1000}
source bench/services/lib.sh
echo "== stations (bench/services/stations.sh)"

bench_start --fill-stations "$WARDS" "$BEDS" "$ORDERS" "$BIG"
token=$(bench_token)

# The bodies and paths of each run, each checked once and shown with what it answers.
python3 - "$bench_base" "$token" "$bench_data" <<'PY'
import json, sys, urllib.request
base, token, out = sys.argv[1:4]
api = "/inpatient-api/v1/inpatient"
def call(path, body=None):
    data = None if body is None else json.dumps(body).encode()
    r = urllib.request.Request(base + path, data=data, method="GET" if body is None else "POST",
                               headers={"Authorization": "Bearer " + token, "Content-Type": "application/json"})
    answer = json.load(urllib.request.urlopen(r))
    assert answer["code"] == 200, answer
    return answer["result"]
wards = [w for w in call(api + "/ward/list") if w["name"].startswith("病区")]
lists = [{"pageNum": 1, "pageSize": 20, "inpatientStatus": 1, "wardId": w["id"], "detail": text}
         for w in wards[:10] for text in ("王", "李", "张")]
stays = []
for i, body in enumerate(lists):
    r = call(api + "/nursingStation/pageNursingStation", body)
    if i < 3:
        print(f"  list {json.dumps(body, ensure_ascii=False)}: total {r['total']}, rows {len(r['list'])}")
    stays += [s["id"] for s in r["list"]]
open(f"{out}/list.bodies", "w").write("\n".join(json.dumps(b) for b in lists) + "\n")
stays = sorted(set(stays))[:200]
d = call(f"{api}/nursingStation/{stays[0]}")
print(f"  detail {stays[0]}: {len(d['inpatientAdmissionStaffModelList'])} staff entries, "
      f"{len(d['inpatientBedRecordModelList'])} bed entries, fee line {json.dumps(d['feeInfo'], ensure_ascii=False)}")
open(f"{out}/detail.paths", "w").write("\n".join(f"{api}/nursingStation/{s}" for s in stays) + "\n")
first = call(api + "/nursingStation/pageNursingStation",
             {"pageNum": 1, "pageSize": 1, "inpatientStatus": 1, "wardId": wards[0]["id"]})["list"][0]["id"]
big = None
for stay in range(first, first + 5):
    r = call(api + "/doctorStation/pageOrderList", {"admissionId": stay, "pageNum": 1, "pageSize": 1000})
    if r["total"] >= 1000:
        big = stay
        break
assert big, "no stay with 1,000 orders"
print(f"  orders of stay {big}: total {r['total']}, rows {len(r['list'])}")
open(f"{out}/orders.bodies", "w").write(json.dumps({"admissionId": big, "pageNum": 1, "pageSize": 1000}) + "\n")
PY

# A wrk script that posts the bodies of a file (one a line) in turn to a path with the token.
post_script() {  # path bodies-file script-file
  cat >"$3" <<LUA
local bodies = {}
for line in io.lines("$2") do bodies[#bodies + 1] = line end
local i = 0
request = function()
  i = i % #bodies + 1
  return wrk.format("POST", "$1",
    {["Authorization"] = "Bearer $token", ["Content-Type"] = "application/json"}, bodies[i])
end
LUA
}

post_script /inpatient-api/v1/inpatient/nursingStation/pageNursingStation "$bench_data/list.bodies" "$bench_data/list.lua"
bench_cycle_script "$bench_data/detail.paths" "$token" "$bench_data/detail.lua"
post_script /inpatient-api/v1/inpatient/doctorStation/pageOrderList "$bench_data/orders.bodies" "$bench_data/orders.lua"

bench_run health "$bench_base/health"
bench_run list "$bench_base" "$bench_data/list.lua"
bench_run detail "$bench_base" "$bench_data/detail.lua"
bench_run orders "$bench_base" "$bench_data/orders.lua"
bench_p99_goal list 20
bench_p99_goal detail 20
bench_p99_goal orders 60
