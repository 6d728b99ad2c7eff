#!/usr/bin/env bash
# Business server benchmark: a 20-row list page over 100,000 records at 50 connections, beside the
# same server's trivial health answer, in one run. Loopback only, bounded in time and connections.
# Prints requests per second and p99 of each and the two goals (list rate at least half of the
# health rate, list p99 under 10 ms).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD_DIR=${BUILD_DIR:-build}
bin=$BUILD_DIR/services/business/torvanel-business
[ -x "$bin" ] || { echo "business server not built: $bin" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 1; }
DURATION=${DURATION:-10s}
CONNECTIONS=50
THREADS=4
PORT=${PORT:-0}

data=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$data"
}
trap cleanup EXIT

"$bin" --data "$data" --fill-providers 100000 >/dev/null
# Port 0: the server takes a free port and prints it, so a busy port never points the run at
# another server.
"$bin" --data "$data" --listen "127.0.0.1:${PORT}" --quiet >"$data/log" 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q "listening on" "$data/log" && break; sleep 0.1; done
base=$(sed -n 's/^listening on //p' "$data/log")
[ -n "$base" ] || { echo "business server did not start:" >&2; cat "$data/log" >&2; exit 1; }
token=$(python3 - "$base" <<'PY'
import base64, json, subprocess, sys, urllib.request
base = sys.argv[1]
cap = json.load(urllib.request.urlopen(base + "/auth-api/v1/auth/captcha/easy"))["result"]
enc = subprocess.run(["openssl", "enc", "-aes-256-ecb", "-K", cap["uuid"].encode().hex(), "-base64", "-A"],
                     input=b"Torvanel@2026", capture_output=True, check=True).stdout.decode().strip()
req = urllib.request.Request(base + "/auth-api/v1/auth/login", method="POST",
                             data=json.dumps({"username": "admin", "password": enc, "uuid": cap["uuid"]}).encode(),
                             headers={"Content-Type": "application/json"})
print(json.load(urllib.request.urlopen(req))["result"]["token"])
PY
)

list="$base/merchant-api/v1/provider/page?pageNum=1&pageSize=20"
total=$(curl -s -H "Authorization: Bearer $token" "$list" | python3 -c 'import json,sys; r=json.load(sys.stdin)["result"]; print(r["total"], len(r["list"]))')
echo "list page answers: total rows, rows on the page = $total"

run() {  # name url [header]
  local out
  out=$(wrk -t$THREADS -c$CONNECTIONS -d"$DURATION" --latency ${3:+-H "$3"} "$2")
  local rps p99
  rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  printf '%-8s %12s req/s   p99 %s\n' "$1" "$rps" "$p99"
  echo "$rps $p99" >"$data/$1"
}
run health "$base/health"
run list "$list" "Authorization: Bearer $token"

python3 - "$data/health" "$data/list" <<'PY'
import sys
def ms(t):
    for unit, f in (("us", 0.001), ("ms", 1.0), ("s", 1000.0)):
        if t.endswith(unit):
            return float(t[: -len(unit)]) * f
    return float(t)
h_rps, _ = open(sys.argv[1]).read().split()
l_rps, l_p99 = open(sys.argv[2]).read().split()
ratio = float(l_rps) / float(h_rps)
print(f"list/health rate {ratio:.2f} (goal >= 0.50): {'met' if ratio >= 0.5 else 'missed'}")
print(f"list p99 {ms(l_p99):.2f} ms (goal < 10 ms): {'met' if ms(l_p99) < 10 else 'missed'}")
PY
