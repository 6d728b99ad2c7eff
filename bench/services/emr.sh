#!/usr/bin/env bash
# lib.sh is sourced from the repository root and sets bench_base and bench_data.
# shellcheck disable=SC1091,SC2154
# Clinical documents benchmark. A stay with 300 documents and a template tree of 500 more
# templates (in groups of 20), at 20 connections beside the same server's trivial health answer,
# in one run: the stay's document list and the template tree; then a 2 MB body saved with
# html/save by the stay's doctor, one save after another. Goals: list and tree p99 under 20 ms,
# the 2 MB save p99 under 150 ms.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
DOCUMENTS=${DOCUMENTS:-300}
TEMPLATES=${TEMPLATES:-500}
SAVES=${SAVES:-40}
source bench/services/lib.sh
# shellcheck disable=SC2034  # read by bench_run in lib.sh
CONNECTIONS=20
echo "== clinical documents (bench/services/emr.sh)"

bench_start --fill-emr "$DOCUMENTS" "$TEMPLATES"

# The doctor's token and the stay's visit code in the hospital; the list and tree checked once;
# then the timed saves of a 2 MB body.
python3 - "$bench_base" "$bench_data" "$SAVES" <<'PY'
import json, socket, subprocess, sys, time, urllib.request
base, out, saves = sys.argv[1], sys.argv[2], int(sys.argv[3])
def login(user):
    cap = json.load(urllib.request.urlopen(base + "/auth-api/v1/auth/captcha/easy"))["result"]
    enc = subprocess.run(["openssl", "enc", "-aes-256-ecb", "-K", cap["uuid"].encode().hex(), "-base64", "-A"],
                         input=b"Torvanel@2026", capture_output=True, check=True).stdout.decode().strip()
    req = urllib.request.Request(base + "/auth-api/v1/auth/login", method="POST",
                                 data=json.dumps({"username": user, "password": enc, "uuid": cap["uuid"]}).encode(),
                                 headers={"Content-Type": "application/json"})
    return json.load(urllib.request.urlopen(req))["result"]
me = login("wangjg")
store = next(s["id"] for s in me["storeList"] if s.get("organizationName", "").endswith("医院"))
headers = {"Authorization": "Bearer " + me["token"], "Store-Id": str(store), "Content-Type": "application/json"}
def call(path, body=None):
    data = None if body is None else json.dumps(body).encode()
    r = urllib.request.Request(base + path, data=data, method="GET" if body is None else "POST", headers=headers)
    answer = json.load(urllib.request.urlopen(r))
    assert answer["code"] == 200, answer
    return answer["result"]
api = "/emr-api/v1/emr"
page = call("/inpatient-api/v1/inpatient/doctorStation/pageDoctorStation", {"pageNum": 1, "pageSize": 100})
visit = None
for row in page["list"]:
    docs = call(f"{api}/data/visitCode/{row['inpatientNo']}")
    if len(docs) >= 300:
        visit, emr = row["inpatientNo"], docs[-1]["id"]
        break
assert visit, "no stay with the filled documents"
tree = call(f"{api}/template/treeByCate/{visit}/2")
print(f"  documents of {visit}: {len(docs)}; tree: {len(tree)} top nodes, "
      f"{sum(len(n['children']) for n in tree)} templates")
open(f"{out}/paths", "w").write(f"{api}/data/visitCode/{visit}\n")
open(f"{out}/tree.paths", "w").write(f"{api}/template/treeByCate/{visit}/2\n")
open(f"{out}/token", "w").write(me["token"] + " " + str(store) + "\n")
# The body as the page sends it (UTF-8, not escaped), written to the socket in one piece and timed
# to the whole answer.
big = "<p>" + "病程记录正文" * (2 * 1024 * 1024 // 18) + "</p>"
body = json.dumps({"emrId": emr, "docHtml": big, "docData": "[]"}, ensure_ascii=False).encode()
host, port = base.split("//")[1].split(":")
head = (f"POST {api}/html/save HTTP/1.1\r\nHost: {host}\r\nAuthorization: Bearer {me['token']}\r\n"
        f"Store-Id: {store}\r\nContent-Type: application/json\r\nContent-Length: {len(body)}\r\n"
        "Connection: close\r\n\r\n").encode()
times = []
for _ in range(saves):
    start = time.perf_counter()
    with socket.create_connection((host, int(port))) as s:
        s.sendall(head + body)
        answer = b""
        while chunk := s.recv(65536):
            answer += chunk
    times.append((time.perf_counter() - start) * 1000)
    assert b'"code":200' in answer, answer[-200:]
times.sort()
p99 = times[min(len(times) - 1, int(len(times) * 0.99))]
print(f"save of a {len(big.encode()) / 1e6:.1f} MB body, {saves} in turn: p50 {times[len(times) // 2]:.1f} ms, "
      f"p99 {p99:.1f} ms (goal < 150 ms): {'met' if p99 < 150 else 'missed'}")
PY

read -r token store <"$bench_data/token"
for name in paths tree.paths; do
  cat >"$bench_data/$name.lua" <<LUA
local paths = {}
for line in io.lines("$bench_data/$name") do paths[#paths + 1] = line end
local i = 0
request = function()
  i = i % #paths + 1
  return wrk.format("GET", paths[i], {["Authorization"] = "Bearer $token", ["Store-Id"] = "$store"})
end
LUA
done

bench_run health "$bench_base/health"
bench_run list "$bench_base" "$bench_data/paths.lua"
bench_run tree "$bench_base" "$bench_data/tree.paths.lua"
bench_p99_goal list 20
bench_p99_goal tree 20
