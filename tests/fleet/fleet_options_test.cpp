// capscout-fleet's options where they mean nothing: an option a command would pass over, an empty
// value, two ways of naming the machine, standard input named by its folder, a date in the future
// (given or a file's time: it would stay its machine's current report over every real one after
// it) and a date outside the years 1 to 9999 are refused before anything is written.

#include <utime.h>

#include <ctime>
#include <filesystem>

#include "fleet/fleet_date.h"
#include "tests/fleet/fleet_fixture.h"

namespace fleet_test {

namespace {

const Card kCard = {"First Card", "first.dll", 0x300, 0x300};

using OptionsTest = FleetTest;

TEST_F(OptionsTest, AnOptionACommandWouldPassOverIsRefusedAndNothingIsTouched) {
  const std::string store = Path("fleet.db");
  const std::string report = Write("a.txt", BuildReport("ALPHA", {kCard}));
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"add", "--json", store, report}, "option '--json' does not go with add"},
      {{"add", "--all-reports", store, report}, "option '--all-reports' does not go with add"},
      {{"add", "--requirements", report, store, report}, "option '--requirements' does not go with add"},
      {{"list", "--machine", "ALPHA", store}, "option '--machine' does not go with list"},
      {{"coverage", "--date", "2026-12-01", store}, "option '--date' does not go with coverage"},
      {{"html", "--json", store, "-o", Path("page.html")}, "option '--json' does not go with html"},
      {{"machines", "--list-machines", store, "vs>=2.0"}, "option '--list-machines' does not go with machines"},
      {{"add", "--machine", "", store, report}, "option '--machine' needs a value that is not empty"},
      {{"add", "--date=", store, report}, "option '--date' needs a value that is not empty"},
      {{"add", "--machine", "A", "--machine-from-folder", store, report},
       "give --machine or --machine-from-folder, not both"},
      {{"add", "--machine-from-folder", store, report, "-"},
       "--machine-from-folder: standard input has no folder to name its machine by"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const Outcome run = Fleet(c.args);
    EXPECT_EQ(2, run.status);
    EXPECT_NE(std::string::npos, run.err.find(c.says)) << run.err;
    EXPECT_EQ("", run.out);
    EXPECT_FALSE(std::filesystem::exists(store));
    EXPECT_FALSE(std::filesystem::exists(Path("page.html")));
  }
  // The same options where they belong are taken.
  EXPECT_EQ(0, Fleet({"add", "--machine", "A", "--date", "2026-12-01", store, report}).status);
  EXPECT_EQ(0, Fleet({"coverage", "--all-reports", "--json", store}).status);
  EXPECT_EQ(0, Fleet({"html", "--all-reports", store, "-o", Path("page.html")}).status);
}

// One rule for a date given and a file's time; each pair of cases differs in one thing.
TEST_F(OptionsTest, ADateInTheFutureIsRefusedWhetherGivenOrTheFilesTimeAndNothingIsStored) {
  const std::time_t now = std::time(nullptr);
  enum Source { kGiven, kFileTime };
  const struct {
    Source source;
    std::time_t when;
    bool taken;
  } cases[] = {
      {kGiven, now + 3 * 24 * 60 * 60, false},  {kFileTime, now + 3 * 24 * 60 * 60, false},
      // A few hours ahead: today in a zone east of UTC, or a clock a little fast.
      {kGiven, now + 10 * 60 * 60, true},       {kFileTime, now + 10 * 60 * 60, true},
      {kGiven, now, true},                      {kFileTime, now, true},
  };
  for (const auto& c : cases) {
    const std::string date = fleet::UtcText(c.when);
    SCOPED_TRACE(std::string(c.source == kGiven ? "--date " : "file time ") + date);
    const std::string store = Path("fleet.db");
    std::filesystem::remove(store);
    const std::string report = Write("a.txt", BuildReport("ALPHA", {kCard}));
    const utimbuf times{c.when, c.when};
    ASSERT_EQ(0, utime(report.c_str(), &times));
    const Outcome run = c.source == kGiven ? Fleet({"add", "--date", date, store, report}) : Fleet({"add", store, report});
    EXPECT_EQ(c.taken ? 0 : 2, run.status) << run.err;
    EXPECT_EQ(c.taken, std::filesystem::exists(store));
    if (c.taken) {
      EXPECT_EQ(date, FleetJson({"list", "--json", store})["machines"][0]["current"]["date"]);
    } else {
      EXPECT_NE(std::string::npos, run.err.find(c.source == kGiven ? "'" + date + "' is in the future"
                                                                   : report + ": its file time " + date + " is in the future"))
          << run.err;
    }
  }
  for (const char* date : {"2999-01-01", "9999-12-31T23:59:59Z"}) {
    SCOPED_TRACE(date);
    EXPECT_NE(std::string::npos, Fleet({"add", "--date", date, Path("fleet.db"), Path("a.txt")}).err.find("is in the future"));
  }
}

// Dates are kept as text that sorts as they do: years 1 to 9999 in UTC. Each pair differs in the
// zone's sign, which moves the time across an end.
TEST_F(OptionsTest, ADateOutsideTheYearsOneTo9999InUtcIsRefused) {
  const std::string report = Write("a.txt", BuildReport("ALPHA", {kCard}));
  const struct {
    const char* date;
    const char* kept;  // null: refused
  } cases[] = {
      {"0001-01-01T00:00:00+00:01", nullptr},
      {"0001-01-01T00:00:00-00:01", "0001-01-01T00:01:00Z"},
      {"0000-12-31", nullptr},
      {"0001-01-01", "0001-01-01T00:00:00Z"},
      {"9999-12-31T23:59:59-00:01", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    const std::string store = Path("fleet.db");
    std::filesystem::remove(store);
    const Outcome run = Fleet({"add", "--date", c.date, store, report});
    if (c.kept == nullptr) {
      EXPECT_EQ(2, run.status);
      EXPECT_NE(std::string::npos, run.err.find(std::string("'") + c.date + "' is outside the years 1 to 9999")) << run.err;
    } else {
      EXPECT_EQ(0, run.status) << run.err;
      EXPECT_EQ(c.kept, FleetJson({"list", "--json", store})["machines"][0]["current"]["date"]);
    }
  }
}

}  // namespace

}  // namespace fleet_test
