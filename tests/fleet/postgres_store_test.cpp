// The fleet store on a PostgreSQL server (the test program's own throwaway cluster): eight
// adders at once, a connection cut in the middle of an add, bad URLs and refused logins, and
// credentials from the environment and the password file.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <libpq-fe.h>

#include "fleet/fleet_report.h"
#include "fleet/postgres_store.h"
#include "tests/fleet/fleet_fixture.h"
#include "tests/fleet/pg_cluster.h"

namespace fleet_test {

namespace {

using pg_test::Cluster;

const Card kCards[] = {
    {"First Card", "first.dll", 0x300, 0x300},
    {"Second Card", "second.dll", 0x200, 0x200, true},
    {"Third Card", "third.dll", 0x101, 0x104, false, true},
    {"Fourth Card", "fourth.dll", 0x300, 0x200, true, true},
};

class PostgresStoreTest : public FleetTest {
 protected:
  void SetUp() override {
    FleetTest::SetUp();
    store_ = Cluster::Shared().NewDatabase();
    database_ = Cluster::Shared().LastDatabase();
  }
  void TearDown() override {
    fleet::postgresAddStepHook = nullptr;
    FleetTest::TearDown();
  }
  size_t Count(const std::string& sql) {
    return std::stoul("0" + Cluster::Shared().Query(database_, sql));
  }
  // The kept counts are what a recount makes them, and every machine's current report is counted.
  void ExpectCountsAsARecount() {
    EXPECT_EQ(0u, Count("SELECT count(*) FROM profiles AS p WHERE reports <>"
                        " (SELECT count(*) FROM reports AS r WHERE r.profile_id = p.id)"));
    EXPECT_EQ(0u, Count("SELECT count(*) FROM profiles AS p WHERE machines <>"
                        " (SELECT count(*) FROM machines AS m JOIN reports AS r ON r.id = m.current_report"
                        "  WHERE r.profile_id = p.id)"));
    EXPECT_EQ(Count("SELECT count(*) FROM machines"), Count("SELECT sum(machines) FROM profiles"));
  }
  // Each table holds so many rows.
  void ExpectRows(const std::vector<std::pair<size_t, const char*>>& tables) {
    for (const auto& [rows, table] : tables) EXPECT_EQ(rows, Count(std::string("SELECT count(*) FROM ") + table)) << table;
  }
  std::string Machines() {
    return Cluster::Shared().Query(database_, "SELECT convert_from(name, 'UTF8') FROM machines ORDER BY name");
  }
  std::string store_, database_;
};

// Groups of `reports` reports and no time limit, for as long as it lives.
class Groups {
 public:
  explicit Groups(size_t reports) : saved_(fleet::addGroupLimits) {
    fleet::addGroupLimits = {reports, std::chrono::hours(1)};
  }
  ~Groups() { fleet::addGroupLimits = saved_; }
  Groups(const Groups&) = delete;
  Groups& operator=(const Groups&) = delete;

 private:
  fleet::GroupLimits saved_;
};

// A card of kCards under another maker's name: another adapter, the same candidate lines.
Card Renamed(const Card& card, bool oem) {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const Card& c : kCards) all.push_back(std::string(c.description) + " OEM");
    return all;
  }();
  Card renamed = card;
  if (oem) renamed.description = names[&card - kCards].c_str();
  return renamed;
}

TEST_F(PostgresStoreTest, EightAddersWithOverlappingReportsLoseNothingAndStoreEachOnce) {
  // 80 machines, each with an older report stored first and two new ones that share no card,
  // so that nothing but the machine itself makes their adders wait for each other. Machines of
  // odd number have their cards under other names: other adapters with the same candidate
  // sets. Each name stands at two places with two cards each: eight adapter identities, and
  // four candidate sets.
  std::vector<std::string> older, reports;
  for (int machine = 0; machine < 80; ++machine) {
    const std::string name = "PC-" + std::to_string(machine);
    const bool oem = machine % 2;
    older.push_back(Write("old" + std::to_string(machine) + "/DeviceDump.txt",
                          BuildReport(name, {Renamed(kCards[machine % 4], oem)})));
    for (int half = 0; half < 2; ++half) {
      const int first = (machine + 2 * half) % 4;
      reports.push_back(Write("r" + std::to_string(2 * machine + half) + "/DeviceDump.txt",
                              BuildReport(name, {Renamed(kCards[first], oem), Renamed(kCards[(first + 1) % 4], oem)})));
    }
  }
  std::vector<std::string> first = {"add", "--date", "2026-11-01", store_};
  first.insert(first.end(), older.begin(), older.end());
  ASSERT_EQ(0, Fleet(first).status);

  // Every adder adds every new report, starting at one of four places: adders of different
  // places store the same new sets at once, and of two adders at one place one adds each
  // machine's reports the other way round, so that both of a machine's reports are added at once.
  std::vector<std::vector<std::string>> adds;
  for (int k = 0; k < 8; ++k) {
    std::vector<std::string> args = {"add", "--date", "2026-12-01", store_};
    for (int n = 0; n < 160; ++n) {
      const int i = (n + 40 * (k / 2)) % 160;
      args.push_back(reports[k % 2 ? i ^ 1 : i]);
    }
    adds.push_back(args);
  }
  AtOnce(adds);

  // Every report once; every shared row once; the kept counts as a recount makes them.
  EXPECT_EQ(80u, Count("SELECT count(*) FROM machines"));
  EXPECT_EQ(240u, Count("SELECT count(*) FROM reports"));
  EXPECT_EQ(8u, Count("SELECT count(*) FROM adapters"));
  EXPECT_EQ(4u, Count("SELECT count(*) FROM candidate_sets"));
  EXPECT_EQ(0u, Count("SELECT count(*) - count(DISTINCT key) FROM profiles"));
  ExpectCountsAsARecount();
  EXPECT_EQ(0u, Count("SELECT count(*) FROM machines AS m JOIN reports AS r ON r.id = m.current_report"
                      " WHERE r.date < '2026-12-01'"));

  std::vector<std::string> again = {"add", "--date", "2026-12-01", store_};
  again.insert(again.end(), reports.begin(), reports.end());
  const Outcome run = Fleet(again);
  EXPECT_NE(std::string::npos, run.out.find("0 stored, 160 already in the store")) << run.out << run.err;
}

