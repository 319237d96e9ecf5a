// Adders at once into one store, and an adder killed in the middle of a report: processes of
// their own, as people run them.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "fleet/fleet_command.h"
#include "fleet/sqlite_store.h"
#include "tests/fleet/fleet_fixture.h"
#include "tests/report_text.h"

namespace fleet_test {

namespace {

const Card kCards[] = {
    {"First Card", "first.dll", 0x300, 0x300},
    {"Second Card", "second.dll", 0x200, 0x200, true},
    {"Third Card", "third.dll", 0x101, 0x104, false, true},
};

using ConcurrentAddTest = FleetStoreTest;

TEST_P(ConcurrentAddTest, TwoAddersWithOverlappingReportsLoseNothingAndStoreEachOnce) {
  // 60 reports of 30 machines, each with two dates; the adders share the middle 20.
  std::vector<std::string> reports;
  for (int i = 0; i < 60; ++i) {
    const Card& card = kCards[i % 3];
    const std::string computer = "PC-" + std::to_string(i / 2);
    reports.push_back(Write("r" + std::to_string(i) + "/DeviceDump.txt",
                            BuildReport(computer, {card, kCards[(i / 2) % 3]})));
  }
  std::vector<std::string> first = {"add", store_}, second = {"add", store_};
  for (int i = 0; i < 40; ++i) first.push_back(reports[i]);
  for (int i = 20; i < 60; ++i) second.push_back(reports[i]);
  // They race from the start, for the store's creation too.
  int start[2];
  ASSERT_EQ(0, pipe(start));
  const pid_t a = FleetInChild(first, start[0]);
  const pid_t b = FleetInChild(second, start[0]);
  ASSERT_EQ(2, write(start[1], "gg", 2));
  close(start[0]);
  close(start[1]);
  EXPECT_EQ(0, ExitOf(a));
  EXPECT_EQ(0, ExitOf(b));

  const nlohmann::json list = FleetJson({"list", "--json", store_});
  ASSERT_EQ(30u, list["machines"].size());
  size_t stored = 0;
  for (const auto& machine : list["machines"]) stored += machine["reports"].get<size_t>();
  EXPECT_EQ(60u, stored);
  // Everything again: all of it is there already.
  std::vector<std::string> again = {"add", store_};
  again.insert(again.end(), reports.begin(), reports.end());
  const Outcome run = Fleet(again);
  EXPECT_NE(std::string::npos, run.out.find("0 stored, 60 already in the store")) << run.out;
}

// Checks one answer of coverage --list-machines: every share lists as many machines as it counts.
void ExpectListsAsLongAsCounts(const nlohmann::json& coverage) {
  for (const char* breakdown : {"vertexShader", "pixelShader", "deviceTypes", "cells", "adapters"}) {
    size_t listed = 0;
    for (const auto& share : coverage[breakdown]) {
      EXPECT_EQ(share["count"].get<size_t>(), share["machines"].size()) << breakdown << ": " << share.dump();
      listed += share["machines"].size();
    }
    if (std::string(breakdown) == "vertexShader") {
      EXPECT_EQ(coverage["total"].get<size_t>(), listed);
    }
  }
}

TEST_P(ConcurrentAddTest, QueriesWhileAnAdderWritesReadOneSnapshotAndNeverAbort) {
  // 20 machines stored; the adder then gives each of them, and 40 more, a report with a card of
  // a name of its own: every add moves a machine to hardware the counts did not hold before.
  std::vector<std::string> older = {"add", "--date", "2026-11-01", store_};
  for (int i = 0; i < 20; ++i) {
    older.push_back(Write("old/" + std::to_string(i) + ".txt", BuildReport("PC-" + std::to_string(i), {kCards[i % 3]})));
  }
  ASSERT_EQ(0, Fleet(older).status);
  std::vector<std::string> names, adds = {"add", "--date", "2026-12-01", store_};
  for (int i = 0; i < 60; ++i) names.push_back("Card " + std::to_string(i));
  for (int i = 0; i < 60; ++i) {
    Card card = kCards[i % 3];
    card.description = names[i].c_str();
    adds.push_back(Write("new/" + std::to_string(i) + ".txt", BuildReport("PC-" + std::to_string(i), {card})));
  }
  int start[2];
  ASSERT_EQ(0, pipe(start));
  const pid_t adder = FleetInChild(adds, start[0]);
  ASSERT_EQ(1, write(start[1], "g", 1));
  close(start[0]);
  close(start[1]);

  // Rounds of queries for as long as the adder writes (and one after), at most 300.
  int status = 0, rounds = 0;
  for (bool adding = true; adding && rounds < 300; ++rounds) {
    adding = waitpid(adder, &status, WNOHANG) == 0;
    SCOPED_TRACE("round " + std::to_string(rounds));
    Outcome run = Fleet({"coverage", "--list-machines", "--json", store_});
    ASSERT_EQ(0, run.status) << run.err;
    ExpectListsAsLongAsCounts(nlohmann::json::parse(run.out));
    run = Fleet({"machines", "--json", store_, "vs>=2.0"});
    ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status << run.err;
    const nlohmann::json machines = nlohmann::json::parse(run.out);
    EXPECT_LE(20u, machines["meeting"].size() + machines["missing"].size());
    run = Fleet({"html", store_, "ps>=2.0", "-o", Path("page.html")});
    ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status << run.err;
  }
  if (rounds == 300) {
    kill(adder, SIGKILL);
    waitpid(adder, &status, 0);
  }
  ASSERT_TRUE(WIFEXITED(status)) << "the adder did not finish in 300 rounds of queries";
  EXPECT_EQ(0, WEXITSTATUS(status));
  EXPECT_EQ(60u, FleetJson({"list", "--json", store_})["machines"].size());
}

INSTANTIATE_TEST_SUITE_P(Stores, ConcurrentAddTest, ::testing::ValuesIn(StoreKinds()),
                         StoreKindName);

// The add step at which the child stops, and the pipe it tells the parent through.
int stopAtReport = 0;
int stoppedSignal = -1;

void StopInTheMiddle(const char* step) {
  static int reports = 0;
  if (std::strcmp(step, "sets") != 0 || ++reports != stopAtReport) return;
  if (write(stoppedSignal, "s", 1) != 1) _exit(5);
  for (;;) pause();
}

size_t Rows(const std::string& store, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(store.c_str(), &db);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  size_t rows = 0;
  if (sqlite3_step(statement) == SQLITE_ROW) rows = static_cast<size_t>(sqlite3_column_int64(statement, 0));
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

class KilledAdderTest : public FleetTest {
 protected:
  struct TableRows {
    size_t rows;
    const char* table;
  };
  // The store holds these machines and no more, these rows of each table, and nothing that
  // refers to a row it does not hold; its file is whole.
  void ExpectStoreHolds(const std::string& store, const std::vector<std::string>& machines,
                        const std::vector<TableRows>& tables) {
    const nlohmann::json list = FleetJson({"list", "--json", store});
    ASSERT_EQ(machines.size(), list["machines"].size());
    for (size_t i = 0; i < machines.size(); ++i) EXPECT_EQ(machines[i], list["machines"][i]["machine"]);
    EXPECT_EQ(machines.size(), Rows(store, "SELECT count(*) FROM machines"));
    EXPECT_EQ(machines.size(), Rows(store, "SELECT sum(machines) FROM profiles"));
    for (const TableRows& table : tables) {
      EXPECT_EQ(table.rows, Rows(store, ("SELECT count(*) FROM " + std::string(table.table)).c_str())) << table.table;
    }
    EXPECT_EQ(tables[0].rows, Rows(store, "SELECT sum(reports) FROM profiles"));
    for (const char* dangling : {"profile_sets WHERE set_id NOT IN (SELECT id FROM candidate_sets)",
                                 "profile_adapters WHERE adapter_id NOT IN (SELECT id FROM adapters)",
                                 "reports WHERE profile_id NOT IN (SELECT id FROM profiles)"}) {
      EXPECT_EQ(0u, Rows(store, ("SELECT count(*) FROM " + std::string(dangling)).c_str())) << dangling;
    }
    EXPECT_EQ(1u, Rows(store, "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check = 'ok'"));
  }
};

// Reports are committed in groups (two here) and said stored after their group's commit: a kill
// loses the reports not yet said stored, whole, and nothing else. The fourth report brings a new
// machine, adapter and candidate set and is killed in the middle; the third, whole in the open
// group, was never said stored and is gone too.
TEST_F(KilledAdderTest, AnAdderKilledInTheMiddleOfAReportLeavesTheStoreAsItsLastCommit) {
  const std::string store = Path("fleet.db");
  const std::vector<std::string> reports = {
      Write("a.txt", BuildReport("A", {kCards[0]})),
      Write("b.txt", BuildReport("B", {kCards[1]})),
      Write("c.txt", BuildReport("C", {kCards[0]})),
      Write("d.txt", BuildReport("D", {kCards[2]})),
  };
  const std::string told = KilledWhenStopped({"add", store, reports[0], reports[1], reports[2], reports[3]}, [](int stopped) {
    stopAtReport = 4;
    stoppedSignal = stopped;
    fleet::sqliteAddStepHook = StopInTheMiddle;
    fleet::addGroupLimits.reports = 2;
    fleet::addGroupLimits.time = std::chrono::hours(1);
  });

  // Said stored: A and B, and what was said is what the store holds.
  EXPECT_EQ(2u, report_text::Count(told, "stored          ")) << told;
  EXPECT_EQ(std::string::npos, told.find("  C  ")) << told;
  ExpectStoreHolds(store, {"A", "B"}, {{2, "reports"}, {2, "adapters"}, {2, "candidate_sets"}, {2, "profiles"}});

  const Outcome again = Fleet({"add", store, reports[0], reports[1], reports[2], reports[3]});
  EXPECT_EQ(0, again.status) << again.err;
  EXPECT_NE(std::string::npos, again.out.find("2 stored, 2 already in the store")) << again.out;
}

int failAtReport = 0;

void FailInTheMiddle(const char* step) {
  static int reports = 0;
  if (std::strcmp(step, "profile") == 0 && ++reports == failAtReport) throw fleet::StoreError("the store failed here");
}

// A report that fails in the middle of its group rolls back alone, to its savepoint: the reports
// before and after it in the group are stored, and nothing of it (its machine, its new adapter,
// candidate set and profile) is; a later report of the same card makes them anew, not from ids
// the rolled-back report had found.
TEST_F(KilledAdderTest, AReportThatFailsInItsGroupRollsBackAlone) {
  const std::string store = Path("fleet.db");
  failAtReport = 2;
  fleet::sqliteAddStepHook = FailInTheMiddle;
  const Outcome run = Fleet({"add", store, Write("a.txt", BuildReport("A", {kCards[0]})),
                             Write("b.txt", BuildReport("B", {kCards[1]})), Write("c.txt", BuildReport("C", {kCards[0]})),
                             Write("d.txt", BuildReport("D", {kCards[1]}))});
  fleet::sqliteAddStepHook = nullptr;
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos, run.err.find("b.txt: not stored: the store failed here")) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("3 stored, 0 already in the store, 1 refused")) << run.out;
  ExpectStoreHolds(store, {"A", "C", "D"}, {{3, "reports"}, {2, "adapters"}, {2, "candidate_sets"}, {2, "profiles"}});
}

}  // namespace

}  // namespace fleet_test
