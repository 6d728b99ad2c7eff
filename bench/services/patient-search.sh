#!/usr/bin/env bash
# lib.sh is sourced from the repository root and sets bench_base and bench_data.
# shellcheck disable=SC1091,SC2154
# Patient search benchmark: the search box of the patient pages over 200,000 archives of one
# institution at 50 connections, beside the same server's trivial health answer, in one run. The
# searches cycle through what a desk types: a whole name, the start of a mobile number, its last
# four digits, the start of an ID number and an archive number, taken from stored archives, and the
# first one or two characters a search box sends while they are typed (each finds thousands of
# archives, most of them every one). Prints requests per second and p99 of each and the goal (search
# p99 under 20 ms).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
ARCHIVES=${ARCHIVES:-200000}
source bench/services/lib.sh

bench_start --fill-patients "$ARCHIVES"
token=$(bench_token)

# The search texts, each checked to find what it was taken from.
python3 - "$bench_base" "$token" "$bench_data/paths" <<'PY'
import json, random, sys, urllib.parse, urllib.request
base, token, paths = sys.argv[1:4]
def get(path):
    r = urllib.request.Request(base + path, headers={"Authorization": "Bearer " + token})
    return json.load(urllib.request.urlopen(r))
page = "/outpatient-api/v1/patient/page?pageNum={}&pageSize=20"
total = get(page.format(1))["result"]["total"]
rng = random.Random(7)
out, counts = [], []
for _ in range(40):
    p = get(page.format(rng.randrange(1, total // 20)))["result"]["list"][0]
    texts = [p["name"], p["mobile"][:7], p["mobile"][-4:], p["patientCode"]] + ([p["idCard"][:14]] if p["idCard"] else [])
    # What the box holds after the first keys: a surname, "1", "13", a last digit, "3", "DA".
    texts += [p["name"][:1], p["name"][:2], p["mobile"][:1], p["mobile"][:2], p["mobile"][-1:], p["patientCode"][:2]]
    texts += [p["idCard"][:1]] if p["idCard"] else []
    for t in texts:
        path = page.format(1) + "&condition=" + urllib.parse.quote(t)
        found = get(path)["result"]
        assert any(r["id"] == p["id"] for r in found["list"]) or found["total"] > 20, (t, found["total"])
        counts.append(found["total"])
        out.append(path)
print(f"archives: {total}; {len(out)} search texts finding {min(counts)} to {max(counts)} archives")
open(paths, "w").write("\n".join(out) + "\n")
PY
bench_cycle_script "$bench_data/paths" "$token" "$bench_data/search.lua"

bench_run health "$bench_base/health"
bench_run search "$bench_base" "$bench_data/search.lua"
bench_p99_goal search 20