// Where an add is cut, and how.
const char* cutAt = nullptr;
bool stopTheServer = false;
int cutsLeft = 0;
int skipsLeft = 0;  // steps of that name passed before the cut

void CutTheConnection(const char* step) {
  if (std::strcmp(step, cutAt) != 0 || cutsLeft == 0) return;
  if (skipsLeft > 0) {
    --skipsLeft;
    return;
  }
  --cutsLeft;
  if (stopTheServer) {
    // Stopped at once, as a crash would, and back before the next add, as an administrator
    // would bring it back.
    Cluster::Shared().StopServer();
    Cluster::Shared().StartServer();
  } else {
    // From another connection, as an administrator ending a session would; it waits until the
    // backend has ended.
    Cluster::Shared().Query("postgres",
                            "SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity"
                            " WHERE datname = '" + Cluster::Shared().LastDatabase() + "' AND pid <> pg_backend_pid()");
  }
}

struct CutCase {
  const char* name;
  const char* step;
  bool stopServer;
  size_t group;         // reports a group
  const char* told;     // what the add says of the report cut
  const char* counted;  // and how it counts it
};

// A cut before the commit leaves the report out; a cut while the commit is on its way leaves
// the add unable to know (the server may have committed), so it says so and counts it apart.
// Each report here is the first of its group (a group of one, for the commit's cut).
TEST_F(PostgresStoreTest, AConnectionCutInTheMiddleOfAnAddLeavesThatReportOutAndTheNextAddGoesOn) {
  const CutCase cases[] = {
      {"backend terminated as the report is sent", "sending", false, 1000, ": not stored: ", "1 stored, 0 already in the store, 1 refused\n"},
      {"server stopped as the report is sent", "sending", true, 1000, ": not stored: ", "1 stored, 0 already in the store, 1 refused\n"},
      {"backend terminated before the commit", "commit", false, 1, ": may be stored: ", "1 stored, 0 already in the store, 0 refused, 1 may be stored\n"},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Groups groups(c.group);
    store_ = Cluster::Shared().NewDatabase();
    database_ = Cluster::Shared().LastDatabase();
    const std::string a = Write("a.txt", BuildReport("A", {kCards[0]}));
    // The second report brings a machine, an adapter and a candidate set of its own.
    const std::string b = Write("b.txt", BuildReport("B", {kCards[2]}));
    const std::string c3 = Write("c.txt", BuildReport("C", {kCards[1]}));
    ASSERT_EQ(0, Fleet({"add", store_, a}).status);

    cutAt = c.step;
    stopTheServer = c.stopServer;
    cutsLeft = 1;
    fleet::postgresAddStepHook = CutTheConnection;
    const Outcome run = Fleet({"add", store_, b, c3});
    fleet::postgresAddStepHook = nullptr;
    EXPECT_EQ(2, run.status);
    EXPECT_NE(std::string::npos, run.err.find(b + c.told)) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("connection to the server was lost")) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("stored          C  ")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find(c.counted)) << run.out;
    // A report that may be stored is not said to be left out as well.
    EXPECT_EQ(std::string(c.told) == ": not stored: ", run.err.find("left out") != std::string::npos) << run.err;

    // Nothing of B: its machine, adapter, set and profile went with its transaction.
    EXPECT_EQ("A\nC", Cluster::Shared().Query(database_, "SELECT convert_from(name, 'UTF8') FROM machines ORDER BY name"));
    EXPECT_EQ(2u, Count("SELECT count(*) FROM reports"));
    EXPECT_EQ(2u, Count("SELECT count(*) FROM adapters"));
    EXPECT_EQ(0u, Count("SELECT count(*) FROM adapters WHERE driver = 'third.dll'"));
    EXPECT_EQ(2u, Count("SELECT count(*) FROM profiles"));
    EXPECT_EQ(2u, Count("SELECT sum(machines) FROM profiles"));

    const Outcome again = Fleet({"add", store_, a, b, c3});
    EXPECT_EQ(0, again.status) << again.err;
    EXPECT_NE(std::string::npos, again.out.find("1 stored, 2 already in the store")) << again.out;
  }
}

