#!/usr/bin/env bash
# lib.sh is sourced from the repository root and sets bench_base and bench_data.
# shellcheck disable=SC1091,SC2154,SC2034
# Temperature chart benchmark. The demo hospital's stay of 周 moved back to a 120-day stay, every
# day of it recorded by the demo nurse through the nursing station (all six slots with every
# measure, both pressures, the amounts, an operation every 10 days): the chart answer of a 7-day
# page (the pages of the whole stay in turn) at 20 connections beside the same server's trivial
# health answer, in one run. Goal: chart p99 under 20 ms.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
DAYS=${DAYS:-120}
source bench/services/lib.sh
CONNECTIONS=20
echo "== temperature chart (bench/services/temperature.sh)"

# Any fill option seeds the demo hospital and exits; one generated archive is the least.
bench_start --fill-patients 1
db=$bench_data/business.db
stay=$(sqlite3 "$db" "SELECT a.id FROM admissions a JOIN patients p ON p.id = a.patient_id
  WHERE p.id_card = '330105198511119915' AND a.inpatient_status = 1")
sqlite3 "$db" "UPDATE admissions SET admission_date = date('now', 'localtime', '-$((DAYS - 1)) days') || ' 09:00:00'
  WHERE id = $stay"

python3 - "$bench_base" "$bench_data" "$stay" "$DAYS" <<'PY'
import datetime, json, subprocess, sys, urllib.request
base, out, stay, days = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
api = "/inpatient-api/v1/inpatient/nursingStation"

def login(user):
    cap = json.load(urllib.request.urlopen(base + "/auth-api/v1/auth/captcha/easy"))["result"]
    enc = subprocess.run(["openssl", "enc", "-aes-256-ecb", "-K", cap["uuid"].encode().hex(), "-base64", "-A"],
                         input=b"Torvanel@2026", capture_output=True, check=True).stdout.decode().strip()
    req = urllib.request.Request(base + "/auth-api/v1/auth/login", method="POST",
                                 data=json.dumps({"username": user, "password": enc, "uuid": cap["uuid"]}).encode(),
                                 headers={"Content-Type": "application/json"})
    return json.load(urllib.request.urlopen(req))["result"]["token"]

token = login("lixm")
headers = {"Authorization": "Bearer " + token, "Store-Id": "3", "Content-Type": "application/json"}
def call(path, body=None):
    data = None if body is None else json.dumps(body).encode()
    r = urllib.request.Request(base + path, data=data, method="GET" if body is None else "POST", headers=headers)
    answer = json.load(urllib.request.urlopen(r))
    assert answer["code"] == 200, answer
    return answer["result"]

first = datetime.date.today() - datetime.timedelta(days=days - 1)
for n in range(days):
    day = (first + datetime.timedelta(days=n)).isoformat()
    vitals = [{"measureTime": f"{day} {h:02d}:00:00", "measureStatus": "0", "pulse": 70 + (n + h) % 40,
               "heartRate": 72 + (n + h) % 40, "tempOral": round(36.2 + ((n * 7 + h) % 25) / 10, 1),
               "tempAxillary": round(36.0 + ((n * 3 + h) % 25) / 10, 1),
               "tempAnal": round(36.5 + ((n + h) % 25) / 10, 1), "breathing": 16 + h % 6,
               "painScore": 1 + (n + h) % 10, "coolingTemp": None,
               "coolingTempAfter": 37.0 if h == 14 else None} for h in (2, 6, 10, 14, 18, 22)]
    events = [{"admissionId": stay, "eventType": 3, "eventTime": f"{day} 09:40:00"}] if n % 10 == 3 else []
    if n == 0:
        events.append({"admissionId": stay, "eventType": 1, "eventTime": f"{day} 09:00:00"})
    call(api + "/temperature", {
        "admissionId": stay, "recordDate": day, "systolicPressure1": 120, "diastolicPressure1": 80,
        "systolicPressure2": 126, "diastolicPressure2": 84, "height": 172, "weight": 65.5,
        "skinTestDrug": "1", "skinTestResult": "1", "specialTreatment": "1", "startHour": 2,
        "intakeType": "1", "intakeValue": 2000, "intakeUnit": "ml", "outputType": "1", "outputValue": 1500,
        "outputUnit": "ml", "stoolType": "0", "stoolValue": 1, "stoolUnit": "次",
        "vitalList": vitals, "eventList": events})

pages = []
for start in range(0, days, 7):
    b = first + datetime.timedelta(days=start)
    pages.append(f"{api}/temperature/chart?admissionId={stay}&beginDate={b.isoformat()}"
                 f"&endDate={(b + datetime.timedelta(days=6)).isoformat()}")
r = call(pages[len(pages) // 2])
points = sum(len(d["points"]) for d in r["days"])
print(f"  {days} days recorded; a middle page answers {len(r['days'])} days, {points} points, "
      f"{len(json.dumps(r, ensure_ascii=False).encode())} bytes")
open(f"{out}/chart.paths", "w").write("\n".join(pages) + "\n")
open(f"{out}/token", "w").write(token)
PY

token=$(cat "$bench_data/token")
cat >"$bench_data/chart.lua" <<LUA
local paths = {}
for line in io.lines("$bench_data/chart.paths") do paths[#paths + 1] = line end
local i = 0
request = function()
  i = i % #paths + 1
  return wrk.format("GET", paths[i], {["Authorization"] = "Bearer $token", ["Store-Id"] = "3"})
end
LUA

bench_run health "$bench_base/health"
bench_run chart "$bench_base" "$bench_data/chart.lua"
bench_p99_goal chart 20
