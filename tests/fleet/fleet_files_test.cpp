// capscout-fleet and the files a user names that are not what they seem: a store location that is
// a folder or a device, and -o naming a device, a symbolic link or a file beside a leftover.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <vector>

#include "fleet/report_walk.h"
#include "report_reader/report_input.h"
#include "tests/fleet/fleet_fixture.h"

namespace fleet_test {

namespace {

const Card kCard = {"First Card", "first.dll", 0x300, 0x300};

std::string Bytes(const std::string& path) {
  std::string bytes, error;
  report_reader::ReadWholeFile(path, bytes, error);
  return bytes;
}

bool IsLink(const std::string& path) {
  return std::filesystem::is_symlink(std::filesystem::symlink_status(path));
}

using FilesTest = FleetTest;

// The paths at the ends of an add's "stored" lines, in their order.
std::vector<std::string> StoredPaths(const std::string& out) {
  std::vector<std::string> paths;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("stored ", 0) == 0) paths.push_back(line.substr(line.rfind("  ") + 2));
  }
  return paths;
}

TEST_F(FilesTest, AStoreLocationThatIsAFolderOrADeviceIsRefusedForEveryCommand) {
  const std::string report = Write("a.txt", BuildReport("ALPHA", {kCard}));
  std::filesystem::create_directory(Path("folder.db"));
  std::filesystem::create_symlink("/dev/null", Path("null.db"));
  for (const std::string& store : {Path("folder.db"), Path("null.db"), std::string("/dev/null")}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"add", store, report}, {"list", store}, {"coverage", store}}) {
      const Outcome run = Fleet(args);
      EXPECT_EQ(2, run.status) << args[0] << " " << store;
      EXPECT_NE(std::string::npos, run.err.find(store + ": not a store file")) << run.err;
      EXPECT_EQ("", run.out);
    }
  }
  EXPECT_TRUE(std::filesystem::is_directory(Path("folder.db")));
  EXPECT_TRUE(std::filesystem::is_empty(Path("folder.db")));
  EXPECT_TRUE(IsLink(Path("null.db")));
}

TEST_F(FilesTest, OutputThroughALinkOrToADeviceIsWrittenThereAndNeverReplacesIt) {
  const std::string store = Path("fleet.db");
  ASSERT_EQ(0, Fleet({"add", "--date", "2026-12-01", store, Write("a.txt", BuildReport("ALPHA", {kCard}))}).status);

  // A link to a page elsewhere: the page is written, the link stays a link.
  std::filesystem::create_symlink(Write("pages/page.html", "old page\n"), Path("page.html"));
  Outcome run = Fleet({"html", store, "-o", Path("page.html")});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_TRUE(IsLink(Path("page.html")));
  EXPECT_NE(std::string::npos, Bytes(Path("pages/page.html")).find("<!DOCTYPE html>"));

  // '-o -' is standard output, for the page too, which needs -o: no file of that name is made.
  run = Fleet({"html", store, "-o", "-"});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(0u, run.out.find("<!DOCTYPE html>"));
  EXPECT_FALSE(std::filesystem::exists("-"));

  // A file the user keeps beside the target, named as a fixed temporary name would be.
  Write("list.txt.tmp", "mine\n");
  run = Fleet({"list", store, "-o", Path("list.txt")});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_NE(std::string::npos, Bytes(Path("list.txt")).find("ALPHA"));
  EXPECT_EQ("mine\n", Bytes(Path("list.txt.tmp")));

  // A full device, reached through a link: every query fails with the reason, exit 2.
  std::filesystem::create_symlink("/dev/full", Path("full"));
  for (const std::vector<std::string>& query :
       {std::vector<std::string>{"list", store}, {"list", "--json", store}, {"coverage", store},
        {"coverage", "--json", store, "vs>=3.0"}, {"machines", store, "vs>=3.0"},
        {"history", store, "ALPHA"}, {"html", store, "vs>=3.0"}}) {
    std::vector<std::string> args = query;
    args.insert(args.end(), {"-o", Path("full")});
    run = Fleet(args);
    EXPECT_EQ(2, run.status) << query[0];
    EXPECT_NE(std::string::npos, run.err.find(Path("full") + ": No space left on device")) << run.err;
    EXPECT_TRUE(IsLink(Path("full")));
  }
}

