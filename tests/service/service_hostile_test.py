"""capscout-fleet serve against hostile clients, on the loopback address only: oversized bodies,
a client that sends a byte a second, malformed multipart, file names with ../ and markup, a flood
from one address, more connections than one address may hold, and every /api path with bad
parameters. Each gets the status a client expects, nothing is stored, and the service still
answers everybody else.

    service_hostile_test.py   (CAPSCOUT_FLEET and CAPSCOUT_CORPUS in the environment)"""

import os
import re
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serve_harness as h  # noqa: E402

TEAM = "hostile-team-token"
BODY_LIMIT = 256 * 1024
BODY_SECONDS = 3


class Hostile(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="capscout-hostile-")
        cls.store = os.path.join(cls.work, "fleet.db")
        token = os.path.join(cls.work, "team")
        with open(token, "w") as f:
            f.write(TEAM)
        cls.server = h.Server(cls.store, "--team-token-file", token, "--body-limit", str(BODY_LIMIT),
                              "--body-timeout", str(BODY_SECONDS), "--idle-timeout", "5", "--rate", "5",
                              "--burst", "10", "--max-client-connections", "8", cwd=cls.work)
        # One report stored before, so that "nothing stored" is a count that can be exceeded.
        assert h.upload(cls.server, h.report_named("BEFORE")).status == 201

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        subprocess.run(["rm", "-rf", cls.work])

    def setUp(self):
        # Each test speaks from an address of its own, so one test's flood is not another's.
        Hostile.address = getattr(Hostile, "address", 10) + 1
        self.source = "127.0.0.%d" % Hostile.address

    def tearDown(self):
        self.assertEqual(h.stored_reports(self.store), 1, "nothing more is stored")
        # Everybody else is still answered.
        self.assertEqual(h.request(self.server, "GET", "/health", source="127.0.0.200").status, 200)
        self.assertEqual(h.request(self.server, "GET", "/api/v1/list", headers=h.team(TEAM),
                                   source="127.0.0.201").status, 200)

    def test_a_body_over_the_limit_is_413_before_it_is_sent(self):
        head = ("POST /api/v1/reports HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
                "Content-Length: %d\r\n\r\n" % (BODY_LIMIT + 1)).encode()
        answer = h.raw_exchange(self.server, head, source=self.source, seconds=10)
        self.assertEqual(h.status_of(answer), 413, answer[:200])

    def test_a_chunked_body_that_grows_over_the_limit_is_413(self):
        head = (b"POST /api/v1/reports HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
                b"Transfer-Encoding: chunked\r\n\r\n")
        chunk = b"%x\r\n%s\r\n" % (64 * 1024, b"x" * 64 * 1024)
        answer = h.raw_exchange(self.server, head + chunk * 6 + b"0\r\n\r\n", source=self.source, seconds=10)
        self.assertEqual(h.status_of(answer), 413, answer[:200])

    def test_a_client_that_sends_a_byte_a_second_is_cut_off_at_the_time_limit(self):
        # libmicrohttpd sends no answer once a body has begun and is not over: the connection is
        # closed at the limit, and the log says 408.
        report = h.report_named("SLOW")
        head = ("POST /api/v1/reports HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
                "Content-Length: %d\r\n\r\n" % len(report)).encode()
        with socket.create_connection(("127.0.0.1", self.server.port), timeout=10,
                                      source_address=(self.source, 0)) as s:
            s.sendall(head)
            start = time.monotonic()
            closed = False
            for byte in report[:BODY_SECONDS + 6]:  # bounded: a few bytes past the limit
                try:
                    s.sendall(bytes([byte]))
                    s.settimeout(1)
                    closed = s.recv(4096) == b""
                except socket.timeout:
                    continue
                except OSError:
                    closed = True
                if closed:
                    break
            self.assertTrue(closed, "the connection is closed")
            self.assertLess(time.monotonic() - start, BODY_SECONDS + 4)
        self.assertIsNotNone(self.server.wait_for_line(" %s POST /api/v1/reports 408 " % re.escape(self.source)),
                             self.server.log())

    def test_a_client_that_goes_silent_is_closed_at_the_idle_limit(self):
        with socket.create_connection(("127.0.0.1", self.server.port), timeout=10,
                                      source_address=(self.source, 0)) as s:
            s.sendall(b"GET /health HTTP/1.1\r\nHo")
            start = time.monotonic()
            self.assertEqual(h.read_all(s, 10), b"")
            self.assertLess(time.monotonic() - start, 9)

    def test_malformed_multipart_is_400(self):
        cases = [
            ("no boundary", "multipart/form-data", b"--x\r\n\r\n"),
            ("no part", "multipart/form-data; boundary=XYZ", b"garbage without any boundary"),
            ("a part without its end", "multipart/form-data; boundary=XYZ",
             b"--XYZ\r\nContent-Disposition: form-data; name=\"report\"; filename=\"a.txt\"\r\n\r\nVM\r\n"),
            ("another field only", "multipart/form-data; boundary=XYZ",
             b"--XYZ\r\nContent-Disposition: form-data; name=\"other\"\r\n\r\nhello\r\n--XYZ--\r\n"),
        ]
        two, two_type = h.multipart([("report", ("a.txt", h.report_named("ONE"))),
                                     ("report", ("b.txt", h.report_named("TWO")))])
        cases.append(("two reports in one form", two_type["Content-Type"], two))
        for name, content_type, body in cases:
            answer = h.request(self.server, "POST", "/api/v1/reports", body, {"Content-Type": content_type},
                               source=self.source)
            self.assertEqual(answer.status, 400, name)

    def test_file_names_with_dot_dots_and_markup_are_data(self):
        before = sorted(os.listdir(self.work))
        evil = "../../<img src=x onerror=alert(1)>/../DeviceDump.txt"
        for name in [evil, "/etc/passwd", "..\\..\\boot.ini"]:
            body, headers = h.multipart({"report": (name, b"not a report at all\r\n")})
            answer = h.request(self.server, "POST", "/api/v1/reports", body, headers, source=self.source)
            self.assertEqual(answer.status, 400, name)
            self.assertNotIn("<img", answer.text())
        self.assertEqual(sorted(os.listdir(self.work)), before)

    def test_a_wrong_or_missing_credential_is_refused(self):
        for headers, status in [({}, 401), (h.team("nope"), 401), ({"Authorization": "Basic !!!"}, 401),
                                ({"Authorization": "Bearer"}, 401), (h.team(TEAM * 100), 401)]:
            answer = h.request(self.server, "GET", "/api/v1/coverage", headers=headers, source=self.source)
            self.assertEqual(answer.status, status, headers)

    def test_a_flood_from_one_address_is_429_and_others_are_served(self):
        statuses = []
        start = time.monotonic()
        deadline = start + 20
        for _ in range(60):
            if time.monotonic() > deadline:
                break
            answer = h.request(self.server, "POST", "/api/v1/reports", b"flood", {"Content-Type": "text/plain"},
                               source=self.source)
            statuses.append(answer.status)
            if answer.status == 429:
                self.assertTrue(answer.header("Retry-After").isdigit())
        # A burst of 10, then 5 a second: however slow the machine, no more got through.
        allowed = 10 + 5 * (time.monotonic() - start) + 1
        self.assertLessEqual(statuses.count(400), allowed, statuses)
        self.assertGreater(statuses.count(429), 0, statuses)
        self.assertEqual(set(statuses), {400, 429})
        self.assertEqual(h.request(self.server, "GET", "/health", source="127.0.0.202").status, 200)

    def test_more_connections_than_one_address_may_hold_are_closed(self):
        held = []
        try:
            for _ in range(8):
                held.append(socket.create_connection(("127.0.0.1", self.server.port), timeout=5,
                                                     source_address=(self.source, 0)))
            self.assertTrue(h.wait_until(lambda: all(h.accepted(self.server, s) for s in held)), "all eight taken")
            extra = h.raw_exchange(self.server, b"GET /health HTTP/1.1\r\nHost: x\r\n\r\n", source=self.source,
                                   seconds=5)
            self.assertEqual(extra, b"")
            self.assertEqual(h.request(self.server, "GET", "/health", source="127.0.0.203").status, 200)
        finally:
            for s in held:
                s.close()

    def test_every_api_path_with_bad_parameters_is_400(self):
        cases = [
            ("POST", "/api/v1/reports?bogus=1"),
            ("POST", "/api/v1/reports?date=yesterday"),
            ("POST", "/api/v1/reports?date=2999-01-01"),
            ("POST", "/api/v1/reports?machine="),
            ("POST", "/api/v1/reports?machine=a&machine=b"),
            ("POST", "/api/v1/reports?date=2026-01-01&date=2026-01-02"),
            ("POST", "/api/v1/reports?machine=" + "M" * 801),  # longer than a store keeps a name
            ("GET", "/api/v1/coverage?requirements=vs%3E%3D9x"),
            ("GET", "/api/v1/coverage?all-reports=maybe"),
            ("GET", "/api/v1/coverage?list-machines=1&requirements=vs>=2.0"),
            ("GET", "/api/v1/coverage?unknown"),
            ("GET", "/api/v1/machines?requirements="),
            ("GET", "/api/v1/machines?requirements=type%3DNOPE"),
            ("GET", "/api/v1/history"),
            ("GET", "/api/v1/history?machine="),
            ("GET", "/api/v1/history?machine=BEFORE&last=2"),
            ("GET", "/api/v1/history?machine=BEFORE&machine=OTHER"),
            ("GET", "/api/v1/coverage?all-reports=1&all-reports=0"),
            ("GET", "/api/v1/list?x=1"),
        ]
        for method, path in cases:
            body = h.report_named("PARAM") if method == "POST" else None
            answer = h.request(self.server, method, path, body, {**h.team(TEAM), "Content-Type": "text/plain"},
                               source="127.0.0.%d" % (100 + cases.index((method, path))))
            self.assertEqual(answer.status, 400, path)
            self.assertEqual(answer.json()["schema"], "capscout-fleet-error", path)
            self.assertTrue(answer.json()["reasons"], path)
        for method, path, status in [("DELETE", "/api/v1/list", 405), ("GET", "/api/v1/reports", 405),
                                     ("GET", "/api/v2/list", 404), ("GET", "/api/v1/../../etc/passwd", 404)]:
            answer = h.request(self.server, method, path, headers=h.team(TEAM), source=self.source)
            self.assertEqual(answer.status, status, path)


if __name__ == "__main__":
    unittest.main(verbosity=2)
