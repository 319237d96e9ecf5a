"""200 clients upload at once to capscout-fleet serve, on an SQLite file and on PostgreSQL: 150
distinct reports and 10 reports sent 5 times each (with one date, so each is the same report).
Every accepted report is stored exactly once: 160 answered "stored" with distinct receipts, 40
"already stored" with the receipt of their first, and the store holds 160 reports of 160
machines. The clients speak from 100 loopback addresses, as customers would from their own.
And a service killed (SIGKILL) under a load of uploads keeps every report it answered "stored".

    service_load_test.py   (CAPSCOUT_FLEET and CAPSCOUT_CORPUS in the environment)"""

import collections
import os
import signal
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import serve_harness as h  # noqa: E402

CLIENTS = 200
DISTINCT = 150
REPEATED, TIMES = 10, 5


class Load(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="capscout-load-")
        self.cluster = h.PgCluster()

    def tearDown(self):
        self.cluster.close()
        subprocess.run(["rm", "-rf", self.work])

    def test_200_concurrent_uploads_store_every_accepted_report_once(self):
        uploads = [(h.report_named("LOAD%03d" % i), "?date=2026-07-01") for i in range(DISTINCT)]
        for i in range(REPEATED):
            report = h.report_with_adapter("AGAIN%02d" % i, "Card %d" % i)
            uploads += [(report, "?date=2026-07-02")] * TIMES
        self.assertEqual(len(uploads), CLIENTS)
        for kind, store in [("sqlite", os.path.join(self.work, "load.db")), ("postgresql", self.cluster.new_database())]:
            with self.subTest(kind), h.Server(store, "--threads", "8", "--max-connections", "400", cwd=self.work) as server:
                answers = [None] * CLIENTS
                start = threading.Barrier(CLIENTS, timeout=60)

                def client(i):
                    start.wait()
                    report, query = uploads[i]
                    answers[i] = h.upload(server, report, query, source="127.0.1.%d" % (1 + i % 100))

                threads = [threading.Thread(target=client, args=(i,)) for i in range(CLIENTS)]
                for t in threads:
                    t.start()
                for t in threads:
                    t.join(120)
                statuses = collections.Counter(a.status for a in answers)
                self.assertEqual(statuses, {201: DISTINCT + REPEATED, 200: CLIENTS - DISTINCT - REPEATED},
                                 [a.text()[:200] for a in answers if a.status not in (200, 201)][:3])
                receipts = collections.defaultdict(set)
                for (report, _), answer in zip(uploads, answers):
                    receipts[report].add(answer.json()["stored"]["receipt"])
                self.assertTrue(all(len(r) == 1 for r in receipts.values()), "one receipt per report")
                self.assertEqual(len(set().union(*receipts.values())), DISTINCT + REPEATED)
                listing = h.fleet_json("list", store)
                self.assertEqual(len(listing["machines"]), DISTINCT + REPEATED)
                self.assertEqual(sum(m["reports"] for m in listing["machines"]), DISTINCT + REPEATED)

    def test_a_service_killed_under_load_keeps_every_report_it_answered_stored(self):
        for kind, store in [("sqlite", os.path.join(self.work, "kill.db")), ("postgresql", self.cluster.new_database())]:
            with self.subTest(kind), h.Server(store, "--rate", "0", cwd=self.work) as server:
                stored, lock = [], threading.Lock()
                enough = threading.Event()

                def client(i):
                    for n in range(1000):
                        machine = "KILL-%02d-%03d" % (i, n)
                        try:
                            answer = h.upload(server, h.report_named(machine), "?date=2026-07-03")
                        except OSError:
                            return  # the service is gone
                        if answer.status != 201:
                            return
                        with lock:
                            stored.append(machine)
                            if len(stored) >= 100:
                                enough.set()

                threads = [threading.Thread(target=client, args=(i,)) for i in range(16)]
                for t in threads:
                    t.start()
                self.assertTrue(enough.wait(120), "uploads answered before the kill")
                server.proc.send_signal(signal.SIGKILL)
                for t in threads:
                    t.join(120)
                listing = h.fleet_json("list", store)
                names = {m["machine"] for m in listing["machines"]}
                self.assertFalse(set(stored) - names, "answered stored, not in the store")
                # Nothing half stored: the store's kept counts agree with its reports.
                self.assertEqual(sum(m["reports"] for m in listing["machines"]), len(names))
                coverage = h.fleet_json("coverage", store)
                self.assertEqual(coverage["total"], len(names), coverage)


if __name__ == "__main__":
    unittest.main(verbosity=2)
