// capscout-fleet add --date at the edges of time: a date in the future is refused, as it would
// stay its machine's current report over every real one after it; today's is taken.

#include <ctime>
#include <filesystem>

#include "fleet/fleet_date.h"
#include "tests/fleet/fleet_fixture.h"

namespace fleet_test {

namespace {

const Card kCard = {"First Card", "first.dll", 0x300, 0x300};

using DatesTest = FleetTest;

TEST_F(DatesTest, ADateInTheFutureIsRefusedAndNothingIsStored) {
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
