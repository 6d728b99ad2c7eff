# Shared steps of the business server benchmarks, sourced by their scripts (from the repository
# root, BUILD_DIR set): a server on a fresh data folder, an administrator's token, one wrk run and
# the p99 goal. Loopback only; every run is bounded by DURATION and CONNECTIONS.
# shellcheck shell=bash

DURATION=${DURATION:-10s}
CONNECTIONS=50
THREADS=4
bench_bin=$BUILD_DIR/services/business/torvanel-business
[ -x "$bench_bin" ] || { echo "business server not built: $bench_bin" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is not installed" >&2; exit 1; }

bench_data=$(mktemp -d)
bench_pid=
bench_cleanup() {
  [ -n "$bench_pid" ] && kill "$bench_pid" 2>/dev/null && wait "$bench_pid" 2>/dev/null
  rm -rf "$bench_data"
}
trap bench_cleanup EXIT

# Fills the data folder with the given tool option of the server, starts the server on a free port
# (port 0: a busy port never points the run at another server) and sets bench_base.
bench_start() {
  "$bench_bin" --data "$bench_data" "$@" >/dev/null
  "$bench_bin" --data "$bench_data" --listen "127.0.0.1:0" --quiet >"$bench_data/log" 2>&1 &
  bench_pid=$!
  for _ in $(seq 100); do grep -q "listening on" "$bench_data/log" && break; sleep 0.1; done
  bench_base=$(sed -n 's/^listening on //p' "$bench_data/log")
  [ -n "$bench_base" ] || { echo "business server did not start:" >&2; cat "$bench_data/log" >&2; exit 1; }
}

# The seeded administrator's token, logged in as the login page does.
bench_token() {
  python3 - "$bench_base" <<'PY'
import json, subprocess, sys, urllib.request
base = sys.argv[1]
cap = json.load(urllib.request.urlopen(base + "/auth-api/v1/auth/captcha/easy"))["result"]
enc = subprocess.run(["openssl", "enc", "-aes-256-ecb", "-K", cap["uuid"].encode().hex(), "-base64", "-A"],
                     input=b"Torvanel@2026", capture_output=True, check=True).stdout.decode().strip()
req = urllib.request.Request(base + "/auth-api/v1/auth/login", method="POST",
                             data=json.dumps({"username": "admin", "password": enc, "uuid": cap["uuid"]}).encode(),
                             headers={"Content-Type": "application/json"})
print(json.load(urllib.request.urlopen(req))["result"]["token"])
PY
}

# A wrk script that sends the paths of a file (one a line) in turn with the token.
bench_cycle_script() {  # paths-file token script-file
  cat >"$3" <<LUA
local paths = {}
for line in io.lines("$1") do paths[#paths + 1] = line end
local i = 0
request = function()
  i = i % #paths + 1
  return wrk.format("GET", paths[i], {["Authorization"] = "Bearer $2"})
end
LUA
}

# The machine's load average over 1, 5 and 15 minutes, printed beside each figure: other work on a
# shared machine moves the figures, and the load says how much.
bench_load() { cut -d' ' -f1-3 /proc/loadavg; }

# One run: prints requests per second and p99 with the load, and keeps them in $bench_data/NAME
# (the load in NAME.load).
bench_run() {  # name url [wrk script]
  local out rps p99 load
  out=$(wrk -t$THREADS -c$CONNECTIONS -d"$DURATION" --latency ${3:+-s "$3"} "$2")
  load=$(bench_load)
  rps=$(awk '/Requests\/sec/ {print $2}' <<<"$out")
  p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
  printf '%-12s %12s req/s   p99 %-9s load %s\n' "$1" "$rps" "$p99" "$load"
  echo "$rps $p99" >"$bench_data/$1"
  echo "$load" >"$bench_data/$1.load"
}

# Runs a command while a second client writes through the services' own routes at RATE writes a
# second (the writes of PLAN, see writes.py).
bench_writing() {  # plan rate command...
  local plan=$1 rate=$2 writer
  shift 2
  python3 bench/services/writes.py run "$bench_base" "$plan" "$rate" &
  writer=$!
  sleep 0.5
  "$@"
  kill "$writer" 2>/dev/null
  wait "$writer" 2>/dev/null || true
}

# The first request after a write from one client: FIRST writes of PLAN (20 by default), each
# followed at once by one request of the list file (one "METHOD path [body]" a line, in turn).
# Prints the median and the slowest with the load, and the goal on the median.
bench_first() {  # name plan list-file goal-ms
  local out median max refused load
  out=$(python3 bench/services/writes.py first "$bench_base" "$2" "$3" "${FIRST:-20}")
  load=$(bench_load)
  read -r median max refused <<<"$out"
  python3 - "$1" "$median" "$max" "$refused" "$4" "$load" <<'PY'
import sys
name, median, slowest, refused, goal, load = sys.argv[1:7]
verdict = "met" if float(median) < float(goal) else "missed"
note = f", {refused} writes refused" if refused != "0" else ""
print(f"{name} first request after a write {float(median):.2f} ms median, {float(slowest):.2f} ms slowest "
      f"(goal < {goal} ms{note}): {verdict}   load {load}")
PY
}

# Whether a run's p99 is within FACTOR times another's (a run with writes against the quiet one).
bench_ratio_goal() {  # name base-name factor
  python3 - "$bench_data/$1" "$bench_data/$2" "$1" "$2" "$3" "$(cat "$bench_data/$1.load")" <<'PY'
import sys
def ms(t):
    for unit, f in (("us", 0.001), ("ms", 1.0), ("s", 1000.0)):
        if t.endswith(unit):
            return float(t[: -len(unit)]) * f
    return float(t)
a, b = (ms(open(p).read().split()[1]) for p in sys.argv[1:3])
factor = float(sys.argv[5])
print(f"{sys.argv[3]} p99 {a:.2f} ms against {sys.argv[4]} {b:.2f} ms (goal within {factor:g}x): "
      f"{'met' if a <= factor * b else 'missed'}   load {sys.argv[6]}")
PY
}

# Whether the run's p99 is under the goal in milliseconds, with the load of the run.
bench_p99_goal() {  # name goal-ms
  python3 - "$bench_data/$1" "$1" "$2" "$(cat "$bench_data/$1.load" 2>/dev/null)" <<'PY'
import sys
def ms(t):
    for unit, f in (("us", 0.001), ("ms", 1.0), ("s", 1000.0)):
        if t.endswith(unit):
            return float(t[: -len(unit)]) * f
    return float(t)
_, p99 = open(sys.argv[1]).read().split()
goal = float(sys.argv[3])
print(f"{sys.argv[2]} p99 {ms(p99):.2f} ms (goal < {goal:g} ms): {'met' if ms(p99) < goal else 'missed'}"
      f"   load {sys.argv[4]}")
PY
}
