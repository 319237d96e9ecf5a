"""capscout-fleet serve's API, access and operation, on an SQLite file and on PostgreSQL:
uploads answered with the check and stored once, refusals that store nothing, the query
documents the same as the command's --json, credentials, the cross-site token of the form, the
headers every answer carries, the log, SIGTERM and TLS.

    service_api_test.py   (CAPSCOUT_FLEET and CAPSCOUT_CORPUS in the environment)"""

import base64
import contextlib
import http.client
import os
import select
import sqlite3
import re
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serve_harness as h  # noqa: E402

TEAM = "team-secret-7f3a"
UPLOADER = "upload-code-51c2"
REQUIREMENTS = "vs>=2.0 ps>=2.0\n"


class Stores:
    """A new store of each kind for every test."""

    cluster = None

    @classmethod
    def setUpClass(cls):
        cls.cluster = h.PgCluster()

    @classmethod
    def tearDownClass(cls):
        cls.cluster.close()

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="capscout-serve-")
        self.requirements = os.path.join(self.work, "requirements.txt")
        with open(self.requirements, "w") as f:
            f.write(REQUIREMENTS)
        self.team_file = os.path.join(self.work, "team-token")
        with open(self.team_file, "w") as f:
            f.write(TEAM + "\n")

    def tearDown(self):
        subprocess.run(["rm", "-rf", self.work])

    def stores(self):
        return [("sqlite", os.path.join(self.work, "fleet-%d.db" % time.monotonic_ns())),
                ("postgresql", self.cluster.new_database())]

    def serve(self, store, *args, env=None):
        return h.Server(store, "--requirements", self.requirements, "--team-token-file", self.team_file, *args,
                        env=env, cwd=self.work)


class Uploads(Stores, unittest.TestCase):
    def test_an_upload_is_checked_stored_once_and_answered_with_its_receipt(self):
        for kind, store in self.stores():
            with self.subTest(kind), self.serve(store) as server:
                old = h.report_with_adapter("OLDPC", "Old Card")
                old = old.replace(b"Vertex: 3.0", b"Vertex: 1.1").replace(b"Vertex: 2.0", b"Vertex: 1.1")
                first = h.upload(server, old, "?date=2026-12-01")
                self.assertEqual(first.status, 201, first.text())
                doc = first.json()
                self.assertEqual(doc["schema"], "capscout-report-check")
                self.assertEqual(doc["requirements"], ["vs>=2.0", "ps>=2.0"])
                self.assertFalse(doc["met"])
                self.assertEqual(doc["missed"], ["vs>=2.0"])
                self.assertEqual(doc["stored"]["result"], "stored")
                self.assertEqual(doc["stored"]["machine"], "OLDPC")
                self.assertEqual(doc["stored"]["date"], "2026-12-01T00:00:00Z")
                again = h.upload(server, old, "?date=2026-12-01")
                self.assertEqual(again.status, 200)
                self.assertEqual(again.json()["stored"]["result"], "already stored")
                self.assertEqual(again.json()["stored"]["receipt"], doc["stored"]["receipt"])
                good = h.upload(server, h.report_named("GOODPC"), "?machine=desk-7")
                self.assertEqual(good.status, 201)
                self.assertTrue(good.json()["met"])
                self.assertNotEqual(good.json()["stored"]["receipt"], doc["stored"]["receipt"])
                self.assertEqual(h.stored_reports(store), 2)
                names = [m["machine"] for m in h.fleet_json("list", store)["machines"]]
                self.assertEqual(names, ["OLDPC", "desk-7"])

    def test_a_report_saved_as_utf16_or_sent_as_a_form_is_the_same_report(self):
        for kind, store in self.stores():
            with self.subTest(kind), self.serve(store) as server:
                report = h.report_named("SAMEPC")
                self.assertEqual(h.upload(server, report, "?date=2026-11-02").status, 201)
                utf16 = b"\xff\xfe" + report.decode("latin-1").encode("utf-16-le")
                self.assertEqual(h.upload(server, utf16, "?date=2026-11-02").json()["stored"]["result"],
                                 "already stored")
                body, headers = h.multipart({"report": ("DeviceDump.txt", report)})
                form = h.request(server, "POST", "/api/v1/reports?date=2026-11-02", body, headers)
                self.assertEqual(form.json()["stored"]["result"], "already stored")
                self.assertEqual(h.stored_reports(store), 1)

    def test_a_file_that_is_no_report_or_has_a_bad_line_is_refused_with_reasons_and_nothing_is_stored(self):
        broken = h.real_report().replace(b"Pixel: 3.0", b"Pixel: x.0", 1)
        cases = [
            ("a zip", b"PK\x03\x04" + b"\x00" * 100, "ZIP"),
            ("a bad line", broken, "line "),
            ("nothing", b"", "empty"),
        ]
        for kind, store in self.stores():
            with self.subTest(kind), self.serve(store) as server:
                h.upload(server, h.report_named("KEPT"))
                for name, body, reason in cases:
                    answer = h.upload(server, body)
                    self.assertEqual(answer.status, 400, name)
                    doc = answer.json()
                    self.assertEqual(doc["schema"], "capscout-fleet-error")
                    self.assertIn(reason, " ".join(doc["reasons"]), name)
                self.assertEqual(h.stored_reports(store), 1)