TEST_F(FilesTest, AFolderIsSearchedDeepAndWhatOnlyBearsAReportsNameIsToldNotPassedOver) {
  const std::string store = Path("fleet.db");
  Write("reports/a/DeviceDump.txt", BuildReport("ALPHA", {kCard}));
  Write("reports/a/b/c/DeviceDump.txt", BuildReport("GAMMA", {kCard}));
  std::filesystem::create_symlink("..", Path("reports/a/b/loop"));         // a loop, not followed
  std::filesystem::create_directories(Path("reports/d"));
  std::filesystem::create_symlink("/nonexistent", Path("reports/d/DeviceDump.txt"));  // to nothing
  std::filesystem::create_directories(Path("reports/e/DeviceDump.txt"));  // a folder of the name
  const Outcome run = Fleet({"add", "--date", "2026-12-01", store, Path("reports")});
  EXPECT_EQ(2, run.status) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("2 stored, 0 already in the store")) << run.out;
  EXPECT_NE(std::string::npos, run.err.find(Path("reports/d/DeviceDump.txt") + ": not a report file (a link to nothing); left out")) << run.err;
  EXPECT_NE(std::string::npos, run.err.find(Path("reports/e/DeviceDump.txt") + ": not a report file (not a regular file); left out")) << run.err;
  const nlohmann::json list = FleetJson({"list", "--json", store});
  ASSERT_EQ(2u, list["machines"].size());
  EXPECT_EQ("ALPHA", list["machines"][0]["machine"]);
  EXPECT_EQ("GAMMA", list["machines"][1]["machine"]);
}

TEST_F(FilesTest, OutputNamingTheStoreAReportOrTheRequirementsFileIsRefusedAndLosesNothing) {
  const std::string store = Path("fleet.db");
  const std::string report = Write("a.txt", BuildReport("ALPHA", {kCard}));
  const std::string needs = Write("needs.txt", "vs>=2.0\n");
  ASSERT_EQ(0, Fleet({"add", "--date", "2026-12-01", store, report}).status);
  const std::string storeBytes = Bytes(store), reportBytes = Bytes(report);
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {{"list", store, "-o", Path("./fleet.db")}, "is the store '" + store + "'"},
      {{"html", store, "-o", store}, "is the store '" + store + "'"},
      {{"add", "--date", "2026-12-02", store, report, "-o", report}, "is the report '" + report + "'"},
      {{"coverage", store, "--requirements", needs, "-o", needs}, "is the requirements file '" + needs + "'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const Outcome run = Fleet(c.args);
    EXPECT_EQ(2, run.status);
    EXPECT_NE(std::string::npos, run.err.find(c.says + ": it would be lost")) << run.err;
  }
  EXPECT_EQ(storeBytes, Bytes(store));
  EXPECT_EQ(reportBytes, Bytes(report));
  EXPECT_EQ("vs>=2.0\n", Bytes(needs));
  EXPECT_EQ(1u, FleetJson({"list", "--json", store})["machines"].size());
}

TEST_F(FilesTest, AFolderTheUserMayNotEnterIsToldNotPassedOver) {
  namespace fs = std::filesystem;
  Write("reports/open/DeviceDump.txt", BuildReport("ALPHA", {kCard}));
  Write("reports/locked/DeviceDump.txt", BuildReport("GAMMA", {kCard}));
  fs::create_directories(Path("stores"));
  for (const char* folder : {"", "/reports", "/reports/open"}) {
    fs::permissions(folder_ + folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
  }
  fs::permissions(Path("reports/open/DeviceDump.txt"), fs::perms::all);
  fs::permissions(Path("stores"), fs::perms::all);
  fs::permissions(Path("reports/locked"), fs::perms::none);
  const Outcome run = FleetAs(kNobody, {"add", "--date", "2026-12-01", Path("stores/fleet.db"), Path("reports")});
  fs::permissions(Path("reports/locked"), fs::perms::owner_all);
  EXPECT_EQ(2, run.status) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("stored          ALPHA")) << run.out;
  EXPECT_NE(std::string::npos,
            run.err.find(Path("reports/locked") + ": Permission denied; the reports in it are left out"))
      << run.err;
}

