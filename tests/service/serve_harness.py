"""What the service's tests share: `capscout-fleet serve` started on a free loopback port, a
throwaway PostgreSQL cluster, reports made from a real one, and a small client that can speak
from any loopback address (127.0.0.0/8), so that per-address limits can be told apart.

Every request goes to 127.0.0.1; every wait is bounded."""

import contextlib
import glob
import http.client
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time

from urllib3 import encode_multipart_formdata

FLEET = os.environ.get("CAPSCOUT_FLEET", "")
CORPUS = os.environ.get("CAPSCOUT_CORPUS", "")
START_SECONDS = 30
REQUEST_SECONDS = 30


def real_report():
    """A report Capscout wrote under Wine, as bytes (CRLF line ends, code-page text)."""
    with open(os.path.join(CORPUS, "wine-default"), "rb") as f:
        return f.read()


def report_named(computer, base=None):
    """The real report with another computer name on its first line."""
    base = base if base is not None else real_report()
    rest = base.split(b"\r\n", 1)[1]
    return computer.encode() + b"\r\n" + rest


def report_with_adapter(computer, description):
    """The real report with another computer name and another adapter description."""
    text = report_named(computer)
    return re.sub(rb"Adapter#0  '[^']*'", b"Adapter#0  '" + description.encode() + b"'", text, count=1)


class Server:
    """capscout-fleet serve STORE --listen 127.0.0.1:0 ARGS..., its log read as it comes."""

    def __init__(self, store, *args, env=None, cwd=None):
        full_env = dict(os.environ)
        full_env.update(env or {})
        self.args = [FLEET, "serve", store, "--listen", "127.0.0.1:0", *args]
        self.proc = subprocess.Popen(self.args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, env=full_env, cwd=cwd)
        self.lines = []
        self.scheme = "http"
        self._lock = threading.Lock()
        self._grown = threading.Condition(self._lock)  # a line came, or the log ended
        self._ended = False
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.port = None
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline and self.port is None:
            with self._lock:
                for line in self.lines:
                    found = re.search(r"listening on (https?)://[^ ]*:(\d+)/", line)
                    if found:
                        self.scheme, self.port = found.group(1), int(found.group(2))
            if self.proc.poll() is not None and self.port is None:
                break
            time.sleep(0.05)
        if self.port is None:
            self.stop()
            raise AssertionError("serve did not start: " + " | ".join(self.lines))

    def _read(self):
        for raw in self.proc.stderr:
            with self._grown:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
                self._grown.notify_all()
        with self._grown:
            self._ended = True
            self._grown.notify_all()

    def wait_for_line(self, pattern, seconds=REQUEST_SECONDS):
        """Waits until a line of the log matches `pattern` (a line is written once its answer
        has gone, so it may come after the client is done); the line, or None when the log ended
        or `seconds` passed without one."""
        def found():
            return next((line for line in self.lines if re.search(pattern, line)), None)
        with self._grown:
            self._grown.wait_for(lambda: found() is not None or self._ended, timeout=seconds)
            return found()

    def log(self):
        with self._lock:
            return list(self.lines)

    def terminate(self):
        """SIGTERM, as systemd stops it."""
        self.proc.send_signal(signal.SIGTERM)

    def wait(self, seconds=REQUEST_SECONDS):
        status = self.proc.wait(timeout=seconds)
        self._reader.join(timeout=5)
        self.proc.stderr.close()
        return status

    def stop(self):
        if self.proc.poll() is None:
            self.terminate()
            try:
                self.proc.wait(timeout=REQUEST_SECONDS)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self._reader.join(timeout=5)
        self.proc.stderr.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class Answer:
    def __init__(self, status, headers, body):
        self.status, self.headers, self.body = status, headers, body

    def json(self):
        return json.loads(self.body)

    def text(self):
        return self.body.decode("utf-8", "replace")

    def header(self, name):
        return self.headers.get(name.lower(), "")


def request(server, method, path, body=None, headers=None, source="127.0.0.1", timeout=REQUEST_SECONDS):
    """One request on a connection of its own from `source`."""
    connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=timeout, source_address=(source, 0))
    try:
        connection.request(method, path, body=body, headers=headers or {})
        response = connection.getresponse()
        data = response.read()
        return Answer(response.status, {k.lower(): v for k, v in response.getheaders()}, data)
    finally:
        connection.close()


def _loopback_sockets():
    """The IPv4 sockets of this machine, from /proc/net/tcp: (local port, remote port, state,
    queue of a listening socket, inode), the inode 0 for a connection not yet accepted."""
    with open("/proc/net/tcp") as f:
        rows = [line.split() for line in f.readlines()[1:]]
    return [(int(r[1].split(":")[1], 16), int(r[2].split(":")[1], 16), r[3], int(r[4].split(":")[1], 16), int(r[9]))
            for r in rows]