def sent(server, report, query):
    """An upload sent whole on a connection of its own, its answer not read yet."""
    connection = http.client.HTTPConnection("127.0.0.1", server.port, timeout=h.REQUEST_SECONDS)
    connection.request("POST", "/api/v1/reports" + query, body=report, headers={"Content-Type": "text/plain"})
    return connection


def answer_of(connection):
    response = connection.getresponse()
    answer = h.Answer(response.status, {k.lower(): v for k, v in response.getheaders()}, response.read())
    connection.close()
    return answer


class Groups(Stores, unittest.TestCase):
    """Uploads that arrive at once are stored in one group and answered after its commit."""

    @contextlib.contextmanager
    def writes_held(self, kind, store):
        """Another writer holds the store while the block runs, so the service's commits wait;
        readers are not held."""
        if kind == "sqlite":
            holder = sqlite3.connect(store, isolation_level=None, timeout=60)
            holder.execute("BEGIN IMMEDIATE")
            try:
                yield
            finally:
                holder.execute("ROLLBACK")
                holder.close()
            return
        holder = self.cluster.session(store)
        holder.stdin.write("BEGIN; LOCK TABLE reports IN EXCLUSIVE MODE; SELECT 'held';\n")
        holder.stdin.flush()
        self.assertEqual(holder.stdout.readline().strip(), "held")
        try:
            yield
        finally:
            holder.stdin.write("ROLLBACK;\n")
            holder.stdin.close()
            holder.wait(60)
            holder.stdout.close()

    def test_uploads_waiting_for_a_commit_are_each_answered_alone_after_it_and_pages_answer_meanwhile(self):
        reports = {
            "first": h.report_named("GROUP-A"),
            "twin": h.report_named("GROUP-A"),
            "other": h.report_with_adapter("GROUP-B", "Other Card"),
            "third": h.report_named("GROUP-C"),
            "too long": h.report_named("L" * 801),
            "unreadable": b"this is no report\r\nat all\r\n",
        }
        for kind, store in self.stores():
            # One polling thread: an upload that held it while waiting would hold every page.
            with self.subTest(kind), self.serve(store, "--threads", "1") as server:
                with self.writes_held(kind, store):
                    waiting = {name: sent(server, report, "?date=2026-11-01") for name, report in reports.items()}
                    self.assertTrue(h.wait_until(lambda: all(h.accepted(server, c.sock) for c in waiting.values())),
                                    "every upload's connection taken by the one thread while the others wait")
                    # The commit waits; the service's pages do not.
                    self.assertEqual(h.request(server, "GET", "/health").status, 200)
                    self.assertEqual(h.request(server, "GET", "/fleet", headers=h.team(TEAM)).status, 200)
                    self.assertEqual(h.request(server, "GET", "/api/v1/list", headers=h.team(TEAM)).status, 200)
                    early = [c for c in waiting.values() if select.select([c.sock], [], [], 0)[0]]
                    early_answers = [answer_of(c) for c in early]
                    self.assertFalse([a for a in early_answers if a.status in (200, 201)],
                                     "a report answered stored while its commit could not be made")
                answers = {name: (answer_of(c) if c not in early else early_answers[early.index(c)])
                           for name, c in waiting.items()}
                statuses = {name: a.status for name, a in answers.items()}
                self.assertEqual(sorted([statuses["first"], statuses["twin"]]), [200, 201], statuses)
                self.assertEqual([statuses["other"], statuses["third"], statuses["too long"], statuses["unreadable"]],
                                 [201, 201, 400, 400], statuses)
                receipts = {name: answers[name].json()["stored"]["receipt"] for name in ("first", "twin", "other", "third")}
                self.assertEqual(receipts["first"], receipts["twin"])
                self.assertEqual(len({receipts["first"], receipts["other"], receipts["third"]}), 3)
                self.assertIn("the report cannot be stored", answers["too long"].text())
                self.assertIn("not a Capscout report", answers["unreadable"].text())
                listing = h.fleet_json("list", store)
                self.assertEqual(sorted(m["machine"] for m in listing["machines"]), ["GROUP-A", "GROUP-B", "GROUP-C"])

    def test_sigterm_answers_an_upload_whose_commit_outlasts_the_grace_as_may_be_stored(self):
        for kind, store in self.stores():
            with self.subTest(kind):
                server = self.serve(store, "--grace", "1")
                self.addCleanup(server.stop)
                with self.writes_held(kind, store):
                    waiting = sent(server, h.report_named("OUTLASTS"), "?date=2026-11-04")
                    self.assertTrue(h.wait_until(lambda: h.accepted(server, waiting.sock)))
                    server.terminate()
                    answer = answer_of(waiting)
                    self.assertEqual(answer.status, 504, answer.text())
                    self.assertIn("the service stopped before the store had answered", answer.json()["reasons"])
                # The commit the service waited for is made once the store is free, before it ends.
                self.assertEqual(server.wait(), 0)
                self.assertEqual(len(h.fleet_json("history", store, "OUTLASTS")["reports"]), 1)

    def test_a_commit_the_server_refuses_or_cuts_is_told_to_its_uploads(self):
        store = self.cluster.new_database()
        with self.serve(store) as server:
            # The server itself fails these commits: a check deferred to the commit refuses one
            # machine, and ends its own connection for another, so the commit's answer is lost.
            self.cluster.sql(store, """
                CREATE FUNCTION refuse_at_commit() RETURNS trigger LANGUAGE plpgsql AS $$
                BEGIN RAISE EXCEPTION 'refused at the commit by the test'; END $$;
                CREATE FUNCTION cut_at_commit() RETURNS trigger LANGUAGE plpgsql AS $$
                BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(30); RETURN NULL; END $$;
                CREATE CONSTRAINT TRIGGER refuse AFTER INSERT ON machines DEFERRABLE INITIALLY DEFERRED
                    FOR EACH ROW WHEN (NEW.name = 'REFUSED') EXECUTE FUNCTION refuse_at_commit();
                CREATE CONSTRAINT TRIGGER cut AFTER INSERT ON machines DEFERRABLE INITIALLY DEFERRED
                    FOR EACH ROW WHEN (NEW.name = 'CUT') EXECUTE FUNCTION cut_at_commit();""")
            refused = h.upload(server, h.report_named("REFUSED"), "?date=2026-11-02")
            self.assertEqual(refused.status, 503, refused.text())
            self.assertIn("nothing was stored", refused.json()["error"])
            cut = h.upload(server, h.report_named("CUT"), "?date=2026-11-02")
            self.assertEqual(cut.status, 504, cut.text())
            self.assertIn("may be stored", cut.json()["error"])
            self.assertIn("date=2026-11-02T00:00:00Z", " ".join(cut.json()["reasons"]))
            # Uploads waiting together for one commit: every one told stored is, every one told
            # not stored is not, whichever group each was in.
            with self.writes_held("postgresql", store):
                waiting = {name: sent(server, h.report_named(name), "?date=2026-11-03")
                           for name in ("BESIDE-1", "REFUSED", "BESIDE-2")}
                self.assertTrue(h.wait_until(lambda: all(h.accepted(server, c.sock) for c in waiting.values())))
            answers = {name: answer_of(c) for name, c in waiting.items()}
            self.assertEqual(answers["REFUSED"].status, 503)
            names = {m["machine"] for m in h.fleet_json("list", store)["machines"]}
            for name, answer in answers.items():
                self.assertIn(answer.status, (201, 503), answer.text())
                self.assertEqual(name in names, answer.status == 201, name)
            self.assertNotIn("REFUSED", names)
            self.cluster.sql(store, "DROP TRIGGER cut ON machines")
            again = h.upload(server, h.report_named("CUT"), "?date=2026-11-02T00:00:00Z")
            self.assertIn(again.status, (200, 201), again.text())
            self.assertEqual(len(h.fleet_json("history", store, "CUT")["reports"]), 1)