TEST_F(FilesTest, AFoldersReportsComeInTheOrderOfTheirPathsBetweenTheFilesNamedBesideThem) {
  // Names that order otherwise than their paths do: "a-c/" before "a/" ('-' is below '/'), a
  // folder named after a report beside it, a name of bytes above ASCII after every ASCII one;
  // and more folders than the walk tells the readers of at a time.
  const std::vector<std::string> inReports = {
      "DeviceDump.txt",        "a-c/DeviceDump.txt", "a/DeviceDump.txt", "a/DeviceDump.txt.d/DeviceDump.txt",
      "a/z/DeviceDump.txt",    "b/DeviceDump.txt",   "\xc3\xa9/DeviceDump.txt"};
  for (size_t i = inReports.size(); i-- > 0;) {
    Write("reports/" + inReports[i], BuildReport("R" + std::to_string(i), {kCard}));
  }
  std::vector<std::string> expected = {Path("other/DeviceDump.txt"), Write("one.txt", BuildReport("ONE", {kCard}))};
  Write("other/DeviceDump.txt", BuildReport("OTHER", {kCard}));
  for (const std::string& name : inReports) expected.push_back(Path("reports/" + name));
  for (int i = 0; i < 150; ++i) {
    const std::string name = "bulk/m" + std::string(i < 10 ? "00" : i < 100 ? "0" : "") + std::to_string(i) +
                             "/DeviceDump.txt";
    expected.push_back(Write(name, BuildReport("B" + std::to_string(i), {kCard})));
  }
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    const std::string store = Path(std::string("fleet-") + jobs + ".db");
    const Outcome run = Fleet({"add", "--jobs", jobs, "--date", "2026-12-01", store, Path("other"), Path("one.txt"),
                               Path("reports"), Path("bulk")});
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(expected, StoredPaths(run.out));
  }
}

TEST_F(FilesTest, WhatTheWalkSaysComesBeforeWhatAnyReportsReadingSays) {
  const std::string refused = Write("refused.txt", "PC\n\nnot an adapter line\n");
  Write("reports/a/DeviceDump.txt", BuildReport("ALPHA", {kCard}));
  std::filesystem::create_directories(Path("reports/d"));
  std::filesystem::create_symlink("/nonexistent", Path("reports/d/DeviceDump.txt"));
  const Outcome run = Fleet({"add", "--date", "2026-12-01", Path("fleet.db"), refused, Path("reports")});
  EXPECT_EQ(2, run.status);
  const size_t walk = run.err.find(Path("reports/d/DeviceDump.txt") + ": not a report file");
  const size_t read = run.err.find(refused + ": not a report");
  ASSERT_NE(std::string::npos, walk) << run.err;
  ASSERT_NE(std::string::npos, read) << run.err;
  EXPECT_LT(walk, read) << run.err;
}

