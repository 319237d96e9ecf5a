// capscout-fleet history: a machine's reports by date and what changed between them, in the
// comparison's terms.
#include "tests/fleet/fleet_fixture.h"

namespace fleet_test {

namespace {

using HistoryTest = FleetStoreTest;

TEST_P(HistoryTest, ADriverChangeShowsAsTheComparisonOfTheReportsAroundIt) {
  const Card before = {"Desk Card", "desk.dll", 0x200, 0x200};
  const Card after = {"Desk Card", "desk2.dll", 0x300, 0x200};
  // Added out of order; the same hardware again on the last date.
  ASSERT_EQ(0, Fleet({"add", "--date", "2026-12-10", store_,
                      Write("new.txt", BuildReport("DESK", {after}))}).status);
  ASSERT_EQ(0, Fleet({"add", "--date", "2026-12-01", store_,
                      Write("old.txt", BuildReport("DESK", {before}))}).status);
  ASSERT_EQ(0, Fleet({"add", "--date", "2026-12-20", store_,
                      Write("again.txt", BuildReport("DESK", {after}))}).status);
  ASSERT_EQ(0, Fleet({"add", store_, Write("other.txt", BuildReport("OTHER", {before}))}).status);

  const nlohmann::json history = FleetJson({"history", "--json", store_, "DESK"});
  ASSERT_EQ(3u, history["reports"].size());
  EXPECT_EQ("2026-12-01T00:00:00Z", history["reports"][0]["date"]);
  EXPECT_EQ("desk.dll", history["reports"][0]["adapters"][0]["driver"]);
  EXPECT_EQ("2026-12-10T00:00:00Z", history["reports"][1]["date"]);
  EXPECT_EQ("2026-12-20T00:00:00Z", history["reports"][2]["date"]);
  ASSERT_EQ(2u, history["changes"].size());
  const nlohmann::json change = history["changes"][0]["comparison"];
  EXPECT_FALSE(change["same"]);
  EXPECT_FALSE(change["adapters"][0]["same"]);
  EXPECT_EQ("desk.dll", change["adapters"][0]["a"]["driver"]);
  EXPECT_EQ("desk2.dll", change["adapters"][0]["b"]["driver"]);
  ASSERT_EQ(1u, change["devices"].size());
  ASSERT_EQ(1u, change["devices"][0]["changes"].size());
  EXPECT_EQ("vertex shader", change["devices"][0]["changes"][0]["capability"]);
  EXPECT_EQ("2.0", change["devices"][0]["changes"][0]["a"]);
  EXPECT_EQ("3.0", change["devices"][0]["changes"][0]["b"]);
  EXPECT_TRUE(history["changes"][1]["comparison"]["same"]);

  const Outcome text = Fleet({"history", store_, "DESK"});
  EXPECT_EQ(0, text.status) << text.err;
  EXPECT_NE(std::string::npos, text.out.find("Machine DESK: 3 reports\n")) << text.out;
  EXPECT_NE(std::string::npos,
            text.out.find("==== 2026-12-01T00:00:00Z -> 2026-12-10T00:00:00Z\n")) << text.out;
  EXPECT_NE(std::string::npos, text.out.find("  vertex shader            2.0 -> 3.0\n")) << text.out;
  EXPECT_NE(std::string::npos,
            text.out.find("==== 2026-12-10T00:00:00Z -> 2026-12-20T00:00:00Z\nNothing changed.\n"))
      << text.out;

  const Outcome missing = Fleet({"history", store_, "NOBODY"});
  EXPECT_EQ(2, missing.status);
  EXPECT_NE(std::string::npos, missing.err.find("no machine 'NOBODY' in " + store_)) << missing.err;
}

INSTANTIATE_TEST_SUITE_P(Stores, HistoryTest, ::testing::ValuesIn(StoreKinds()), StoreKindName);

}  // namespace

}  // namespace fleet_test