// A connection cut in the middle of a group (of four, here) leaves out the report it was cut in;
// the group's reports before it are sent again on a new connection and stored with the rest. A
// cut as the group's commit goes leaves the add unable to know of any of them.
TEST_F(PostgresStoreTest, AConnectionCutInAGroupLeavesOutTheReportItWasCutInAndAtTheCommitTheWholeGroupMayBeStored) {
  const struct {
    const char* name;
    const char* step;
    int cutAtReport;  // of the steps of that name
    const char* machines;
    const char* counted;
  } cases[] = {
      {"cut as the second is sent", "sending", 2, "A\nC\nD\nFIRST", "3 stored, 0 already in the store, 1 refused\n"},
      // Each report sent alone, the loss is found by the next report: the second, answered, is
      // sent again with the group. (Sent together, every answer is in before the loss is found:
      // ARunSentTogether... below.)
      {"cut once the second's answer is read", "answered", 2, "A\nB\nD\nFIRST", "3 stored, 0 already in the store, 1 refused\n"},
      {"cut before the commit", "commit", 1, "FIRST", "0 stored, 0 already in the store, 0 refused, 4 may be stored\n"},
  };
  const Groups groups(4);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store_ = Cluster::Shared().NewDatabase();
    database_ = Cluster::Shared().LastDatabase();
    ASSERT_EQ(0, Fleet({"add", store_, Write("first.txt", BuildReport("FIRST", {kCards[0]}))}).status);
    const std::vector<std::string> reports = {
        Write("a.txt", BuildReport("A", {kCards[1]})), Write("b.txt", BuildReport("B", {kCards[2]})),
        Write("c.txt", BuildReport("C", {kCards[3]})), Write("d.txt", BuildReport("D", {kCards[0], kCards[2]}))};
    cutAt = c.step;
    stopTheServer = false;
    cutsLeft = 1;
    skipsLeft = c.cutAtReport - 1;
    fleet::postgresAddStepHook = CutTheConnection;
    fleet::addGroupLimits.run = 1;
    const Outcome run = Fleet({"add", store_, reports[0], reports[1], reports[2], reports[3]});
    fleet::postgresAddStepHook = nullptr;
    skipsLeft = 0;
    EXPECT_EQ(2, run.status);
    EXPECT_NE(std::string::npos, run.out.find(c.counted)) << run.out << run.err;
    EXPECT_NE(std::string::npos, run.err.find("connection to the server was lost")) << run.err;
    EXPECT_EQ(c.machines, Machines());
    ExpectCountsAsARecount();
    // The rows of what was left out went with it: every adapter, set and profile is some
    // stored report's.
    EXPECT_EQ(0u, Count("SELECT count(*) FROM profiles WHERE reports = 0"));
    EXPECT_EQ(0u, Count("SELECT count(*) FROM adapters WHERE id NOT IN (SELECT adapter_id FROM profile_adapters)"));
    EXPECT_EQ(0u, Count("SELECT count(*) FROM candidate_sets WHERE id NOT IN (SELECT set_id FROM profile_sets)"));

    const Outcome again = Fleet({"add", store_, reports[0], reports[1], reports[2], reports[3]});
    EXPECT_EQ(0, again.status) << again.err;
    EXPECT_EQ("A\nB\nC\nD\nFIRST", Machines());
    ExpectCountsAsARecount();
  }
}

// Where a report of a group fails and how; the test's trigger refuses machine B's report on the
// server, inside its add.
const char kRefuseB[] =
    "CREATE FUNCTION refuse_b() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
    " IF (SELECT name FROM machines WHERE id = NEW.machine_id) = 'B' THEN RAISE EXCEPTION 'the test refuses B'; END IF;"
    " RETURN NEW; END $$;"
    " CREATE TRIGGER refuse_b BEFORE INSERT ON reports FOR EACH ROW EXECUTE FUNCTION refuse_b()";

// The server undoes the group's transaction the first time machine C's report is inserted, as a
// deadlock's victim would be; `undone` counts the inserts of C tried, `tried` those of every report.
const char kUndoC[] =
    "CREATE SEQUENCE undone; CREATE SEQUENCE tried;"
    " CREATE FUNCTION undo_c() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
    " PERFORM nextval('tried');"
    " IF (SELECT name FROM machines WHERE id = NEW.machine_id) = 'C' THEN"
    " IF nextval('undone') = 1 THEN"
    " RAISE EXCEPTION USING ERRCODE = '40P01', MESSAGE = 'the test undoes the group'; END IF; END IF;"
    " RETURN NEW; END $$;"
    " CREATE TRIGGER undo_c BEFORE INSERT ON reports FOR EACH ROW EXECUTE FUNCTION undo_c()";

// The server cancels machine B's report, as a statement timeout or pg_cancel_backend does: a
// cancel is no error the add's own savepoint takes, so it ends the group's transaction.
const char kCancelB[] =
    "CREATE FUNCTION cancel_b() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
    " IF (SELECT name FROM machines WHERE id = NEW.machine_id) = 'B' THEN"
    " RAISE EXCEPTION USING ERRCODE = 'query_canceled', MESSAGE = 'the test cancels B'; END IF;"
    " RETURN NEW; END $$;"
    " CREATE TRIGGER cancel_b BEFORE INSERT ON reports FOR EACH ROW EXECUTE FUNCTION cancel_b()";

int failuresLeft = 0;
void FailTheSecondAnswer(const char* step) {
  if (std::strcmp(step, "answered") == 0 && failuresLeft-- == 1) throw fleet::StoreError("the adder failed here");
}

// A report that fails in the middle of its group rolls back alone: the reports before and after
// it in the group are stored, and nothing of it (its machine, its new adapter, candidate set and
// profile) is. Refused by the server, it rolls back to its savepoint; failing here once the server
// had added it, or cancelled on the server, the group's transaction is rolled back and the
// reports before it sent again.
TEST_F(PostgresStoreTest, AReportThatFailsInItsGroupRollsBackAloneAndTheRestOfTheGroupIsStored) {
  const struct {
    const char* name;
    const char* sql;  // the server's part, run on the database first; null for none
    const char* told;
    const char* why;  // said of B beside that, "" for nothing more
  } cases[] = {
      {"refused by the server", kRefuseB, "b.txt: not stored: ", "the test refuses B"},
      {"failing once the server has added it", nullptr, "b.txt: not stored: the adder failed here", ""},
      {"cancelled on the server", kCancelB, "b.txt: not stored: ", "the test cancels B"},
  };
  const Groups groups(10);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store_ = Cluster::Shared().NewDatabase();
    database_ = Cluster::Shared().LastDatabase();
    ASSERT_EQ(0, Fleet({"add", store_, Write("first.txt", BuildReport("FIRST", {kCards[0]}))}).status);
    if (c.sql != nullptr) Cluster::Shared().Query(database_, c.sql);
    failuresLeft = c.sql != nullptr ? 0 : 2;
    fleet::postgresAddStepHook = FailTheSecondAnswer;
    const Outcome run = Fleet({"add", store_, Write("a.txt", BuildReport("A", {kCards[0]})),
                               Write("b.txt", BuildReport("B", {kCards[2]})), Write("c.txt", BuildReport("C", {kCards[1]})),
                               Write("d.txt", BuildReport("D", {kCards[0]}))});
    fleet::postgresAddStepHook = nullptr;
    EXPECT_EQ(2, run.status);
    EXPECT_NE(std::string::npos, run.err.find(c.told)) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(c.why)) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("3 stored, 0 already in the store, 1 refused")) << run.out << run.err;
    EXPECT_EQ("A\nC\nD\nFIRST", Machines());
    EXPECT_EQ(0u, Count("SELECT count(*) FROM adapters WHERE driver = 'third.dll'"));
    ExpectRows({{4, "reports"}, {2, "adapters"}, {2, "candidate_sets"}, {2, "profiles"}});
    ExpectCountsAsARecount();
  }
}