TEST_F(FilesTest, StandardInputIsReadOnceWhatTheWalkSaysIsTold) {
  Write("reports/a/DeviceDump.txt", BuildReport("ALPHA", {kCard}));
  std::filesystem::create_directories(Path("reports/d"));
  std::filesystem::create_symlink("/nonexistent", Path("reports/d/DeviceDump.txt"));
  const std::string typed = BuildReport("TYPED", {kCard});
  int ends[2];
  ASSERT_EQ(0, pipe(ends));
  const pid_t child = fork();
  if (child == 0) {
    // A person gives the report only once they have read what the walk says; had the add read
    // standard input first, it would wait for ever (here: until the alarm).
    alarm(20);
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
    int person = ends[1];
    fleet::Output output;
    output.send = [&](const std::string&, const std::string& err) {
      if (person < 0 || err.find("a link to nothing") == std::string::npos) return;
      if (write(person, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) _exit(3);
      close(person);
      person = -1;
    };
    _exit(fleet::RunFleet({"add", "--date", "2026-12-01", Path("fleet.db"), "-", Path("reports")}, output));
  }
  close(ends[0]);
  close(ends[1]);
  EXPECT_EQ(2, ExitOf(child)) << "2 for the link left out; 142 when the alarm ended the wait";
  const nlohmann::json list = FleetJson({"list", "--json", Path("fleet.db")});
  ASSERT_EQ(2u, list["machines"].size());
  EXPECT_EQ("ALPHA", list["machines"][0]["machine"]);
  EXPECT_EQ("TYPED", list["machines"][1]["machine"]);
}

// An empty name (a script's unset variable) is no file: refused as a file that is not there,
// not passed over as if it had not been given.
TEST_F(FilesTest, AnEmptyNameIsAFileThatIsNotThere) {
  const Outcome run = Fleet({"add", "--date", "2026-12-01", Path("fleet.db"), "", Write("one.txt", BuildReport("ONE", {kCard}))});
  EXPECT_EQ(2, run.status) << run.err;
  EXPECT_EQ("capscout-fleet: : No such file or directory\n", run.err);
  EXPECT_NE(std::string::npos, run.out.find("1 stored, 0 already in the store, 1 refused\n")) << run.out;
  EXPECT_EQ(2, Fleet({"add", "--date", "2026-12-01", Path("none.db"), ""}).status);
  EXPECT_FALSE(std::filesystem::exists(Path("none.db")));
}

// A report before one that is slow to come (standard input a person types, a pipe another
// program fills) is said stored, and its group committed, without waiting for it: the group's
// write lock would keep every other adder and the service waiting as long.
TEST_F(FilesTest, AReportIsSaidStoredWithoutWaitingForTheNextToBeRead) {
  const std::string fifo = Path("pipe.txt");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  const std::string first = Write("first.txt", BuildReport("FIRST", {kCard}));
  const std::string later = BuildReport("LATER", {kCard});
  for (const char* slow : {"-", "pipe.txt"}) {
    SCOPED_TRACE(slow);
    const std::string store = Path(std::string(slow == std::string("-") ? "stdin" : "fifo") + ".db");
    int ends[2];
    ASSERT_EQ(0, pipe(ends));
    const pid_t child = fork();
    if (child == 0) {
      // Had the adder waited for the slow report before saying the first stored, it would wait
      // for ever (here: until the alarm).
      alarm(10);
      const bool typed = slow == std::string("-");
      if (typed) dup2(ends[0], STDIN_FILENO);
      close(ends[0]);
      int writer = ends[1];
      fleet::Output output;
      output.send = [&](const std::string& out, const std::string&) {
        if (writer < 0 || out.find("stored          FIRST") == std::string::npos) return;
        if (!typed) {
          close(writer);
          writer = open(fifo.c_str(), O_WRONLY);
        }
        if (write(writer, later.data(), later.size()) != static_cast<ssize_t>(later.size())) _exit(3);
        close(writer);
        writer = -1;
      };
      _exit(fleet::RunFleet({"add", "--jobs", "2", "--date", "2026-12-01", store, first,
                             typed ? std::string("-") : fifo}, output));
    }
    close(ends[0]);
    close(ends[1]);
    EXPECT_EQ(0, ExitOf(child)) << "142 when the alarm ended the wait";
    const nlohmann::json list = FleetJson({"list", "--json", store});
    EXPECT_EQ(2u, list["machines"].size());
    if (list["machines"].size() == 2) {
      EXPECT_EQ("LATER", list["machines"][1]["machine"]);
    }
  }
}

// Asks to stop as the walk enters the folder named, once.
std::string stopAt;
void StopAtFolder(const std::string& folder) {
  if (folder == stopAt) std::raise(SIGINT);
}

TEST_F(FilesTest, AStopAskedForWhileTheFoldersAreSearchedStoresNothingAndCountsEveryReport) {
  Write("first.txt", BuildReport("FIRST", {kCard}));
  Write("reports/a/DeviceDump.txt", BuildReport("ALPHA", {kCard}));
  Write("reports/b/DeviceDump.txt", BuildReport("BETA", {kCard}));
  // Before the walk has found any report: the adder is waiting for the first.
  stopAt = Path("reports");
  fleet::reportWalkFolderHook = StopAtFolder;
  const Outcome run = Fleet({"add", "--date", "2026-12-01", Path("fleet.db"), Path("reports"), Path("first.txt")});
  fleet::reportWalkFolderHook = nullptr;
  EXPECT_EQ(130, run.status) << run.err;
  EXPECT_EQ("0 stored, 0 already in the store, 0 refused, 3 not tried\n", run.out);
  EXPECT_NE(std::string::npos, run.err.find("interrupted (SIGINT): 3 of 3 reports not tried")) << run.err;
  EXPECT_FALSE(std::filesystem::exists(Path("fleet.db"))) << "nothing was stored";
}

// Takes the folder `vanishing` away as the walk enters `stopAt`, once.
std::string vanishing;
void RemoveAtFolder(const std::string& folder) {
  if (folder == stopAt) std::filesystem::remove_all(vanishing);
}

TEST_F(FilesTest, AFolderThatCannotBeReadOnIsTroubleAndTheReportsFoundBeforeItAreAdded) {
  Write("reports/a/DeviceDump.txt", BuildReport("ALPHA", {kCard}));
  Write("reports/b/DeviceDump.txt", BuildReport("BETA", {kCard}));
  // Listed with "reports", gone before the walk enters it.
  stopAt = Path("reports/a");
  vanishing = Path("reports/b");
  fleet::reportWalkFolderHook = RemoveAtFolder;
  const Outcome run = Fleet({"add", "--date", "2026-12-01", Path("fleet.db"), Path("reports")});
  fleet::reportWalkFolderHook = nullptr;
  EXPECT_EQ(2, run.status) << run.err;
  EXPECT_EQ(std::vector<std::string>{Path("reports/a/DeviceDump.txt")}, StoredPaths(run.out)) << run.out;
  EXPECT_NE(std::string::npos, run.err.find(Path("reports") + ": No such file or directory")) << run.err;
}

// Holds the walk as it enters `stopAt` until the add has shown its progress (20 s at the most).
std::mutex progressMutex;
std::condition_variable progressCame;
bool progressed = false;
void HoldForProgress(const std::string& folder) {
  if (folder != stopAt) return;
  std::unique_lock<std::mutex> lock(progressMutex);
  progressCame.wait_for(lock, std::chrono::seconds(20), [] { return progressed; });
}

TEST_F(FilesTest, ProgressIsShownWhileTheWalkGoesOnOfTheReportsFoundSoFar) {
  for (int i = 0; i <= 1000; ++i) {
    const std::string name = std::to_string(10000 + i).substr(1);
    Write("many/m" + name + "/DeviceDump.txt", BuildReport("PC" + name, {kCard}));
  }
  stopAt = Path("many/m1000");
  progressed = false;
  fleet::reportWalkFolderHook = HoldForProgress;
  fleet::Output output;
  std::vector<std::string> shown;
  output.progress = [&](const std::string& text) {
    shown.push_back(text);
    const std::lock_guard<std::mutex> lock(progressMutex);
    progressed = true;
    progressCame.notify_all();
  };
  const int status = fleet::RunFleet({"add", "--date", "2026-12-01", Path("fleet.db"), Path("many")}, output);
  fleet::reportWalkFolderHook = nullptr;
  EXPECT_EQ(0, status) << output.err;
  EXPECT_EQ(std::vector<std::string>{"added 1000 of 1000 reports found so far"}, shown);
}

}  // namespace

}  // namespace fleet_test
