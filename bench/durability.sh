#!/usr/bin/env bash
# Durability of acknowledged writes: the business server on a fresh data folder, WRITERS clients
# creating suppliers as fast as they are answered, and the server killed with SIGKILL KILLS times
# at random moments (restarted on the same folder after each). At the end every write the server
# acknowledged (code 200) must be in the database. Prints the figures and exits 1 when any is lost.
# Loopback only; each round runs ROUND_SECONDS at most. BUILD_DIR selects the build.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
bin=$BUILD_DIR/services/business/torvanel-business
[ -x "$bin" ] || { echo "business server not built: $bin" >&2; exit 1; }
WRITERS=${WRITERS:-8}
KILLS=${KILLS:-5}
ROUND_SECONDS=${ROUND_SECONDS:-3}

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

python3 - "$bin" "$data" "$WRITERS" "$KILLS" "$ROUND_SECONDS" <<'PY'
import json, random, signal, sqlite3, subprocess, sys, threading, time, urllib.request

binary, data, writers, kills, round_seconds = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5])
state = {"base": None}
lock = threading.Lock()
acked = []  # names the server answered 200 for
failed = 0  # requests that got no answer (the server was down): never counted as written


def start():
    log = open(f"{data}/log", "w")
    # Port 0: the server takes a free port and prints it.
    proc = subprocess.Popen([binary, "--data", data, "--listen", "127.0.0.1:0", "--quiet"], stdout=log, stderr=log)
    for _ in range(200):
        text = open(f"{data}/log").read()
        if "listening on " in text:
            return proc, text.split("listening on ", 1)[1].split()[0]
        if proc.poll() is not None:
            break
        time.sleep(0.05)
    sys.exit("business server did not start:\n" + open(f"{data}/log").read())


def call(base, path, body, token=None):
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = "Bearer " + token
    req = urllib.request.Request(base + path, data=json.dumps(body).encode(), headers=headers, method="POST")
    with urllib.request.urlopen(req, timeout=5) as res:
        return json.load(res)


def login(base):
    cap = json.load(urllib.request.urlopen(base + "/auth-api/v1/auth/captcha/easy"))["result"]
    enc = subprocess.run(["openssl", "enc", "-aes-256-ecb", "-K", cap["uuid"].encode().hex(), "-base64", "-A"],
                         input=b"Torvanel@2026", capture_output=True, check=True).stdout.decode().strip()
    return call(base, "/auth-api/v1/auth/login", {"username": "admin", "password": enc, "uuid": cap["uuid"]})["result"]["token"]


def writer(n, token, stop):
    global failed
    i = 0
    while not stop.is_set():
        base = state["base"]
        name = f"durability-{n}-{i}"
        i += 1
        try:
            answer = call(base, "/merchant-api/v1/provider/save",
                          {"providerName": name, "type": "药品供应商", "contact": "测试", "mobile": "13900000000"}, token)
        except Exception:
            with lock:
                failed += 1
            time.sleep(0.02)
            continue
        if answer.get("code") == 200:
            with lock:
                acked.append(name)


proc, state["base"] = start()
token = login(state["base"])  # sessions are stored, so the token outlives the restarts
stop = threading.Event()
threads = [threading.Thread(target=writer, args=(n, token, stop)) for n in range(writers)]
for t in threads:
    t.start()
for _ in range(kills):
    time.sleep(random.uniform(0.5, round_seconds))
    proc.send_signal(signal.SIGKILL)
    proc.wait()
    proc, state["base"] = start()
time.sleep(0.5)
stop.set()
for t in threads:
    t.join()
proc.send_signal(signal.SIGTERM)
proc.wait()

db = sqlite3.connect(f"{data}/business.db")
stored = {row[0] for row in db.execute(
    "SELECT json_extract(body, '$.providerName') FROM docs WHERE kind = 'provider'")}
lost = [name for name in acked if name not in stored]
print(f"writers {writers}, kill -9 {kills} times")
print(f"acknowledged writes {len(acked)}, unanswered requests {failed}")
print(f"acknowledged writes lost {len(lost)} of {len(acked)}")
sys.exit(1 if lost or not acked else 0)
PY