def accepted(server, client):
    """True once the server has accepted the connection of the client socket `client`."""
    mine = client.getsockname()[1]
    return any(local == server.port and remote == mine and inode != 0
               for local, remote, _, _, inode in _loopback_sockets())


def listening(server):
    """True while the server's port is open for connections."""
    return any(local == server.port and state == "0A" for local, _, state, _, _ in _loopback_sockets())


def wait_until(condition, seconds=REQUEST_SECONDS):
    """Waits, bounded, until condition() holds; whether it did."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


def team(token):
    return {"Authorization": "Bearer " + token}


def upload(server, report, query="", headers=None, source="127.0.0.1"):
    """POST /api/v1/reports with the report as the body."""
    return request(server, "POST", "/api/v1/reports" + query, body=report,
                   headers={"Content-Type": "text/plain", **(headers or {})}, source=source)


def multipart(fields):
    """A multipart/form-data body: fields maps a name to bytes, or to (filename, bytes)."""
    body, content_type = encode_multipart_formdata(fields)
    return body, {"Content-Type": content_type}


def raw_exchange(server, data, source="127.0.0.1", seconds=10):
    """Sends `data` on a socket of its own and reads what comes back until the server closes the
    connection or `seconds` pass: b'' when it closed at once without an answer."""
    with socket.create_connection(("127.0.0.1", server.port), timeout=seconds, source_address=(source, 0)) as s:
        try:
            s.sendall(data)
        except OSError:
            pass
        return read_all(s, seconds)


def read_all(s, seconds):
    s.settimeout(0.5)
    received = b""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            piece = s.recv(65536)
        except socket.timeout:
            continue
        except OSError:
            break
        if not piece:
            break
        received += piece
    return received


def status_of(raw):
    found = re.match(rb"HTTP/1\.[01] (\d{3})", raw)
    return int(found.group(1)) if found else None


def fleet_json(*args):
    """capscout-fleet ARGS... --json, as a document."""
    out = subprocess.run([FLEET, *args, "--json"], capture_output=True, timeout=120)
    return json.loads(out.stdout)


def stored_reports(store):
    """How many reports the store holds, by `capscout-fleet list --json`."""
    listing = fleet_json("list", store)
    return sum(machine["reports"] for machine in listing["machines"])


class PgCluster:
    """A PostgreSQL cluster in a temporary folder, on a Unix socket there and no TCP port; run as
    the postgres user when the tests run as root."""

    def __init__(self):
        found = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
        if not found:
            raise AssertionError("no PostgreSQL server binaries under /usr/lib/postgresql (scripts/setup)")
        self.bin = os.path.dirname(found[-1])
        self.folder = tempfile.mkdtemp(prefix="capscout-serve-pg-")
        self.user = "postgres" if os.geteuid() == 0 else None
        if self.user:
            shutil.chown(self.folder, self.user, self.user)
        self.databases = 0
        self._run([self.bin + "/initdb", "-D", self.folder + "/data", "-U", "postgres", "-A", "trust", "-E", "UTF8"])
        self._run([self.bin + "/pg_ctl", "-D", self.folder + "/data", "-l", self.folder + "/server.log", "-w", "-t",
                   "60", "-o", "-k " + self.folder + " -c listen_addresses= -c fsync=off -c max_connections=100",
                   "start"])

    def _run(self, args):
        subprocess.run(args, user=self.user, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=120)

    def sql(self, url, statements):
        """Runs `statements` on the database of `url` as the cluster's owner; a failure raises."""
        self._run(self._psql(url) + ["-c", statements])

    def session(self, url):
        """psql on the database of `url`, reading statements from its standard input as they are
        written and printing bare rows (-tA)."""
        return subprocess.Popen(self._psql(url) + ["-tA"], user=self.user, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)

    def _psql(self, url):
        name = re.search(r"@/(\w+)\?host=", url).group(1)
        return [self.bin + "/psql", "-h", self.folder, "-U", "postgres", "-d", name, "-q", "-v", "ON_ERROR_STOP=1"]

    def new_database(self):
        self.databases += 1
        name = "serve%d" % self.databases
        self._run([self.bin + "/psql", "-h", self.folder, "-U", "postgres", "-d", "postgres", "-q", "-c",
                   "CREATE DATABASE " + name])
        return "postgresql://postgres@/%s?host=%s" % (name, self.folder)

    def close(self):
        with contextlib.suppress(Exception):
            self._run([self.bin + "/pg_ctl", "-D", self.folder + "/data", "-m", "immediate", "-w", "stop"])
        shutil.rmtree(self.folder, ignore_errors=True)
