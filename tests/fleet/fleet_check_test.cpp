// capscout-fleet check: a machine's current report through the reader's check gives the very
// answer `capscout-report check` gives for that report's file: text, JSON and exit status.

#include "report_reader/reader_command.h"
#include "tests/fleet/fleet_fixture.h"

namespace fleet_test {

namespace {

// Adds reports to a store, runs the fleet's check and the reader's check with the same requirement
// words, and compares the two outcomes. Reader gives its run the same shape as the fixture's
// Fleet, with status, output and errors, so the two compare field by field. A second test makes
// calls that can have no answer and expects exit 2 with the reason among the errors.
const Card kOld = {"Old Card", "old.dll", 0x200, 0x200};
const Card kNew = {"New Card", "new.dll", 0x300, 0x300, true};

using CheckTest = FleetStoreTest;

Outcome Reader(const std::vector<std::string>& args) {
  Outcome run;
  run.status = report_reader::RunReader(args, run.out, run.err);
  return run;
}

TEST_P(CheckTest, AMachinesCurrentReportIsCheckedAsTheReaderChecksItsFile) {
  // The reports differ so that a wrong pick shows: the old one holds only a 0x200 card, so vs>=3.0
  // against it would give 1 where the case expects 0.
  const std::string old = Write("t1/DeviceDump.txt", BuildReport("DESK", {kOld}));
  const std::string current = Write("t2/DeviceDump.txt", BuildReport("DESK", {kNew, kOld}));
  // The current report is the latest by date, not the last added.
  ASSERT_EQ(0, Fleet({"add", "--date", "2026-12-10", store_, current}).status);
  ASSERT_EQ(0, Fleet({"add", "--date", "2026-12-01", store_, old}).status);
  const std::string requirements = Write("needs.txt", "# the game\nvs>=3.0\n");

  struct Case {
    std::vector<std::string> words;
    // Stated outright besides being compared with the reader's, since two checks wrong in the same
    // way would still agree.
    int status;
  };
  const Case cases[] = {
      {{"vs>=3.0", "ps>=3.0"}, 0},
      {{"vs>=2.0", "backbuffer=A2R10G10B10"}, 1},
      {{"--requirements", requirements}, 0},
      {{"vs>=3.0", "type=REF"}, 0},
  };
  for (const Case& c : cases) {
    for (const bool json : {false, true}) {
      SCOPED_TRACE(c.words[0] + (json ? " json" : " text"));
      std::vector<std::string> fleetArgs = {"check", store_, "DESK"};
      // The reader is given the path that was added, as the JSON answer names the report's file.
      std::vector<std::string> readerArgs = {"check", current};
      fleetArgs.insert(fleetArgs.end(), c.words.begin(), c.words.end());
      readerArgs.insert(readerArgs.end(), c.words.begin(), c.words.end());
      if (json) {
        fleetArgs.push_back("--json");
        readerArgs.push_back("--json");
      }
      const Outcome fleet = Fleet(fleetArgs);
      const Outcome reader = Reader(readerArgs);
      EXPECT_EQ(c.status, fleet.status) << fleet.err;
      EXPECT_EQ(reader.status, fleet.status);
      EXPECT_EQ("", fleet.err);
      EXPECT_EQ(reader.out, fleet.out);
      if (json) {
        EXPECT_EQ(current, nlohmann::json::parse(fleet.out)["report"]);
      }
    }
  }
}

TEST_P(CheckTest, AMachineNotInTheStoreOrNoRequirementIsTrouble) {
  // With DESK stored, NOBODY fails for its name and not because the store is empty.
  ASSERT_EQ(0, Fleet({"add", store_, Write("a.txt", BuildReport("DESK", {kOld}))}).status);
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"check", store_, "NOBODY", "vs>=2.0"}, "no machine 'NOBODY' in "},
      {{"check", store_, "DESK"}, "check needs requirements"},
      {{"check", store_}, "check needs a STORE and a MACHINE"},
      {{"check", store_, "DESK", "vs>=banana"}, "vs>=banana"},
      {{"check", "--last", store_, "DESK", "vs>=2.0"}, "option '--last' does not go with check"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const Outcome run = Fleet(c.args);
    // Exit 1 is an answer, requirements not met; trouble is 2 and leaves standard output empty.
    EXPECT_EQ(2, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_NE(std::string::npos, run.err.find(c.says)) << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, CheckTest, ::testing::ValuesIn(StoreKinds()), StoreKindName);

}  // namespace

}  // namespace fleet_test
