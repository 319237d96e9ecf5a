#!/usr/bin/python3
"""The fleet service under load, in one run: uploads answered per second and their 50th and
99th percentile latency at 1, 16 and 64 concurrent clients (wrk, a new machine per upload), on an
SQLite file and on a PostgreSQL server of its own; then the team's page (/fleet) and the
coverage API at 100 000 generated machines, beside `capscout-fleet html` on the same store.

    service_bench.py ROOT [SECONDS] [--uploads-only]
        (default: 10 seconds per load; the bench preset built; --uploads-only leaves out the
        100 000-machine store and its pages; BEFORE=PATH in the environment loads an earlier
        build's capscout-fleet too, each load on it just before the same load on this build)

Everything runs on this machine, over the loopback address, each load for a bounded time."""

import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

arguments = [a for a in sys.argv[1:] if a != "--uploads-only"]
uploads_only = len(arguments) < len(sys.argv) - 1
root = os.path.abspath(arguments[0])
seconds = int(arguments[1]) if len(arguments) > 1 else 10
sys.path.insert(0, os.path.join(root, "tests", "service"))
os.environ["CAPSCOUT_FLEET"] = os.path.join(root, "build", "bench", "fleet", "capscout-fleet")
os.environ["CAPSCOUT_CORPUS"] = os.path.join(root, "tests", "fuzz", "reader_corpus")
import serve_harness as h  # noqa: E402

GENERATE = os.path.join(root, "build", "bench", "benchmarks", "fleet_generate")
MACHINES = 100000
BATCH = 2000
LOADS = [(1, 1), (16, 4), (64, 8)]  # connections, wrk threads

# Each upload names a machine of its own, so that every one is stored.
UPLOAD_SCRIPT = r"""
local next_id = 1
function setup(thread)
  thread:set("tid", next_id)
  next_id = next_id + 1
end
function init(args)
  local f = io.open(args[1], "rb")
  body = f:read("*a")
  f:close()
  prefix = args[2]
  counter = 0
end
function request()
  counter = counter + 1
  return wrk.format("POST", "/api/v1/reports?machine=" .. prefix .. tid .. "-" .. counter,
                    {["Content-Type"] = "text/plain"}, body)
end
"""


def to_ms(text):
    value, unit = re.match(r"([\d.]+)(us|ms|s)", text).groups()
    return float(value) * {"us": 0.001, "ms": 1.0, "s": 1000.0}[unit]


def wrk(server, connections, threads, script, report, prefix):
    out = subprocess.run(["wrk", "-t%d" % threads, "-c%d" % connections, "-d%ds" % seconds, "--latency",
                          "--timeout", "10s", "-s", script, "http://127.0.0.1:%d/" % server.port, "--", report,
                          prefix], capture_output=True, text=True, timeout=seconds + 60, check=True).stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1))
    p50 = to_ms(re.search(r"\n\s+50%\s+(\S+)", out).group(1))
    p99 = to_ms(re.search(r"\n\s+99%\s+(\S+)", out).group(1))
    bad = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    return rate, p50, p99, int(bad.group(1)) if bad else 0


def uploads(work, cluster):
    report = os.path.join(work, "DeviceDump.txt")
    with open(report, "wb") as f:
        f.write(h.real_report())
    script = os.path.join(work, "upload.lua")
    with open(script, "w") as f:
        f.write(UPLOAD_SCRIPT)
    builds = ([("before", os.environ["BEFORE"])] if os.environ.get("BEFORE") else []) + [("this", h.FLEET)]
    print("%-11s %-7s %7s %10s %9s %9s %8s" % ("store", "build", "clients", "uploads/s", "p50 ms", "p99 ms", "non-2xx"))
    for kind, new_store in [("SQLite", lambda: os.path.join(work, "uploads-%d.db" % time.monotonic_ns())),
                            ("PostgreSQL", cluster.new_database)]:
        stores = {name: new_store() for name, _ in builds}
        for connections, threads in LOADS:
            for name, program in builds:
                h.FLEET = program
                with h.Server(stores[name], "--rate", "0", "--max-client-connections", "256", cwd=work) as server:
                    h.upload(server, h.real_report())  # the store made, the profile stored once
                    rate, p50, p99, bad = wrk(server, connections, threads, script, report,
                                              "c%d-%s-" % (connections, name))
                print("%-11s %-7s %7d %10.0f %9.2f %9.2f %8d" % (kind, name, connections, rate, p50, p99, bad),
                      flush=True)
    h.FLEET = builds[-1][1]


def median_seconds(run, times=5):
    taken = []
    for _ in range(times):
        start = time.monotonic()
        run()
        taken.append(time.monotonic() - start)
    return statistics.median(taken)


def team_page(work):
    store = os.path.join(work, "fleet-%d.db" % MACHINES)
    batch = os.path.join(work, "batch")
    for first in range(0, MACHINES, BATCH):
        subprocess.run([GENERATE, batch, str(first), str(BATCH)], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([h.FLEET, "add", store, batch], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(["rm", "-rf", batch], check=True)
    token = os.path.join(work, "team")
    with open(token, "w") as f:
        f.write("bench-token")
    words = "vs>=2.0 ps>=2.0 type=HAL backbuffer=A8R8G8B8"
    query = "requirements=vs%3E%3D2.0+ps%3E%3D2.0+type%3DHAL+backbuffer%3DA8R8G8B8"
    with h.Server(store, "--team-token-file", token, "--rate", "0", cwd=work) as server:
        def get(path):
            answer = h.request(server, "GET", path, headers=h.team("bench-token"), timeout=120)
            assert answer.status == 200, answer.text()[:200]
        rows = [
            ("GET /fleet", lambda: get("/fleet?requirements=")),
            ("GET /fleet?" + "requirements=" + words, lambda: get("/fleet?" + query)),
            ("GET /api/v1/coverage?" + "requirements=" + words, lambda: get("/api/v1/coverage?" + query)),
            ("capscout-fleet html " + words, lambda: subprocess.run(
                [h.FLEET, "html", store, *words.split(), "-o", os.path.join(work, "page.html")],
                stdout=subprocess.DEVNULL)),
        ]
        print("\n%d machines: the median of five, in seconds" % MACHINES)
        for name, run in rows:
            print("%-72s %8.3f" % (name, median_seconds(run)), flush=True)


work = tempfile.mkdtemp(prefix="capscout-service-bench-")
cluster = h.PgCluster()
try:
    uploads(work, cluster)
    if not uploads_only:
        team_page(work)
finally:
    cluster.close()
    subprocess.run(["rm", "-rf", work])