class Queries(Stores, unittest.TestCase):
    def fill(self, server):
        for i, card in enumerate(["Good Card", "Good Card", "<b>Odd</b> Card"]):
            report = h.report_with_adapter("PC%d" % i, card)
            if i == 2:
                report = report.replace(b"Pixel: 3.0", b"Pixel: 1.4")
            self.assertEqual(h.upload(server, report, "?date=2026-10-0%d" % (i + 1)).status, 201)
        self.assertEqual(h.upload(server, h.report_named("PC0"), "?date=2026-10-09").status, 201)

    def test_each_query_answers_the_document_of_the_commands_json(self):
        for kind, store in self.stores():
            with self.subTest(kind), self.serve(store) as server:
                self.fill(server)
                cases = [
                    ("/api/v1/list", ["list", store]),
                    ("/api/v1/coverage?requirements=", ["coverage", store]),
                    ("/api/v1/coverage?requirements=&list-machines=1", ["coverage", store, "--list-machines"]),
                    ("/api/v1/coverage", ["coverage", store, "vs>=2.0", "ps>=2.0"]),
                    ("/api/v1/coverage?requirements=ps%3E%3D2.0&all-reports=1",
                     ["coverage", store, "ps>=2.0", "--all-reports"]),
                    ("/api/v1/machines?requirements=ps>=2.0+type=HAL", ["machines", store, "ps>=2.0", "type=HAL"]),
                    ("/api/v1/history?machine=PC0", ["history", store, "PC0"]),
                    ("/api/v1/history?machine=PC0&last=1", ["history", store, "PC0", "--last"]),
                ]
                for path, command in cases:
                    answer = h.request(server, "GET", path, headers=h.team(TEAM))
                    self.assertEqual(answer.status, 200, path + answer.text())
                    self.assertEqual(answer.header("Content-Type"), "application/json")
                    self.assertEqual(answer.json(), h.fleet_json(*command), path)
                missing = h.request(server, "GET", "/api/v1/history?machine=NOPE", headers=h.team(TEAM))
                self.assertEqual(missing.status, 404)

    def test_every_share_on_the_team_page_links_to_the_machines_behind_it(self):
        store = os.path.join(self.work, "shares.db")
        with self.serve(store) as server:
            self.fill(server)
            page = h.request(server, "GET", "/fleet", headers=h.team(TEAM)).text()
            shares = h.request(server, "GET", "/fleet/shares", headers=h.team(TEAM)).text()
            links = re.findall(r'<td><a href="/fleet/shares#([^"]+)">([^<]*)</a></td><td class="count">(\d+)</td>', page)
            breakdowns = re.findall(r'<section class="breakdown" id="([^"]+)">', page)
            self.assertEqual(len(breakdowns), 5, page)
            self.assertEqual({anchor.rsplit("-", 1)[0] for anchor, _, _ in links}, set(breakdowns))
            rows = sum(section.split("</section>")[0].count("<tr class=")
                       for section in page.split('<section class="breakdown"')[1:])
            self.assertEqual(len(links), rows, "a share without its link")
            for anchor, label, count in links:
                row = re.search(r'<tr id="%s"><td>([^<]*)</td><td>(\d+)</td><td>[^<]*</td><td>(.*?)</td></tr>'
                                % re.escape(anchor), shares)
                self.assertIsNotNone(row, anchor)
                self.assertEqual((row.group(1), row.group(2)), (label, count), anchor)
                self.assertEqual(row.group(3).count("<a href="), int(count), anchor)
            # Counted per report, the shares are not those of the machines page: no links.
            every = h.request(server, "GET", "/fleet?all-reports=1", headers=h.team(TEAM)).text()
            self.assertNotIn('href="/fleet/shares#', every)

    def test_queries_while_uploads_arrive_read_one_moment_of_the_store(self):
        # Each upload moves a machine to a card the store did not hold before, so a query that
        # read the counts and the machines at two moments lists more or fewer than it counts.
        for kind, store in self.stores():
            with self.subTest(kind), self.serve(store, "--rate", "0") as server:
                for i in range(20):
                    report = h.report_with_adapter("MOVE%02d" % i, "First Card")
                    self.assertEqual(h.upload(server, report, "?date=2026-11-01").status, 201)
                uploading = threading.Thread(target=lambda: [
                    h.upload(server, h.report_with_adapter("MOVE%02d" % (i % 20), "Card %d" % i), "?date=2026-12-01")
                    for i in range(60)])
                uploading.start()
                rounds = 0
                while (uploading.is_alive() or rounds == 0) and rounds < 300:
                    rounds += 1
                    coverage = h.request(server, "GET", "/api/v1/coverage?requirements=&list-machines=1",
                                         headers=h.team(TEAM))
                    self.assertEqual(coverage.status, 200, coverage.text())
                    for breakdown in ["vertexShader", "pixelShader", "deviceTypes", "cells", "adapters"]:
                        for share in coverage.json()[breakdown]:
                            self.assertEqual(share["count"], len(share["machines"]), (rounds, breakdown, share))
                    machines = h.request(server, "GET", "/api/v1/machines?requirements=vs%3E%3D2.0",
                                         headers=h.team(TEAM))
                    self.assertEqual(machines.status, 200, machines.text())
                uploading.join(120)

    def test_the_team_page_links_to_the_machines_that_miss_and_that_page_lists_the_first_200(self):
        store = os.path.join(self.work, "many.db")
        with self.serve(store, "--rate", "0") as server:
            old = h.report_named("X").replace(b"Pixel: 3.0", b"Pixel: 1.4")
            for i in range(203):
                self.assertEqual(h.upload(server, h.report_named("MISS%03d" % i, old)).status, 201)
            page = h.request(server, "GET", "/fleet?requirements=ps%3E%3D2.0", headers=h.team(TEAM)).text()
            self.assertIn('<a href="/fleet/missing?requirements=ps%3E%3D2.0">The 203 machines that miss them</a>', page)
            self.assertNotIn('<td class="machine">', page)
            page = h.request(server, "GET", "/fleet/missing?requirements=ps%3E%3D2.0", headers=h.team(TEAM)).text()
            self.assertIn("shows the first 200 of 203", page)
            self.assertEqual(page.count('<td class="machine">'), 200)
            self.assertIn('<td class="machine"><span class="name">MISS199</span></td>', page)
            self.assertNotIn('<td class="machine"><span class="name">MISS200</span></td>', page)

    def test_two_services_on_one_postgresql_database_give_the_same_answers(self):
        store = self.cluster.new_database()
        with self.serve(store) as one, self.serve(store) as two:
            reports = [h.report_with_adapter("SCALE%d" % i, "Card %d" % (i % 3)) for i in range(12)]

            def send(server, part):
                for report in part:
                    self.assertEqual(h.upload(server, report, "?date=2026-09-01").status, 201)

            threads = [threading.Thread(target=send, args=(one, reports[0::2])),
                       threading.Thread(target=send, args=(two, reports[1::2]))]
            for t in threads:
                t.start()
            for t in threads:
                t.join(60)
            for path in ["/api/v1/list", "/api/v1/coverage", "/api/v1/coverage?requirements=",
                         "/api/v1/machines", "/api/v1/history?machine=SCALE3"]:
                a = h.request(one, "GET", path, headers=h.team(TEAM))
                b = h.request(two, "GET", path, headers=h.team(TEAM))
                self.assertEqual((a.status, a.body), (b.status, b.body), path)
            self.assertEqual(len(h.request(one, "GET", "/api/v1/list", headers=h.team(TEAM)).json()["machines"]), 12)