// One report at a time, as the service adds its uploads: a report the server cancels ends the
// group's transaction, and the reports after it are still added, the ones before it sent again.
TEST_F(PostgresStoreTest, AReportCancelledOnTheServerLeavesTheReportsAddedOneByOneAroundItStored) {
  ASSERT_EQ(0, Fleet({"add", store_, Write("first.txt", BuildReport("FIRST", {kCards[0]}))}).status);
  Cluster::Shared().Query(database_, kCancelB);
  const std::unique_ptr<fleet::FleetStore> store = fleet::OpenStore(store_, true);
  std::vector<fleet::NewReport> reports;
  for (const char* name : {"A", "B", "C"}) {
    fleet::NewReport report = fleet::ReadReportBytes(BuildReport(name, {kCards[0]}), Path(std::string(name) + ".txt")).report;
    report.machine = name;
    report.date = "2026-12-01T00:00:00Z";
    reports.push_back(std::move(report));
  }
  store->BeginGroup();
  EXPECT_NO_THROW(store->AddToGroup(reports[0]));
  EXPECT_THROW(store->AddToGroup(reports[1]), fleet::StoreError);
  EXPECT_NO_THROW(store->AddToGroup(reports[2]));
  EXPECT_NO_THROW(store->CommitGroup());
  EXPECT_EQ("A\nC\nFIRST", Machines());
  ExpectCountsAsARecount();
}

// The server undoes a group's transaction (a deadlock's victim, as the test's trigger says once,
// for the third report): the group is sent again, each report stored once.
TEST_F(PostgresStoreTest, AGroupTheServerUndoesIsSentAgainAndEachReportStoredOnce) {
  const Groups groups(10);
  ASSERT_EQ(0, Fleet({"add", store_, Write("first.txt", BuildReport("FIRST", {kCards[0]}))}).status);
  Cluster::Shared().Query(database_, kUndoC);
  const Outcome run = Fleet({"add", store_, Write("a.txt", BuildReport("A", {kCards[1]})),
                             Write("b.txt", BuildReport("B", {kCards[2]})), Write("c.txt", BuildReport("C", {kCards[3]})),
                             Write("d.txt", BuildReport("D", {kCards[1]}))});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("4 stored, 0 already in the store, 0 refused")) << run.out << run.err;
  EXPECT_EQ("A\nB\nC\nD\nFIRST", Machines());
  ExpectRows({{5, "reports"}, {4, "candidate_sets"}, {4, "profiles"}});
  ExpectCountsAsARecount();
  EXPECT_EQ(2u, Count("SELECT last_value FROM undone"));
}

// A run of reports sent together, behind the group's first report, sent alone: each is told as
// it would be alone (a report the server refuses rolls back alone), a report finds the rows an
// earlier one of the run made though it is told none of their ids, and trouble of the group's
// (the connection cut, the server undoing the transaction) sends the rest again as alone.
TEST_F(PostgresStoreTest, ARunSentTogetherIsToldReportByReportAndTroubleInItIsRecoveredAsAlone) {
  const struct {
    const char* name;
    const char* sql;   // run on the database first, "" for nothing
    const char* step;  // where the connection is cut, "" for nowhere
    int skips;         // steps of that name passed before the cut
    // What became of FIRST, A, B, C and D, in order: + added, x failed, | where the run stopped
    // short and the rest was handed again.
    const char* told;
    const char* machines;  // after the commit; "" when the commit cannot tell
  } cases[] = {
      {"nothing wrong", "", "", 0, "+++++", "A\nB\nC\nD\nFIRST"},
      {"B refused by the server", kRefuseB, "", 0, "++x++", "A\nC\nD\nFIRST"},
      {"cut as the run is sent", "", "sending", 1, "+x|+++", "B\nC\nD\nFIRST"},
      {"cut once B's answer is read", "", "answered", 2, "+++++", ""},
      {"C undone by the server", kUndoC, "", 0, "+++++", "A\nB\nC\nD\nFIRST"},
  };
  // C has B's new hardware and D has A's and B's: rows the run made before them.
  const std::pair<const char*, std::vector<Card>> machines[] = {
      {"FIRST", {kCards[0]}}, {"A", {kCards[1]}}, {"B", {kCards[2]}}, {"C", {kCards[2]}}, {"D", {kCards[1], kCards[2]}}};
  std::vector<fleet::NewReport> reports;
  for (const auto& [name, cards] : machines) {
    fleet::NewReport report = fleet::ReadReportBytes(BuildReport(name, cards), Path(std::string(name) + ".txt")).report;
    report.machine = name;
    report.date = "2026-12-01T00:00:00Z";
    reports.push_back(std::move(report));
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store_ = Cluster::Shared().NewDatabase();
    database_ = Cluster::Shared().LastDatabase();
    const std::unique_ptr<fleet::FleetStore> store = fleet::OpenStore(store_, true);
    if (*c.sql != '\0') Cluster::Shared().Query(database_, c.sql);
    cutAt = c.step;
    stopTheServer = false;
    cutsLeft = *c.step != '\0' ? 1 : 0;
    skipsLeft = c.skips;
    fleet::postgresAddStepHook = CutTheConnection;
    store->BeginGroup();
    std::string told;
    // FIRST alone, then the others as one run, what is left of it handed again.
    for (size_t start = 0; start < reports.size();) {
      std::vector<const fleet::NewReport*> run;
      for (size_t i = start; i < (start == 0 ? 1 : reports.size()); ++i) run.push_back(&reports[i]);
      const std::vector<fleet::GroupAdd> added = store->AddRunToGroup(run);
      ASSERT_FALSE(added.empty());
      for (const fleet::GroupAdd& add : added) told += add.error ? "x" : "+";
      if (added.size() < run.size()) told += "|";
      start += added.size();
    }
    EXPECT_EQ(c.told, told);
    if (*c.machines != '\0') {
      store->CommitGroup();
      fleet::postgresAddStepHook = nullptr;
      EXPECT_EQ(c.machines, Machines());
      ExpectCountsAsARecount();
      // Each row once: the three cards' adapters and D's second (another display), their three
      // sets; the profiles of FIRST, A, B (and C) and D.
      if (std::string(c.machines) == "A\nB\nC\nD\nFIRST") {
        ExpectRows({{5, "reports"}, {4, "adapters"}, {3, "candidate_sets"}, {4, "profiles"}});
      }
    } else {
      EXPECT_THROW(store->CommitGroup(), fleet::OutcomeUnknown);
      fleet::postgresAddStepHook = nullptr;
      EXPECT_EQ("", Machines());
    }
    if (c.sql == kUndoC) {
      EXPECT_EQ(2u, Count("SELECT last_value FROM undone"));
      // The server skips what the run holds after C (D), for the group sends it all again:
      // FIRST, A, B and C, then the five.
      EXPECT_EQ(9u, Count("SELECT last_value FROM tried"));
    }
  }
}

