// capscout-fleet add over a long batch, as the program itself runs it: each report's line as it
// is stored, an interrupt that ends the batch between two reports and says how far it got, and
// a failure of the store that repeats (a full disk, a server gone) ending the batch.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "fleet/postgres_store.h"
#include "tests/fleet/fleet_fixture.h"
#include "tests/fleet/pg_cluster.h"

namespace fleet_test {

namespace {

const Card kCard = {"First Card", "first.dll", 0x300, 0x300};

// The smallest pipe there is: a page. It holds fewer lines than kLongBatch has beyond a group.
constexpr int kPipeBytes = 4096;

// The program run with its standard output on a pipe of kPipeBytes: its id, and the pipe's end
// to read.
struct Running {
  pid_t pid = -1;
  int out = -1;
};

Running StartProgram(const std::vector<std::string>& args, const std::string& errFile) {
  int pipeEnds[2];
  EXPECT_EQ(0, pipe(pipeEnds));
  EXPECT_EQ(kPipeBytes, fcntl(pipeEnds[1], F_SETPIPE_SZ, kPipeBytes));
  Running running;
  running.pid = fork();
  if (running.pid == 0) {
    dup2(pipeEnds[1], STDOUT_FILENO);
    std::FILE* err = std::fopen(errFile.c_str(), "w");
    if (err != nullptr) dup2(fileno(err), STDERR_FILENO);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    std::vector<char*> argv = {const_cast<char*>(CAPSCOUT_FLEET_PROGRAM)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipeEnds[1]);
  running.out = pipeEnds[0];
  return running;
}

// One line of the program's output, without its end; empty at the end of the output.
std::string ReadLine(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

std::string ReadRest(int fd) {
  std::string rest;
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof(buffer))) > 0;) rest.append(buffer, static_cast<size_t>(got));
  return rest;
}

std::string FileText(const std::string& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

using BatchTest = FleetStoreTest;

// The adder says its reports stored a group at a time, and waits on its output once the pipe
// is full, until the test has sent the signal. A group holds at most addGroupLimits.reports
// (1 000), and the pipe fewer than 100 lines (each is kShortestLine bytes or more): so the adder
// waits in the middle of the batch, on a group that ends before report 1 100 at the latest,
// however fast it runs. (A pipe of 64 KiB holds some 600 lines: one quick group after them took
// the batch to its end before the signal came.)
constexpr size_t kLongBatch = 1200;
constexpr size_t kShortestLine = 42;
static_assert(kLongBatch > kPipeBytes / kShortestLine + fleet::GroupLimits{}.reports,
              "a full pipe and a group end before the batch does");

struct StopCase {
  int signal;
  const char* name;
  int status;
};

TEST_P(BatchTest, EachReportIsToldAsItIsStoredAndAnInterruptEndsTheBatchWithTheCountSoFar) {
  for (size_t i = 0; i < kLongBatch; ++i) {
    Write("batch/m" + std::to_string(i) + "/DeviceDump.txt", BuildReport("PC" + std::to_string(i), {kCard}));
  }
  const StopCase cases[] = {{SIGINT, "SIGINT", 130}, {SIGTERM, "SIGTERM", 143}};
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(Path(c.name));
    const std::string store = GetParam().location(Path(c.name));
    const Running adder = StartProgram({"add", "--date", "2026-12-01", store, Path("batch")}, Path("err.txt"));
    // The first report is told while the batch goes on: its line came before the signal.
    const std::string first = ReadLine(adder.out);
    EXPECT_EQ(0u, first.find("stored          PC")) << first;
    EXPECT_GE(first.size() + 1, kShortestLine) << first;
    ASSERT_EQ(0, kill(adder.pid, c.signal));
    const std::string rest = ReadRest(adder.out);
    close(adder.out);
    EXPECT_EQ(c.status, ExitOf(adder.pid));

    std::smatch counts;
    ASSERT_TRUE(std::regex_search(rest, counts, std::regex("\n(\\d+) stored, 0 already in the store, 0 refused, (\\d+) not tried\n$")))
        << rest.substr(rest.size() > 300 ? rest.size() - 300 : 0);
    const size_t stored = std::stoul(counts[1]), notTried = std::stoul(counts[2]);
    EXPECT_EQ(kLongBatch, stored + notTried);
    EXPECT_GT(notTried, 0u);
    EXPECT_NE(std::string::npos, FileText(Path("err.txt")).find(std::string("interrupted (") + c.name + "): " +
                                                                std::to_string(notTried) + " of 1200 reports not tried"))
        << FileText(Path("err.txt"));
    // What it said it stored is what the store holds, each report whole.
    const nlohmann::json list = FleetJson({"list", "--json", store});
    EXPECT_EQ(stored, list["machines"].size());
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, BatchTest, ::testing::ValuesIn(StoreKinds()), StoreKindName);

class RepeatedFailureTest : public FleetTest {
 protected:
  // Runs the command in a child process whose files may grow to `bytes` at most (a disk that
  // fills up), with the group limits `reports` and `time` there: its exit status, its standard
  // output in out.txt and its standard error in err.txt.
  int RunWithFilesUpTo(const std::vector<std::string>& args, rlim_t bytes, size_t reports,
                       std::chrono::milliseconds time) {
    const pid_t child = fork();
    if (child == 0) {
      signal(SIGXFSZ, SIG_IGN);
      fleet::addGroupLimits.reports = reports;
      fleet::addGroupLimits.time = time;
      const rlimit limit = {bytes, bytes};
      setrlimit(RLIMIT_FSIZE, &limit);
      const std::string err = Path("err.txt"), out = Path("out.txt");
      if (std::freopen(out.c_str(), "w", stdout) == nullptr || std::freopen(err.c_str(), "w", stderr) == nullptr) _exit(3);
      fleet::Output output;
      const int status = fleet::RunFleet(args, output);
      std::fputs(output.out.c_str(), stdout);
      std::fputs(output.err.c_str(), stderr);
      std::fflush(nullptr);
      _exit(status);
    }
    return ExitOf(child);
  }
};

// A file-size limit stands for a full disk: the store's writes fail alike for every report.
TEST_F(RepeatedFailureTest, AFullDiskStopsTheBatchAfterTheSameFailureThreeTimesAndSaysHowManyWereNotTried) {
  const std::string store = Path("fleet.db");
  ASSERT_EQ(0, Fleet({"add", "--date", "2026-12-01", store, Write("first.txt", BuildReport("FIRST", {kCard}))}).status);
  std::vector<std::string> args = {"add", "--date", "2026-12-01", store};
  constexpr size_t kReports = 60;
  for (size_t i = 0; i < kReports; ++i) {
    args.push_back(Write("r" + std::to_string(i) + ".txt", BuildReport("PC" + std::to_string(i), {kCard})));
  }
  // A report a group, so that each report's commit meets the full disk on its own.
  EXPECT_EQ(2, RunWithFilesUpTo(args, 200 * 1024, 1, fleet::addGroupLimits.time));
  const std::string out = FileText(Path("out.txt")), err = FileText(Path("err.txt"));
  std::smatch counts;
  ASSERT_TRUE(std::regex_search(out, counts, std::regex("(\\d+) stored, 0 already in the store, 3 refused, (\\d+) not tried\n$")))
      << out << err;
  const size_t stored = std::stoul(counts[1]), notTried = std::stoul(counts[2]);
  EXPECT_EQ(kReports, stored + 3 + notTried);
  EXPECT_GT(notTried, 0u);
  size_t failures = 0;
  for (size_t at = err.find(": not stored: "); at != std::string::npos; at = err.find(": not stored: ", at + 1)) ++failures;
  EXPECT_EQ(3u, failures) << err;
  EXPECT_NE(std::string::npos, err.find("the same failure 3 times in a row: stopped, " + std::to_string(notTried) +
                                        " of 60 reports not tried"))
      << err;
  // The store is whole: the next add, with room, stores the rest.
  args.erase(args.begin() + 4, args.begin() + 4 + static_cast<long>(stored));
  const Outcome again = Fleet(args);
  EXPECT_EQ(0, again.status) << again.err;
  EXPECT_NE(std::string::npos, again.out.find(std::to_string(kReports - stored) + " stored, 0 already")) << again.out;
}

// A report whose candidate set is `lines` candidates long, none like another report's: a group
// of a few dozen of them holds more pages than SQLite's cache, so the store writes some of them
// before the group commits.
std::string LargeReport(const std::string& computer, size_t lines) {
  const std::string base = BuildReport(computer, {kCard});
  const size_t first = base.find("\n#0 ") + 1, end = base.find('\n', first) + 1;
  const std::string line = base.substr(first, end - first);
  const size_t width = line.find("  w:") + 4, widthEnd = line.find_first_not_of("0123456789", width);
  std::string candidates;
  for (size_t i = 1; i <= lines; ++i) {
    candidates += line.substr(0, width) + std::to_string(std::hash<std::string>()(computer) % 100000 * 10000 + i) +
                  line.substr(widthEnd);
  }
  return base.substr(0, first) + candidates + base.substr(end);
}

// The disk fills while a group is being written, not at its commit: SQLite then undoes the whole
// group's transaction, not only the report it was adding. What the adder says of each report is
// still true (stored is stored, not stored is not), and the store keeps only whole reports: no
// report of a profile that is not there, no profile counts but its reports'. The next add, with
// room, stores the rest, each once.
TEST_F(RepeatedFailureTest, ADiskFullInTheMiddleOfAGroupLeavesTheStoreWholeAndTellsEachReportTruly) {
  const std::string store = Path("fleet.db");
  ASSERT_EQ(0, Fleet({"add", "--date", "2026-12-01", store, Write("first.txt", BuildReport("FIRST", {kCard}))}).status);
  std::vector<std::string> args = {"add", "--jobs", "1", "--date", "2026-12-01", store};
  constexpr size_t kReports = 40;
  for (size_t i = 0; i < kReports; ++i) {
    args.push_back(Write("r" + std::to_string(i) + ".txt", LargeReport("PC" + std::to_string(i), 1000)));
  }
  EXPECT_EQ(2, RunWithFilesUpTo(args, 1 << 20, 1000, std::chrono::hours(1)));
  const std::string out = FileText(Path("out.txt")), err = FileText(Path("err.txt"));
  std::smatch counts;
  ASSERT_TRUE(std::regex_search(out, counts, std::regex("(\\d+) stored, 0 already in the store, (\\d+) refused")))
      << out << err;
  const size_t stored = std::stoul(counts[1]);
  EXPECT_GT(std::stoul(counts[2]), 0u) << out << err;

  // Each report is in the store exactly when it was said stored.
  const std::string held = "\n" + StoreSql(store, "SELECT name FROM machines") + "\n";
  std::string untrue;
  for (size_t i = 0; i < kReports; ++i) {
    const std::string machine = "PC" + std::to_string(i), shown = args[6 + i];
    const bool said = out.find("stored          " + machine + "  ") != std::string::npos;
    const bool saidNot = err.find(shown + ": not stored: ") != std::string::npos;
    const bool kept = held.find("\n" + machine + "\n") != std::string::npos;
    if (said != kept || (saidNot && kept)) untrue += machine + (kept ? " is stored" : " is not stored") + "; ";
  }
  EXPECT_EQ("", untrue) << out << err;
  EXPECT_EQ(std::to_string(stored + 1), StoreSql(store, "SELECT count(*) FROM reports"));
  EXPECT_EQ(std::to_string(stored + 1), StoreSql(store, "SELECT sum(reports) FROM profiles"));
  EXPECT_EQ(std::to_string(stored + 1), StoreSql(store, "SELECT sum(machines) FROM profiles"));
  for (const char* dangling : {"reports WHERE profile_id NOT IN (SELECT id FROM profiles)",
                               "profile_sets WHERE set_id NOT IN (SELECT id FROM candidate_sets)",
                               "candidate_sets WHERE id NOT IN (SELECT set_id FROM profile_sets)",
                               "machines WHERE current_report NOT IN (SELECT id FROM reports)"}) {
    EXPECT_EQ("0", StoreSql(store, std::string("SELECT count(*) FROM ") + dangling)) << dangling;
  }
  EXPECT_EQ("ok", StoreSql(store, "PRAGMA integrity_check"));

  // With room, the next add stores the rest, and only the rest.
  const Outcome again = Fleet(args);
  EXPECT_EQ(0, again.status) << again.err;
  EXPECT_NE(std::string::npos, again.out.find(std::to_string(kReports - stored) + " stored, " + std::to_string(stored) +
                                              " already in the store, 0 refused\n"))
      << again.out;
  EXPECT_EQ(std::to_string(kReports + 1), StoreSql(store, "SELECT sum(reports) FROM profiles"));
}

using pg_test::Cluster;

// The server stops in the middle of the second report and does not come back.
int reportsSeen = 0;
void StopTheServerForGood(const char* step) {
  if (std::strcmp(step, "sending") == 0 && ++reportsSeen == 2) Cluster::Shared().StopServer();
}

TEST_F(RepeatedFailureTest, AServerGoneStopsTheBatchAfterTheSameFailureThreeTimes) {
  const std::string store = Cluster::Shared().NewDatabase();
  std::vector<std::string> args = {"add", "--date", "2026-12-01", store};
  for (size_t i = 0; i < 10; ++i) {
    args.push_back(Write("r" + std::to_string(i) + ".txt", BuildReport("PC" + std::to_string(i), {kCard})));
  }
  reportsSeen = 0;
  // A report a group, so that the first is committed before the server goes.
  const fleet::GroupLimits limits = fleet::addGroupLimits;
  fleet::addGroupLimits.reports = 1;
  fleet::postgresAddStepHook = StopTheServerForGood;
  const Outcome run = Fleet(args);
  fleet::postgresAddStepHook = nullptr;
  fleet::addGroupLimits = limits;
  Cluster::Shared().StartServer();
  EXPECT_EQ(2, run.status);
  // The second report was lost with the connection; three more could not connect.
  EXPECT_NE(std::string::npos, run.out.find("1 stored, 0 already in the store, 4 refused, 5 not tried\n")) << run.out << run.err;
  EXPECT_NE(std::string::npos, run.err.find("the same failure 3 times in a row: stopped, 5 of 10 reports not tried"))
      << run.err;
  EXPECT_EQ(std::string::npos, run.err.find(args[9])) << "no line for a report not tried\n" << run.err;
}

}  // namespace

}  // namespace fleet_test