class Access(Stores, unittest.TestCase):
    def test_team_paths_want_the_team_token_and_uploads_the_upload_code_when_one_is_set(self):
        store = os.path.join(self.work, "access.db")
        with self.serve(store, env={"CAPSCOUT_FLEET_UPLOAD_TOKEN": UPLOADER}) as server:
            cases = [
                # path, method, headers, status
                ("/api/v1/list", "GET", {}, 401),
                ("/api/v1/list", "GET", h.team("wrong"), 401),
                ("/api/v1/list", "GET", h.team(TEAM + "x"), 401),
                ("/api/v1/list", "GET", h.team(UPLOADER), 403),
                ("/api/v1/list", "GET", h.team(TEAM), 200),
                ("/fleet", "GET", {}, 401),
                ("/fleet", "GET", {"Authorization": "Basic dGVhbTp0ZWFtLXNlY3JldC03ZjNh"}, 200),  # team:TEAM
                ("/api/v1/reports", "POST", {}, 401),
                ("/api/v1/reports", "POST", h.team("wrong"), 401),
                ("/api/v1/reports", "POST", h.team(UPLOADER), 201),
                ("/health", "GET", {}, 200),
                ("/", "GET", {}, 200),
            ]
            for path, method, headers, status in cases:
                body = h.report_named("ACCESS") if method == "POST" else None
                answer = h.request(server, method, path, body, headers)
                self.assertEqual(answer.status, status, (path, headers))
                if status == 401:
                    self.assertIn("Basic", answer.header("WWW-Authenticate"))
            self.assertEqual(h.stored_reports(store), 1)
        log = "\n".join(server.log())
        self.assertNotIn(TEAM, log)
        self.assertNotIn(UPLOADER, log)
        self.assertNotIn("Adapter#0", log)

    def test_without_a_team_token_the_team_pages_are_closed(self):
        store = os.path.join(self.work, "closed.db")
        with h.Server(store, cwd=self.work) as server:
            self.assertEqual(h.request(server, "GET", "/fleet", headers=h.team("anything")).status, 403)
            self.assertEqual(h.upload(server, h.report_named("OPEN")).status, 201)
            self.assertIn("team pages closed", " ".join(server.log()))

    def test_a_token_on_the_command_line_is_refused(self):
        out = subprocess.run([h.FLEET, "serve", os.path.join(self.work, "x.db"), "--team-token", TEAM],
                             capture_output=True, timeout=30)
        self.assertEqual(out.returncode, 2)
        self.assertIn(b"never given on the command line", out.stderr)

    def test_the_customer_form_needs_the_token_its_page_set(self):
        store = os.path.join(self.work, "csrf.db")
        with self.serve(store) as server:
            page = h.request(server, "GET", "/")
            cookie = page.header("Set-Cookie").split(";")[0]
            token = cookie.split("=", 1)[1]
            self.assertIn('name="csrf" value="%s"' % token, page.text())
            self.assertIn("SameSite=Strict", page.header("Set-Cookie"))
            report = ("DeviceDump.txt", h.report_named("FORMPC"))
            cases = [
                ("no cookie", {"csrf": token, "report": report}, {}, 403),
                ("another token", {"csrf": "0" * 32, "report": report}, {"Cookie": cookie}, 403),
                ("no token", {"report": report}, {"Cookie": cookie}, 403),
                ("a ticket of many lines", {"csrf": token, "report": report, "ticket": "T-1\nT-2"}, {"Cookie": cookie},
                 400),
                ("a ticket too long", {"csrf": token, "report": report, "ticket": "T" * 201}, {"Cookie": cookie}, 400),
                ("its own page's", {"csrf": token, "report": report, "ticket": "  T-1 "}, {"Cookie": cookie}, 200),
            ]
            for name, fields, headers, status in cases:
                body, type_header = h.multipart(fields)
                answer = h.request(server, "POST", "/upload", body, {**type_header, **headers})
                self.assertEqual(answer.status, status, name)
            self.assertEqual([m["machine"] for m in h.fleet_json("list", store)["machines"]], ["T-1 (FORMPC)"])

    def test_a_post_another_site_makes_is_refused_whatever_credential_the_browser_adds(self):
        # A team member's browser adds the basic authentication it keeps to a form another site
        # posts to the API, and a cookie of its own page to a form posted to /upload.
        store = os.path.join(self.work, "cross.db")
        codes = os.path.join(self.work, "upload-code")
        with open(codes, "w") as f:
            f.write(UPLOADER + "\n")
        with self.serve(store, "--upload-token-file", codes) as server:
            page = h.request(server, "GET", "/")
            cookie = page.header("Set-Cookie").split(";")[0]
            form, form_type = h.multipart({"csrf": cookie.split("=", 1)[1],
                                           "report": ("DeviceDump.txt", h.report_named("FORMPC"))})
            basic = {"Authorization": "Basic " + base64.b64encode(("team:" + TEAM).encode()).decode()}
            for site in ["cross-site", "same-site"]:
                answer = h.upload(server, h.report_named("APIPC"), headers={**basic, "Sec-Fetch-Site": site})
                self.assertEqual(answer.status, 403, site)
                answer = h.request(server, "POST", "/upload", form,
                                   {**form_type, "Cookie": cookie, "Sec-Fetch-Site": site, **basic})
                self.assertEqual(answer.status, 403, site)
            self.assertEqual(h.stored_reports(store), 0)
            own = h.upload(server, h.report_named("APIPC"), headers={**basic, "Sec-Fetch-Site": "same-origin"})
            self.assertEqual(own.status, 201, own.text())

    def test_every_answer_carries_a_policy_without_inline_script(self):
        store = os.path.join(self.work, "headers.db")
        with self.serve(store) as server:
            h.upload(server, h.report_named("HEADERS"))
            for path, headers in [("/", {}), ("/fleet", h.team(TEAM)), ("/api/v1/list", h.team(TEAM)),
                                  ("/nothing", {}), ("/api/v1/list", {})]:
                answer = h.request(server, "GET", path, headers=headers)
                directives = dict(d.strip().split(" ", 1) for d in answer.header("Content-Security-Policy").split(";"))
                self.assertEqual(directives.get("script-src"), "'self'", path)
                self.assertEqual(directives.get("default-src"), "'none'", path)
                inline = [name for name, value in directives.items() if "unsafe" in value]
                self.assertIn(inline, [[], ["style-src-attr"]], path)
                self.assertNotIn("<script>", answer.text(), path)
                self.assertEqual(answer.header("X-Content-Type-Options"), "nosniff")

    def test_names_from_reports_are_escaped_on_every_page(self):
        store = os.path.join(self.work, "escape.db")
        markup = "<script>alert(1)</script>"
        with self.serve(store) as server:
            report = h.report_with_adapter("<b>PC</b>", markup)
            self.assertEqual(h.upload(server, report).status, 201)
            for path in ["/fleet", "/fleet/missing?requirements=vs%3E%3D9.0", "/fleet/shares", "/fleet/machines",
                         "/fleet/machine?name=%3Cb%3EPC%3C%2Fb%3E"]:
                answer = h.request(server, "GET", path, headers=h.team(TEAM))
                self.assertEqual(answer.status, 200, path)
                self.assertNotIn(markup, answer.text(), path)
                self.assertNotIn("<b>PC", answer.text(), path)
                self.assertIn("&lt;", answer.text(), path)