// The child stops at the fourth report's add, and tells the parent through a pipe.
int stoppedSignal = -1;
int sentBeforeStop = 0;
void StopAtTheFourthReport(const char* step) {
  if (std::strcmp(step, "sending") != 0 || ++sentBeforeStop != 4) return;
  if (write(stoppedSignal, "s", 1) != 1) _exit(5);
  for (;;) pause();
}

// Reports are committed in groups (two here) and said stored after their group's commit: an
// adder killed in the middle of the fourth report leaves the two said stored, whole, and nothing
// of the third (whole in the open group, never said stored) or of the fourth.
TEST_F(PostgresStoreTest, AnAdderKilledInTheMiddleOfAGroupLeavesOnlyTheReportsSaidStored) {
  const std::vector<std::string> reports = {
      Write("a.txt", BuildReport("A", {kCards[0]})), Write("b.txt", BuildReport("B", {kCards[1]})),
      Write("c.txt", BuildReport("C", {kCards[3]})), Write("d.txt", BuildReport("D", {kCards[2]}))};
  const std::string told = KilledWhenStopped({"add", store_, reports[0], reports[1], reports[2], reports[3]}, [](int stopped) {
    stoppedSignal = stopped;
    fleet::postgresAddStepHook = StopAtTheFourthReport;
    fleet::addGroupLimits = {2, std::chrono::hours(1)};
  });

  EXPECT_NE(std::string::npos, told.find("stored          A  ")) << told;
  EXPECT_NE(std::string::npos, told.find("stored          B  ")) << told;
  EXPECT_EQ(std::string::npos, told.find("  C  ")) << told;
  EXPECT_EQ("A\nB", Machines());
  ExpectRows({{2, "reports"}, {2, "adapters"}, {2, "candidate_sets"}, {2, "profiles"}});
  ExpectCountsAsARecount();

  const Outcome again = Fleet({"add", store_, reports[0], reports[1], reports[2], reports[3]});
  EXPECT_EQ(0, again.status) << again.err;
  EXPECT_NE(std::string::npos, again.out.find("2 stored, 2 already in the store")) << again.out;
}

