// capscout-fleet add --jobs: reports read on a pool of threads beside the one that stores them
// come out in the order of the files, their messages too, and store what one thread stores.
#include <grp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/fleet/fleet_fixture.h"

namespace fleet_test {

namespace {

const Card kCards[] = {{"First Card", "first.dll", 0x300, 0x300}, {"Second Card", "second.dll", 0x200, 0x200}};

using JobsTest = FleetStoreTest;

TEST_P(JobsTest, ManyReadersGiveTheOutputAndTheStoreOfOne) {
  std::vector<std::string> files;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "r" + std::to_string(100 + i) + ".txt";
    // Every seventh report is refused, each with a message of its own.
    files.push_back(Write(name, i % 7 == 3 ? "PC" + std::to_string(i) + "\n\nnot an adapter line\n"
                                           : BuildReport("PC" + std::to_string(i), {kCards[i % 2]})));
  }
  std::vector<std::string> one = {"add", "--date", "2026-12-01", "--jobs", "1", store_};
  one.insert(one.end(), files.begin(), files.end());
  std::vector<std::string> many = one;
  many[4] = "7";
  std::filesystem::create_directories(Path("many"));
  many[5] = GetParam().location(Path("many"));
  const Outcome first = Fleet(one), second = Fleet(many);
  EXPECT_EQ(2, first.status);
  EXPECT_EQ(first.status, second.status);
  EXPECT_EQ(first.out, second.out) << "the lines in the order of the files";
  EXPECT_EQ(first.err, second.err) << "the messages in the order of the files";
  EXPECT_NE(std::string::npos, first.out.find("34 stored, 0 already in the store, 6 refused")) << first.out;
  for (const char* query : {"list", "coverage"}) {
    EXPECT_EQ(FleetJson({query, "--json", store_}), FleetJson({query, "--json", many[5]})) << query;
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, JobsTest, ::testing::ValuesIn(StoreKinds()), StoreKindName);

TEST_F(FleetTest, JobsIsANumberOfThreads) {
  const std::string report = Write("r.txt", BuildReport("PC", {kCards[0]}));
  for (const char* jobs : {"0", "x", "-1", "2000", "1.5"}) {
    const Outcome run = Fleet({"add", "--jobs", jobs, Path("fleet.db"), report});
    EXPECT_EQ(2, run.status) << jobs;
    EXPECT_NE(std::string::npos, run.err.find("give a number of threads from 1 to 1024")) << run.err;
  }
  EXPECT_EQ(2, Fleet({"list", "--jobs", "2", Path("fleet.db")}).status) << "add's option only";
}

// A machine that gives the adder no more threads (a container's process limit, a user's) gets
// its reports read on the thread that stores them, and stored as they would be, rather than an
// add that ends at its start with an uncaught error and a core dump.
TEST_F(FleetTest, AnAddGivenNoThreadsReadsOnTheOneItHas) {
  const std::string folder = Path("pcs");
  Write("pcs/a/DeviceDump.txt", BuildReport("A", {kCards[0]}));
  Write("pcs/b/DeviceDump.txt", BuildReport("B", {kCards[1]}));
  std::filesystem::permissions(folder_, std::filesystem::perms::all);
  const pid_t child = fork();
  if (child == 0) {
    // One process of the user's at most: this one. Root is held to it as another user.
    const rlimit one = {1, 1};
    if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(3);
    if (setrlimit(RLIMIT_NPROC, &one) != 0) _exit(4);
    try {
      fleet::Output output;
      _exit(fleet::RunFleet({"add", "--jobs", "4", "--date", "2026-12-01", Path("fleet.db"), folder}, output));
    } catch (...) {
      _exit(9);  // where the program would end uncaught
    }
  }
  EXPECT_EQ(0, ExitOf(child)) << "9: an error no one caught";
  const nlohmann::json list = FleetJson({"list", "--json", Path("fleet.db")});
  ASSERT_EQ(2u, list["machines"].size());
  EXPECT_EQ("B", list["machines"][1]["machine"]);
}

}  // namespace

}  // namespace fleet_test
