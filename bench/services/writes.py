#!/usr/bin/env python3
"""Writes through the services' own routes while a list is measured, and the list's first request
after a write, as a pharmacy, a ward or a cashier meets them.

  writes.py run BASE PLAN RATE            writes RATE a second until stopped (SIGTERM)
  writes.py first BASE PLAN LIST N        N times: one write, then one request of LIST, timed

PLAN is a JSON file {"headers": {...}, "writes": [[step, ...], ...]}: the writes are used in turn,
each a list of steps {"method", "path", "body", "as"} sent in order. A step with "as" keeps its
answer's result under that name; a text "$name" in a later body or path is that result, "$name.key"
a member of it. LIST is a file of requests, one a line: "GET path" or "POST path body"; they are
used in turn. Loopback only; every call is bounded by its timeout.
"""
import http.client
import json
import signal
import statistics
import sys
import time
import urllib.parse


class Client:
    def __init__(self, base, headers):
        url = urllib.parse.urlsplit(base)
        self.host, self.port = url.hostname, url.port
        self.headers = headers
        self.conn = None

    def call(self, method, path, body=None):
        data = None if body is None else (body if isinstance(body, str) else json.dumps(body))
        headers = dict(self.headers)
        if data is not None:
            headers["Content-Type"] = "application/json"
        for attempt in (0, 1):
            try:
                if self.conn is None:
                    self.conn = http.client.HTTPConnection(self.host, self.port, timeout=30)
                self.conn.request(method, path, data, headers)
                return json.loads(self.conn.getresponse().read())
            except (http.client.HTTPException, ConnectionError):
                self.conn = None
                if attempt:
                    raise
        return None


def filled(value, kept):
    if isinstance(value, str) and value.startswith("$"):
        name, _, key = value[1:].partition(".")
        if name in kept:
            return kept[name][key] if key else kept[name]
    if isinstance(value, str) and "$" in value:
        for name, result in kept.items():
            if not isinstance(result, (dict, list)):
                value = value.replace("$" + name, str(result))
        return value
    if isinstance(value, dict):
        return {k: filled(v, kept) for k, v in value.items()}
    if isinstance(value, list):
        return [filled(v, kept) for v in value]
    return value


class Writer:
    def __init__(self, base, plan_path):
        plan = json.load(open(plan_path))
        self.client = Client(base, plan.get("headers", {}))
        self.writes = plan["writes"]
        # Each write once across the runs of one benchmark (a prepared execution cannot be
        # prepared again): the next one is kept beside the plan.
        self.next = plan_path + ".next"
        try:
            self.i = int(open(self.next).read())
        except (OSError, ValueError):
            self.i = 0
        self.refused = 0

    def write(self):
        steps = self.writes[self.i % len(self.writes)]
        self.i += 1
        with open(self.next, "w") as kept:
            kept.write(str(self.i))
        kept = {}
        for step in steps:
            answer = self.client.call(step["method"], filled(step["path"], kept), filled(step.get("body"), kept))
            if answer.get("code") != 200:
                if not self.refused:
                    print(f"  (a write refused: {step['path']}: {answer.get('message')})", file=sys.stderr)
                self.refused += 1
                return False
            if "as" in step:
                kept[step["as"]] = answer.get("result")
        return True


def run(base, plan, rate):
    writer = Writer(base, plan)
    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))
    start = time.monotonic()
    n = 0
    while not stop:
        writer.write()
        n += 1
        pause = start + n / rate - time.monotonic()
        if pause > 0:
            time.sleep(pause)
    if writer.refused:
        print(f"  ({writer.refused} of {n} writes refused)", file=sys.stderr)


def first(base, plan, listing, count):
    writer = Writer(base, plan)
    requests = []
    for line in open(listing):
        method, _, rest = line.rstrip("\n").partition(" ")
        path, _, body = rest.partition(" ")
        requests.append((method, path, body or None))
    reader = Client(base, writer.client.headers)
    times = []
    for i in range(count):
        writer.write()
        method, path, body = requests[i % len(requests)]
        started = time.perf_counter()
        answer = reader.call(method, path, body)
        times.append((time.perf_counter() - started) * 1000)
        assert answer.get("code") == 200, answer
        time.sleep(0.05)
    print(f"{statistics.median(times):.2f} {max(times):.2f} {writer.refused}")


if __name__ == "__main__":
    mode, base, plan = sys.argv[1:4]
    if mode == "run":
        run(base, plan, float(sys.argv[4]))
    else:
        first(base, plan, sys.argv[4], int(sys.argv[5]))