// Each adder holds its first report's new rows a while before it goes on, so that the others
// come to the same rows meanwhile.
void DwellAfterTheFirstAnswer(const char* step) {
  static bool dwelt = false;
  if (std::strcmp(step, "answered") != 0 || dwelt) return;
  dwelt = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

// Eight adders at once, each with machines of its own and the same cards, none of them in the
// store yet: every adapter, candidate set and profile is stored once, found by the others.
TEST_F(PostgresStoreTest, AddersRacingOnTheSameNewHardwareStoreEachRowOnce) {
  std::vector<std::vector<std::string>> adds;
  for (int k = 0; k < 8; ++k) {
    std::vector<std::string> args = {"add", store_};
    for (int i = 0; i < 12; ++i) {
      const std::string name = "PC-" + std::to_string(k) + "-" + std::to_string(i);
      // Odd adders' cards are of other names: other adapters with the same candidate sets, so
      // that the two adders of a pair, starting at the same card, store its set at once and
      // nothing else makes one wait for the other.
      const Card card = Renamed(kCards[(i + k / 2) % 4], k % 2);
      const std::vector<Card> cards =
          i % 3 == 2 ? std::vector<Card>{card, Renamed(kCards[(i + k / 2 + 1) % 4], k % 2)} : std::vector<Card>{card};
      args.push_back(Write(name + ".txt", BuildReport(name, cards)));
    }
    adds.push_back(args);
  }
  // The store is made first, so that the adders race on its rows and not on its making.
  ASSERT_EQ(0, Fleet({"add", store_, Write("first.txt", BuildReport("FIRST", {Renamed(kCards[0], true)}))}).status);
  fleet::postgresAddStepHook = DwellAfterTheFirstAnswer;
  AtOnce(adds);
  fleet::postgresAddStepHook = nullptr;

  // Adapters: each card under each name as the first adapter and as the second (FIRST's among
  // them); profiles: each card alone and the four pairs of neighbours, under each name.
  ExpectRows({{97, "reports"}, {16, "adapters"}, {4, "candidate_sets"}, {16, "profiles"}});
  EXPECT_EQ(0u, Count("SELECT count(*) - count(DISTINCT lines) FROM candidate_sets"));
  ExpectCountsAsARecount();
}

TEST_F(PostgresStoreTest, BadUrlsAndRefusedLoginsSayWhyAndNeverShowThePassword) {
  Cluster& cluster = Cluster::Shared();
  const std::string folder = cluster.folder();
  const std::string owned = cluster.NewDatabase(Cluster::kPasswordRole);
  (void)owned;
  const std::string theirs = cluster.LastDatabase();
  const struct {
    std::string url;
    const char* says;
  } cases[] = {
      {cluster.Url(theirs, Cluster::kPasswordRole, "wrong-s3cret"),
       "password authentication failed for user \"tester\""},
      {"postgresql:///" + theirs + "?host=" + folder + "&user=tester&password=wrong-s3cret",
       "password authentication failed"},
      {cluster.Url("no_such_database"), "database \"no_such_database\" does not exist"},
      {"postgresql://tester:wrong-s3cret@/fleet?host=/nonexistent-folder", "cannot connect"},
      {"postgresql://tester:wrong-s3cret@localhost:notaport/fleet", "invalid integer value \"notaport\""},
      {"postgresql://tester:wrong-s3cret@/fleet?host=" + folder + "&sslmode=sometimes", "sslmode"},
      {"postgresql://%zz:wrong-s3cret@/fleet", "not a connection URL that libpq reads"},
      // libpq quotes a whole part it cannot decode: here the password itself.
      {"postgresql://tester:wrong-s3cret%zz@/fleet", "invalid percent-encoded token"},
      {"postgresql:///fleet?password=wrong-s3cret%zz", "invalid percent-encoded token"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const std::vector<std::string> commands[] = {{"add", c.url, Write("r.txt", BuildReport("R", {kCards[0]}))},
                                                 {"list", c.url}};
    for (const std::vector<std::string>& command : commands) {
      const Outcome run = Fleet(command);
      EXPECT_EQ(2, run.status);
      EXPECT_NE(std::string::npos, run.err.find(c.says)) << run.err;
      EXPECT_EQ(std::string::npos, run.err.find("s3cret")) << run.err;
      EXPECT_EQ(std::string::npos, run.out.find("s3cret")) << run.out;
    }
  }
  // The right password lets the role in, and nothing the tool writes shows it.
  const std::string right = cluster.Url(theirs, Cluster::kPasswordRole, Cluster::kPassword);
  EXPECT_EQ(0, Fleet({"add", right, Write("r.txt", BuildReport("R", {kCards[0]}))}).status);
  const std::vector<std::string> commands[] = {
      {"list", right}, {"coverage", right, "vs>=2.0"}, {"machines", "--json", right, "vs>=2.0"},
      {"html", right, "vs>=2.0", "-o", Path("page.html")}, {"history", right, "R"},
      {"history", right, "NOBODY"}};
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0]);
    const Outcome run = Fleet(command);
    if (command[0] != "html") {
      EXPECT_NE("", run.out + run.err);
    }
    EXPECT_EQ(std::string::npos, (run.out + run.err).find(Cluster::kPassword)) << run.out << run.err;
  }
  std::ifstream page(Path("page.html"));
  const std::string html((std::istreambuf_iterator<char>(page)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, html.find("postgresql://tester:***@/")) << html.substr(0, 2000);
  EXPECT_EQ(std::string::npos, html.find(Cluster::kPassword));
}

TEST_F(PostgresStoreTest, CredentialsComeFromTheEnvironmentOrThePasswordFile) {
  Cluster& cluster = Cluster::Shared();
  cluster.NewDatabase(Cluster::kPasswordRole);
  const std::string url = cluster.Url(cluster.LastDatabase(), Cluster::kPasswordRole);
  const std::string report = Write("r.txt", BuildReport("R", {kCards[0]}));
  ::setenv("PGPASSFILE", Path("none").c_str(), 1);
  EXPECT_EQ(2, Fleet({"add", url, report}).status);

  ::setenv("PGPASSWORD", Cluster::kPassword, 1);
  EXPECT_EQ(0, Fleet({"add", url, report}).status);
  ::unsetenv("PGPASSWORD");

  const std::string passfile = Write("pgpass", "*:*:*:" + std::string(Cluster::kPasswordRole) + ":" + Cluster::kPassword + "\n");
  ASSERT_EQ(0, chmod(passfile.c_str(), 0600));
  ::setenv("PGPASSFILE", passfile.c_str(), 1);
  const Outcome run = Fleet({"list", url});
  ::unsetenv("PGPASSFILE");
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("R")) << run.out;
}

TEST_F(PostgresStoreTest, ADatabaseOfSomethingElseOrOfANewerSchemaIsLeftAsItIs) {
  Cluster& cluster = Cluster::Shared();
  const std::string report = Write("r.txt", BuildReport("R", {kCards[0]}));
  Outcome run = Fleet({"list", store_});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos, run.err.find("an empty database, not a store yet")) << run.err;

  cluster.Query(database_, "CREATE TABLE invoices (id integer)");
  run = Fleet({"add", store_, report});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos, run.err.find("a database, but not a capscout-fleet store")) << run.err;
  EXPECT_EQ("invoices", cluster.Query(database_, "SELECT tablename FROM pg_tables WHERE schemaname = 'public'"));

  store_ = cluster.NewDatabase();
  database_ = cluster.LastDatabase();
  ASSERT_EQ(0, Fleet({"add", store_, report}).status);
  cluster.Query(database_, "UPDATE fleet_meta SET value = '99' WHERE key = 'schema'");
  run = Fleet({"add", store_, Write("s.txt", BuildReport("S", {kCards[1]}))});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos, run.err.find("written by a newer capscout-fleet (store schema 99")) << run.err;
  EXPECT_EQ(1u, Count("SELECT count(*) FROM reports"));
}

std::string WithoutStore(std::string text, const std::string& store) {
  for (size_t at = text.find(store); at != std::string::npos; at = text.find(store, at)) text.replace(at, store.size(), "STORE");
  return text;
}

