// capscout-fleet's options where they mean nothing: an option a command would pass over, an empty
// value, two ways of naming the machine and a --date in the future (it would stay its machine's
// current report over every real one after it) are refused before anything is read or written.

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

TEST_F(OptionsTest, ADateInTheFutureIsRefusedAndNothingIsStored) {
  const std::string store = Path("fleet.db");
  const std::string report = Write("a.txt", BuildReport("ALPHA", {kCard}));
  const std::time_t now = std::time(nullptr);
  for (const std::string& date : {fleet::UtcText(now + 3 * 24 * 60 * 60), std::string("2999-01-01"),
                                  std::string("9999-12-31T23:59:59Z")}) {
    SCOPED_TRACE(date);
    const Outcome run = Fleet({"add", "--date", date, store, report});
    EXPECT_EQ(2, run.status);
    EXPECT_NE(std::string::npos, run.err.find("'" + date + "' is in the future")) << run.err;
    EXPECT_EQ("", run.out);
    EXPECT_FALSE(std::filesystem::exists(store));
  }
  // Now, and today's date in a zone east of UTC (a few hours ahead), are taken.
  const std::string today = fleet::UtcText(now);
  EXPECT_EQ(0, Fleet({"add", "--date", today, store, report}).status);
  const Outcome run = Fleet({"add", "--date", fleet::UtcText(now + 10 * 60 * 60).substr(0, 10), store, report});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(2u, FleetJson({"history", "--json", store, "ALPHA"})["reports"].size());
}

}  // namespace

}  // namespace fleet_test