class Operation(Stores, unittest.TestCase):
    def test_one_log_line_per_request_without_query_or_body(self):
        store = os.path.join(self.work, "log.db")
        with self.serve(store) as server:
            h.upload(server, h.report_named("LOGPC"), "?machine=secret-machine-name")
            h.request(server, "GET", "/health")
            h.request(server, "GET", "/api/v1/list", headers=h.team(TEAM))
            # A path that would read as the fields after it, and as a line of its own.
            h.request(server, "GET", "/x%20200%201%200.1ms%0A2026-12-26T00:00:00Z%20127.0.0.9%20GET%20/fleet")
        lines = [line for line in server.log() if " /" in line and "listening" not in line]
        self.assertEqual(len(lines), 4, lines)
        forged = [line for line in lines if "/x" in line]
        self.assertEqual(len(forged), 1, lines)
        self.assertEqual(forged[0].split(" ")[4], "404", forged[0])
        self.assertEqual(len(forged[0].split(" ")), 7, forged[0])
        # A line is written once its answer has gone, from the thread that served it, so the
        # upload's line may follow the next request's.
        posts = [line for line in lines if " POST " in line]
        self.assertEqual(len(posts), 1, lines)
        self.assertRegex(posts[0], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ 127\.0\.0\.1 POST /api/v1/reports 201 \d+ ")
        self.assertNotIn("secret-machine-name", "\n".join(lines))

    def test_sigterm_lets_an_upload_in_flight_finish_and_takes_no_new_one(self):
        for kind, store in self.stores():
            with self.subTest(kind):
                server = self.serve(store, "--grace", "20")
                report = h.report_named("INFLIGHT")
                head = ("POST /api/v1/reports?date=2026-08-01 HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
                        "Content-Length: %d\r\n\r\n" % len(report)).encode()
                s = h.socket.create_connection(("127.0.0.1", server.port), timeout=30)
                s.sendall(head + report[:1000])
                # In flight once the server has taken the connection (not while it waits in the
                # queue), and new ones refused once the port is closed.
                self.assertTrue(h.wait_until(lambda: h.accepted(server, s)), "the upload's connection taken")
                server.terminate()
                self.assertTrue(h.wait_until(lambda: not h.listening(server)), "the port closed")
                with self.assertRaises(OSError):
                    h.socket.create_connection(("127.0.0.1", server.port), timeout=5).close()
                s.sendall(report[1000:])
                answer = h.read_all(s, 20)
                s.close()
                self.assertEqual(h.status_of(answer), 201, answer[:200])
                self.assertEqual(server.wait(), 0)
                self.assertEqual(h.stored_reports(store), 1)
                history = h.fleet_json("history", store, "INFLIGHT")
                self.assertEqual(len(history["reports"]), 1)

    def test_sigterm_does_not_wait_the_grace_for_a_connection_kept_open_between_requests(self):
        # A browser keeps its connection open for the next request; nothing is in flight on it.
        server = self.serve(os.path.join(self.work, "idle.db"), "--grace", "60", "--idle-timeout", "60")
        self.addCleanup(server.stop)
        with h.socket.create_connection(("127.0.0.1", server.port), timeout=30) as s:
            s.sendall(b"GET /health HTTP/1.1\r\nHost: x\r\n\r\n")
            self.assertEqual(h.status_of(s.recv(4096)), 200)
            server.terminate()
            self.assertEqual(server.wait(30), 0, "stopped long before the grace of 60 s")

    def test_health_answers_while_the_store_is_there(self):
        store = os.path.join(self.work, "health.db")
        with self.serve(store) as server:
            answer = h.request(server, "GET", "/health")
            self.assertEqual((answer.status, answer.json()["status"]), (200, "ok"))

    def test_a_store_file_removed_or_replaced_while_it_runs_stores_nothing_until_it_is_back(self):
        # The connections would go on taking reports into the file they hold open, one nobody can
        # open again, and answer 201.
        store = os.path.join(self.work, "moved.db")
        aside = os.path.join(self.work, "aside.db")
        other = os.path.join(self.work, "other.db")
        subprocess.run([h.FLEET, "add", other, "--machine", "OTHER", "-"], input=h.report_named("OTHER"),
                       capture_output=True, check=True, timeout=60)
        with self.serve(store) as server:
            self.assertEqual(h.upload(server, h.report_named("FIRST")).status, 201)
            os.rename(store, aside)
            for path in ["/health", "/api/v1/list"]:
                self.assertEqual(h.request(server, "GET", path, headers=h.team(TEAM)).status, 503, path)
            self.assertEqual(h.upload(server, h.report_named("WHILEGONE")).status, 503)
            os.rename(other, store)
            self.assertEqual(h.upload(server, h.report_named("REPLACED")).status, 503)
            os.replace(aside, store)
            self.assertEqual(h.upload(server, h.report_named("BACK")).status, 201)
        self.assertEqual(sorted(m["machine"] for m in h.fleet_json("list", store)["machines"]), ["BACK", "FIRST"])

    def test_https_with_a_certificate_the_test_makes(self):
        key, cert = os.path.join(self.work, "key.pem"), os.path.join(self.work, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "2", "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"],
                       check=True, capture_output=True, timeout=60)
        store = os.path.join(self.work, "tls.db")
        with self.serve(store, "--tls-certificate", cert, "--tls-key", key) as server:
            self.assertEqual(server.scheme, "https")
            url = "https://127.0.0.1:%d/health" % server.port
            out = subprocess.run(["curl", "-sS", "--max-time", "20", "--cacert", cert, url],
                                 capture_output=True, timeout=60)
            self.assertEqual(out.returncode, 0, out.stderr)
            self.assertIn(b'"ok"', out.stdout)
            # Without the certificate, curl does not trust the service.
            untrusted = subprocess.run(["curl", "-sS", "--max-time", "20", url], capture_output=True, timeout=60)
            self.assertNotEqual(untrusted.returncode, 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
