// The service's committer on a real SQLite store: reports handed in at once share one group and
// one commit, each is told its own answer, and only once the commit has returned; a commit that
// fails tells every report of its group that nothing was stored.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "fleet/fleet_schema.h"
#include "fleet/fleet_store.h"
#include "fleet/sqlite_store.h"
#include "service/group_committer.h"
#include "service/store_pool.h"

namespace {

using service::GroupCommitter;
using service::StoreAnswer;

fleet::NewReport Report(const std::string& machine, const std::string& card) {
  fleet::NewReport report;
  report.machine = machine;
  report.computerName = machine;
  report.date = "2026-12-01T00:00:00Z";
  report.source = "upload:" + machine;
  report.adapters.push_back({0, {card, "driver.dll", "\\\\.\\DISPLAY1"}});
  const std::string lines = "Adapter#0  HAL  X8R8G8B8  A8R8G8B8  D24S8  vs 2.0  ps 2.0\n";
  report.candidates.push_back({0, lines, fleet::CandidateSetHash(lines)});
  return report;
}

// Whether a store opened anew (another connection, as a reader of the service's) holds the
// machine's report.
bool Committed(const std::string& location, const std::string& machine) {
  return !fleet::OpenStore(location, false)->Reports(machine).empty();
}

class GroupCommitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/capscout-committer-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    folder_ = folder;
    location_ = folder_ + "/fleet.db";
    fleet::OpenStore(location_, true);  // made, so that readers can open it
  }
  void TearDown() override {
    fleet::sqliteAddStepHook = nullptr;
    ASSERT_EQ(0, std::system(("rm -rf '" + folder_ + "'").c_str()));
  }

  // Hands every report in before the committer starts, so they wait together, and waits until
  // each is told; `whenTold` runs on the committer's thread as each answer comes.
  std::vector<StoreAnswer> StoreTogether(const std::vector<fleet::NewReport>& reports,
                                         const std::function<void(size_t)>& whenTold = nullptr) {
    service::StorePool pool(location_);
    std::vector<StoreAnswer> answers(reports.size());
    std::mutex mutex;
    std::condition_variable toldAll;
    size_t told = 0;
    {
      GroupCommitter committer(pool, false);
      for (size_t i = 0; i < reports.size(); ++i) {
        committer.Store(reports[i], [&, i](const StoreAnswer& answer) {
          if (whenTold) whenTold(i);
          const std::lock_guard<std::mutex> lock(mutex);
          answers[i] = answer;
          ++told;
          toldAll.notify_all();
        });
      }
      committer.Start();
      std::unique_lock<std::mutex> lock(mutex);
      // Bounded, so that an answer never told fails the test by name rather than hanging it.
      toldAll.wait_for(lock, std::chrono::seconds(30), [&] { return told == reports.size(); });
      if (told != reports.size()) {
        ADD_FAILURE() << reports.size() - told << " reports never told what became of them";
        std::abort();  // the committer's calls would outlive the answers they write
      }
    }
    return answers;
  }

  std::string folder_, location_;
};

int failAtReport = 0;

void FailInTheMiddle(const char* step) {
  static int reports = 0;
  if (std::strcmp(step, "profile") == 0 && ++reports == failAtReport) throw fleet::StoreError("the store failed here");
}

// One group, one commit: the first report and its twin (stored once, the twin told the first's
// receipt), a report the store refuses (a name too long to keep) and one that fails under its
// savepoint each answered alone, the others stored; and each told only once its report can be
// read from another connection, that is once the group has committed.
TEST_F(GroupCommitterTest, ReportsHandedInAtOnceShareOneCommitAndEachIsToldItsOwnAnswer) {
  const std::vector<fleet::NewReport> reports = {
      Report("A", "Card A"), Report("B", "Card B"), Report("A", "Card A"),
      Report(std::string(fleet::kLongestName + 1, 'L'), "Card L"), Report("F", "Card F"), Report("G", "Card A")};
  failAtReport = 4;  // the fifth report, F: the refused one never reaches the store's steps
  fleet::sqliteAddStepHook = FailInTheMiddle;
  std::map<size_t, bool> visibleWhenTold;
  const std::vector<StoreAnswer> answers = StoreTogether(reports, [&](size_t i) {
    visibleWhenTold[i] = Committed(location_, reports[i].machine);
  });
  fleet::sqliteAddStepHook = nullptr;

  using Kind = StoreAnswer::Kind;
  const std::vector<Kind> kinds = {Kind::Stored, Kind::Stored, Kind::Stored, Kind::Refused, Kind::NotStored, Kind::Stored};
  for (size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(kinds[i], answers[i].kind) << i << ": " << answers[i].why;
    EXPECT_EQ(answers[0].group, answers[i].group) << i << " in another group";
    if (kinds[i] == Kind::Stored) {
      EXPECT_TRUE(visibleWhenTold[i]) << i << " told before its commit";
    }
  }
  EXPECT_EQ(fleet::AddResult::Added, answers[0].outcome.result);
  EXPECT_EQ(fleet::AddResult::AlreadyStored, answers[2].outcome.result);
  EXPECT_EQ(answers[0].outcome.report, answers[2].outcome.report);
  EXPECT_NE(answers[0].outcome.report, answers[1].outcome.report);
  EXPECT_NE(answers[1].outcome.report, answers[5].outcome.report);
  EXPECT_NE(std::string::npos, answers[3].why.find("a store keeps names of at most")) << answers[3].why;
  EXPECT_EQ("the store failed here", answers[4].why);
  EXPECT_FALSE(Committed(location_, "F"));
  EXPECT_FALSE(visibleWhenTold[4]);
}

// The commit fails for real: the file may not grow (as on a full disk), so the commit's pages
// cannot be written. Every report of the group is told nothing was stored, and none is; the next
// group, with room again, stores them.
TEST_F(GroupCommitterTest, ACommitThatFailsTellsEveryReportOfItsGroupThatNothingWasStored) {
  const std::vector<fleet::NewReport> reports = {Report("A", "Card A"), Report("B", "Card B"), Report("C", "Card A")};
  rlimit room{};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &room));
  const rlimit full{1024, room.rlim_max};
  signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead of ending the process
  std::vector<StoreAnswer> answers;
  {
    service::StorePool pool(location_);
    pool.Borrow(true);  // the store opened before the disk is full, as the service opens it
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &full));
    answers = StoreTogether(reports);
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &room));
  }
  for (size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(StoreAnswer::Kind::NotStored, answers[i].kind) << i << ": " << answers[i].why;
    EXPECT_FALSE(Committed(location_, reports[i].machine)) << i;
  }
  for (const StoreAnswer& again : StoreTogether(reports)) EXPECT_EQ(StoreAnswer::Kind::Stored, again.kind) << again.why;
  for (const fleet::NewReport& report : reports) EXPECT_TRUE(Committed(location_, report.machine)) << report.machine;
}

}  // namespace