TEST_F(PostgresStoreTest, EveryQueryAnswersOnTheServerAsOnTheFile) {
  // Machines with one to three reports, added out of date order; a machine that reports the
  // same hardware again; another card name, a second card.
  const std::string file = Path("fleet.db");
  const struct {
    const char* machine;
    const char* date;
    std::vector<Card> cards;
  } reports[] = {
      {"A", "2026-12-01", {kCards[0], kCards[1]}}, {"A", "2026-11-01", {kCards[0]}},
      {"B", "2026-11-15", {kCards[2]}},           {"B", "2026-12-15", {kCards[2]}},
      {"C", "2026-12-01", {kCards[1]}},
      {"C", "2026-10-01", {kCards[3]}},           {"C", "2026-11-01", {Renamed(kCards[3], true)}},
  };
  // Each report is added twice, as people add a folder again: the second add stores nothing and
  // takes no id on either store.
  std::vector<std::string> paths;
  for (const auto& report : reports) {
    paths.push_back(Write(std::string(report.machine) + report.date + ".txt", BuildReport("PC", report.cards)));
    for (const std::string& store : {file, store_, file, store_}) {
      ASSERT_EQ(0, Fleet({"add", "--machine", report.machine, "--date", report.date, store, paths.back()}).status);
    }
  }
  // The same reports added the other way round: the answers that name no stored report's id are
  // the same, rows of equal counts by name rather than in the order they were added.
  const std::string reversed = Path("reversed.db");
  for (size_t i = std::size(reports); i-- > 0;) {
    ASSERT_EQ(0, Fleet({"add", "--machine", reports[i].machine, "--date", reports[i].date, reversed, paths[i]}).status);
  }
  for (const std::vector<std::string>& query : std::vector<std::vector<std::string>>{
           {"coverage"}, {"coverage", "--json", "--all-reports"}, {"coverage", "--list-machines"},
           {"coverage", "vs>=2.0"}, {"coverage", "--json", "--all-reports", "ps>=1.4"}, {"machines", "vs>=2.0"}}) {
    std::string shown;
    for (const std::string& word : query) shown += " " + word;
    SCOPED_TRACE("added the other way round:" + shown);
    std::vector<std::string> onFile = query, onReversed = query;
    onFile.insert(onFile.begin() + 1, file);
    onReversed.insert(onReversed.begin() + 1, reversed);
    EXPECT_EQ(Fleet(onFile).out, Fleet(onReversed).out);
  }
  const std::vector<std::vector<std::string>> queries = {
      {"list"},
      {"list", "--json"},
      {"coverage"},
      {"coverage", "--json", "--all-reports"},
      {"coverage", "--json", "vs>=2.0", "type=HAL", "backbuffer=A8R8G8B8"},
      {"machines", "vs>=2.0", "ps>=2.0"},
      {"machines", "--json", "vp=pure"},
      {"history", "C"},
      {"history", "--json", "A"},
  };
  for (const std::vector<std::string>& query : queries) {
    SCOPED_TRACE(query[0] + (query.size() > 1 ? " " + query[1] : ""));
    std::vector<std::string> onFile = query, onServer = query;
    onFile.insert(onFile.begin() + 1, file);
    onServer.insert(onServer.begin() + 1, store_);
    const Outcome a = Fleet(onFile), b = Fleet(onServer);
    EXPECT_EQ(a.status, b.status);
    EXPECT_NE("", a.out);
    EXPECT_EQ(WithoutStore(a.out, file), WithoutStore(b.out, store_));
    EXPECT_EQ(WithoutStore(a.err, file), WithoutStore(b.err, store_));
  }
}

TEST(PostgresLocation, APasswordIsNeverShown) {
  const std::pair<const char*, const char*> cases[] = {
      {"postgresql://fleet:s3cret@db.example:5432/fleet", "postgresql://fleet:***@db.example:5432/fleet"},
      {"postgres://fleet@db/fleet?password=s3cret&sslmode=require", "postgres://fleet@db/fleet?password=***&sslmode=require"},
      {"postgresql:///fleet?host=/run/postgresql", "postgresql:///fleet?host=/run/postgresql"},
      {"postgresql://a:b@c@d/e", "postgresql://a:***@d/e"},
      // libpq decodes a keyword: each spelling of the option is the option.
      {"postgresql:///fleet?pass%77ord=s3cret", "postgresql:///fleet?pass%77ord=***"},
      {"postgresql:///fleet?%70%61ssword=s3cret&user=u", "postgresql:///fleet?%70%61ssword=***&user=u"},
      {"postgresql:///fleet?sslpassword=s3cret", "postgresql:///fleet?sslpassword=***"},
      {"postgresql:///fleet?PASSWORD=s3cret", "postgresql:///fleet?PASSWORD=***"},
      // A parameter whose keyword does not decode is refused by libpq, quoted: hidden whole.
      {"postgresql:///fleet?pass%7word=s3cret&user=u", "postgresql:///fleet?***&user=u"},
      // The user information ends at an '@' before the first '/', whatever stands before it.
      {"postgresql://u:s3c?ret@host/db", "postgresql://u:***@host/db"},
      {"Postgresql://u:s3cret@host/db", "Postgresql://u:***@host/db"},
      {"POSTGRES://u:s3cret@host/db", "POSTGRES://u:***@host/db"},
      {"postgresql://u:e@host/connection", "postgresql://u:***@host/connection"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.second, fleet::RedactedLocation(c.first)) << c.first;
  EXPECT_TRUE(fleet::IsPostgresLocation("postgres://x"));
  EXPECT_TRUE(fleet::IsPostgresLocation("PostgreSQL://x"));
  EXPECT_FALSE(fleet::IsPostgresLocation("fleet.db"));
  EXPECT_FALSE(fleet::IsPostgresLocation("postgresql:/x"));
  EXPECT_EQ("postgresql://U@H/D", fleet::LibpqLocation("PostgreSQL://U@H/D"));
}

// Every option libpq hides from a person (its display character '*') is hidden from the URL too,
// however its keyword is written.
TEST(PostgresLocation, EveryOptionLibpqHidesIsHidden) {
  PQconninfoOption* defaults = PQconndefaults();
  ASSERT_NE(nullptr, defaults);
  size_t secret = 0;
  for (PQconninfoOption* option = defaults; option->keyword != nullptr; ++option) {
    if (std::strchr(option->dispchar, '*') == nullptr) continue;
    ++secret;
    std::string encoded;
    for (const char c : std::string(option->keyword)) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02x", static_cast<unsigned char>(c));
      encoded += hex;
    }
    for (const std::string& keyword : {std::string(option->keyword), encoded}) {
      const std::string url = "postgresql:///db?" + keyword + "=hidden-value&user=u";
      EXPECT_EQ("postgresql:///db?" + keyword + "=***&user=u", fleet::RedactedLocation(url)) << url;
    }
  }
  PQconninfoFree(defaults);
  EXPECT_LE(2u, secret);
}

