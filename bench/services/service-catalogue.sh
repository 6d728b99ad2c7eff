#!/usr/bin/env bash
# lib.sh is sourced from the repository root and sets bench_base and bench_data.
# shellcheck disable=SC1091,SC2154
# Service catalogue benchmark: the examination list of one institution holding 10,000 services,
# searched with a condition (a name part, a class name, a code), and the editors' platform search
# over 20,000 platform rows, each at 50 connections beside the same server's trivial health answer,
# in one run. The platform rows are a seed folder of their own (the catalogue file with the rows
# added); the services are saved through the catalogue's own route. Prints requests per second and
# p99 of each and the goals (both p99 under 20 ms).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
SERVICES=${SERVICES:-10000}
PLATFORM=${PLATFORM:-20000}
source bench/services/lib.sh

seed=$bench_data/seed
cp -r services/business/seed "$seed"
python3 - "$seed/catalogue.json" "$PLATFORM" <<'PY'
import json, sys
path, count = sys.argv[1], int(sys.argv[2])
cat = json.load(open(path))
kinds = ["放射", "超声", "心电", "临床检验", "生化检验", "一般治疗", "中医治疗", "等级护理"]
rows = cat["platformServices"]
for i in range(count - len(rows)):
    rows.append({"id": 100000 + i, "projectName": f"平台项目{i:05d}", "projectType": kinds[i % len(kinds)],
                 "unit": "次", "serverType": "服务", "receiptFee": "检查费", "sellingPrice": 10,
                 "firstLevelPrice": 8, "secondLevelPrice": 10, "thirdLevelPrice": 12,
                 "countryCode": f"9{i:08d}", "projectContent": "", "exceptContent": "", "state": ""})
json.dump(cat, open(path, "w"), ensure_ascii=False)
PY
# Started here, not by bench_start: the seed folder is this run's own.
"$bench_bin" --data "$bench_data" --seed "$seed" --listen "127.0.0.1:0" --quiet >"$bench_data/log" 2>&1 &
# shellcheck disable=SC2034  # lib.sh stops it on exit
bench_pid=$!
for _ in $(seq 100); do grep -q "listening on" "$bench_data/log" && break; sleep 0.1; done
bench_base=$(sed -n 's/^listening on //p' "$bench_data/log")
[ -n "$bench_base" ] || { echo "business server did not start:" >&2; cat "$bench_data/log" >&2; exit 1; }
token=$(bench_token)

python3 - "$bench_base" "$token" "$SERVICES" "$bench_data/list-paths" "$bench_data/platform-paths" <<'PY'
import json, sys, urllib.parse, urllib.request
from concurrent.futures import ThreadPoolExecutor
base, token, count, list_paths, platform_paths = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
def call(path, body=None):
    r = urllib.request.Request(base + path, headers={"Authorization": "Bearer " + token,
                                                      "Content-Type": "application/json"},
                               data=None if body is None else json.dumps(body).encode(),
                               method="GET" if body is None else "POST")
    return json.load(urllib.request.urlopen(r))
types = ["030101", "030102", "030103"]
def save(i):
    a = call("/goods-api/v1/medical/service/save",
             {"category": 1, "projectName": f"检查服务{i:05d}", "financeType": "0301",
              "projectType": types[i % 3], "price": 20 + i % 50, "priceUnit": "次", "costPrice": 5,
              "costPriceUnit": "次", "secondLevelPrice": 18, "projectOwnership": "1", "status": 1})
    assert a["code"] == 200, a
with ThreadPoolExecutor(8) as pool:
    list(pool.map(save, range(count)))
out = []
for k in ["检查服务0421", "超声", "JC0050", "不存在的项目"]:
    path = f"/goods-api/v1/medical/service/page?pageNum=1&pageSize=20&category=1&condition={urllib.parse.quote(k)}"
    a = call(path)
    assert a["code"] == 200, a
    print(f"  list {k}: {a['result']['total']} rows")
    out.append(path)
open(list_paths, "w").write("\n".join(out) + "\n")
out = []
for k, t in [("平台项目1234", "0301"), ("900001", "other"), ("心电", "0301"), ("不存在", "")]:
    path = f"/dict-api/v1/medical/service/platform/search?condition={urllib.parse.quote(k)}&projectType={t}"
    a = call(path)
    assert a["code"] == 200, a
    print(f"  platform {k}: {len(a['result'])} rows")
    out.append(path)
open(platform_paths, "w").write("\n".join(out) + "\n")
PY
bench_cycle_script "$bench_data/list-paths" "$token" "$bench_data/list.lua"
bench_cycle_script "$bench_data/platform-paths" "$token" "$bench_data/platform.lua"

bench_run health "$bench_base/health"
bench_run list "$bench_base" "$bench_data/list.lua"
bench_run platform "$bench_base" "$bench_data/platform.lua"
bench_p99_goal list 20
bench_p99_goal platform 20