TEST(PostgresLocation, AConnectionStringOrASchemeWithoutItsSlashesIsRefusedNotTakenForAFile) {
  const char* const refused[] = {"host=/tmp dbname=fleet password=s3cret", " dbname = fleet", "user=u",
                                 "postgresql:fleet?password=s3cret", "Postgres:/fleet"};
  for (const char* location : refused) {
    SCOPED_TRACE(location);
    EXPECT_TRUE(fleet::LooksLikeAConnectionString(location));
  }
  for (const char* location : {"fleet.db", "./host=x", "2=3.db", "a b=c", "postgresql-fleet.db", "=x"}) {
    EXPECT_FALSE(fleet::LooksLikeAConnectionString(location)) << location;
  }
}

TEST_F(PostgresStoreTest, EverySpellingOfAPasswordIsHiddenFromEveryCommandAndThePage) {
  Cluster& cluster = Cluster::Shared();
  cluster.NewDatabase(Cluster::kPasswordRole);
  const std::string db = cluster.LastDatabase(), host = "host=" + cluster.folder();
  const std::string report = Write("r.txt", BuildReport("R", {kCards[0]}));
  const std::string right = Cluster::kPassword;  // "right-secret"
  const std::vector<std::string> secrets = {right, "right%2Dsecret", "ssl-s3cret", "ssl%2Ds3cret"};
  const struct {
    std::string url;
    const char* shown;  // how the page shows it, after the database's name
  } spellings[] = {
      {"postgresql://tester:" + right + "@/" + db + "?" + host, "postgresql://tester:***@/"},
      {"postgresql://tester:right%2Dsecret@/" + db + "?" + host, "postgresql://tester:***@/"},
      {"postgresql:///" + db + "?" + host + "&user=tester&password=" + right, "&password=***"},
      {"postgresql:///" + db + "?" + host + "&user=tester&pass%77ord=" + right, "&pass%77ord=***"},
      {"postgresql://tester:" + right + "@/" + db + "?" + host + "&sslpassword=ssl-s3cret", "&sslpassword=***"},
      {"postgresql://tester:" + right + "@/" + db + "?" + host + "&sslpassword=ssl%2Ds3cret", "&sslpassword=***"},
      {"Postgresql://tester:" + right + "@/" + db + "?" + host, "Postgresql://tester:***@/"},
      {"POSTGRES:///" + db + "?" + host + "&user=tester&%70assword=" + right, "&%70assword=***"},
  };
  for (const auto& spelling : spellings) {
    SCOPED_TRACE(spelling.shown);
    const std::string page = Path("page.html");
    const std::vector<std::string> commands[] = {
        {"add", spelling.url, report},
        {"list", spelling.url},
        {"list", "--json", spelling.url},
        {"coverage", "--list-machines", spelling.url},
        {"coverage", spelling.url, "vs>=2.0"},
        {"machines", "--json", spelling.url, "vs>=3.0"},
        {"history", spelling.url, "R"},
        {"history", spelling.url, "NOBODY"},
        {"check", spelling.url, "R", "vs>=2.0"},
        {"html", spelling.url, "vs>=2.0", "-o", page},
    };
    for (const std::vector<std::string>& command : commands) {
      SCOPED_TRACE(command[0] + " " + command[1]);
      const Outcome run = Fleet(command);
      const bool nobody = command.size() > 2 && command[2] == "NOBODY";
      EXPECT_EQ(nobody ? 2 : 0, run.status) << run.err;
      for (const std::string& secret : secrets) {
        EXPECT_EQ(std::string::npos, (run.out + run.err).find(secret)) << run.out << run.err;
      }
    }
    std::ifstream file(page);
    const std::string html((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string shown = spelling.shown;  // as the page writes it
    if (shown[0] == '&') shown.replace(0, 1, "&amp;");
    EXPECT_NE(std::string::npos, html.find(shown)) << html.substr(0, 2000);
    for (const std::string& secret : secrets) EXPECT_EQ(std::string::npos, html.find(secret));
  }

  // A wrong password of one letter: the messages keep their words whole, so they show nothing of it.
  for (const std::vector<std::string>& command : {std::vector<std::string>{"list", "postgresql://tester:e@/" + db + "?" + host},
                                                  {"add", "postgresql:///" + db + "?" + host + "&user=tester&password=e", report}}) {
    const Outcome run = Fleet(command);
    EXPECT_EQ(2, run.status);
    EXPECT_NE(std::string::npos, run.err.find("cannot connect: connection to server on socket")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("password authentication failed for user \"tester\"")) << run.err;
  }

  // A connection string is not a URL, and not a file's name either: refused, nothing made, the
  // password not shown.
  const std::string string = host + " dbname=" + db + " user=tester password=" + right;
  for (const std::vector<std::string>& command : {std::vector<std::string>{"add", string, report}, {"list", string}}) {
    const Outcome run = Fleet(command);
    EXPECT_EQ(2, run.status);
    EXPECT_NE(std::string::npos, run.err.find("reads as a PostgreSQL connection string")) << run.err;
    EXPECT_EQ(std::string::npos, (run.out + run.err).find(right)) << run.err;
    EXPECT_FALSE(std::filesystem::exists(string));
  }
}

}  // namespace

}  // namespace fleet_test
