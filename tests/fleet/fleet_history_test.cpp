// capscout-fleet history: a machine's reports by date and what changed between them, in the
// comparison's terms.
#include <filesystem>

#include "tests/fleet/fleet_fixture.h"

namespace fleet_test {

namespace {

using HistoryTest = FleetStoreTest;

// Checks both the JSON and the text form of a history whose reports were added out of date order.
TEST_P(HistoryTest, ADriverChangeShowsAsTheComparisonOfTheReportsAroundIt) {
  const Card before = {"Desk Card", "desk.dll", 0x200, 0x200};
  // Only the driver and the vertex shader differ from the first card, so exactly one capability
  // change is expected below.
  const Card after = {"Desk Card", "desk2.dll", 0x300, 0x200};
  // Added out of order; the same hardware again on the last date.
  ASSERT_EQ(0, Fleet({"add", "--date", "2026-12-10", store_,
                      Write("new.txt", BuildReport("DESK", {after}))}).status);
  ASSERT_EQ(0, Fleet({"add", "--date", "2026-12-01", store_,
                      Write("old.txt", BuildReport("DESK", {before}))}).status);
  ASSERT_EQ(0, Fleet({"add", "--date", "2026-12-20", store_,
                      Write("again.txt", BuildReport("DESK", {after}))}).status);
  // A second machine in the same store, whose report must not be counted in DESK's history.
  ASSERT_EQ(0, Fleet({"add", store_, Write("other.txt", BuildReport("OTHER", {before}))}).status);

  const nlohmann::json history = FleetJson({"history", "--json", store_, "DESK"});
  ASSERT_EQ(3u, history["reports"].size());
  // Sorted by date although added as the 10th, the 1st and the 20th; a bare date is shown as
  // midnight UTC.
  EXPECT_EQ("2026-12-01T00:00:00Z", history["reports"][0]["date"]);
  EXPECT_EQ("desk.dll", history["reports"][0]["adapters"][0]["driver"]);
  EXPECT_EQ("2026-12-10T00:00:00Z", history["reports"][1]["date"]);
  EXPECT_EQ("2026-12-20T00:00:00Z", history["reports"][2]["date"]);
  // One change per neighbouring pair, so three reports give two.
  ASSERT_EQ(2u, history["changes"].size());
  const nlohmann::json change = history["changes"][0]["comparison"];
  EXPECT_FALSE(change["same"]);
  EXPECT_FALSE(change["adapters"][0]["same"]);
  EXPECT_EQ("desk.dll", change["adapters"][0]["a"]["driver"]);
  EXPECT_EQ("desk2.dll", change["adapters"][0]["b"]["driver"]);
  // The card has only a HAL device, so its four candidate lines must come out as a single device.
  ASSERT_EQ(1u, change["devices"].size());
  ASSERT_EQ(1u, change["devices"][0]["changes"].size());
  EXPECT_EQ("vertex shader", change["devices"][0]["changes"][0]["capability"]);
  EXPECT_EQ("2.0", change["devices"][0]["changes"][0]["a"]);
  EXPECT_EQ("3.0", change["devices"][0]["changes"][0]["b"]);
  // The last two reports describe the same hardware; their pair is still listed, marked as the
  // same.
  EXPECT_TRUE(history["changes"][1]["comparison"]["same"]);

  const Outcome text = Fleet({"history", store_, "DESK"});
  EXPECT_EQ(0, text.status) << text.err;
  EXPECT_NE(std::string::npos, text.out.find("Machine DESK: 3 reports\n")) << text.out;
  EXPECT_NE(std::string::npos,
            text.out.find("==== 2026-12-01T00:00:00Z -> 2026-12-10T00:00:00Z\n")) << text.out;
  // The run of spaces is part of the expected text, so a change to the column width breaks this.
  EXPECT_NE(std::string::npos, text.out.find("  vertex shader            2.0 -> 3.0\n")) << text.out;
  EXPECT_NE(std::string::npos,
            text.out.find("==== 2026-12-10T00:00:00Z -> 2026-12-20T00:00:00Z\nNothing changed.\n"))
      << text.out;

  const Outcome missing = Fleet({"history", store_, "NOBODY"});
  // An unknown machine is an error with status 2, not an empty history.
  EXPECT_EQ(2, missing.status);
  EXPECT_NE(std::string::npos, missing.err.find("no machine 'NOBODY' in " + store_)) << missing.err;
}

// Run from the scratch folder, so that a report can be named by a relative path.
class WorkingFolder {
 public:
  // The old folder is saved by the initializer, before the body moves to the new one.
  explicit WorkingFolder(const std::string& folder) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  // Goes back even when a failed ASSERT returns early, so the process is not left in a scratch
  // folder that TearDown removes.
  ~WorkingFolder() { std::filesystem::current_path(before_); }

 private:
  std::filesystem::path before_;
};

// Each report differs from the one before in a known way, so the text shows which pair was
// compared.
TEST_P(HistoryTest, LastShowsTheLatestChangeOnlyAndEverySourceIsAbsolute) {
  const Card first = {"Desk Card", "desk.dll", 0x200, 0x200};
  const Card second = {"Desk Card", "desk2.dll", 0x300, 0x200};
  // Only the pixel shader and the driver change in this last step; the vertex shader changed in
  // the step before.
  const Card third = {"Desk Card", "desk3.dll", 0x300, 0x300};
  Write("t1/DeviceDump.txt", BuildReport("DESK", {first}));
  Write("t2/DeviceDump.txt", BuildReport("DESK", {second}));
  Write("t3/DeviceDump.txt", BuildReport("DESK", {third}));
  {
    // Relative paths resolve only inside this block. The store's location still works here, since
    // the SQLite file is named under the absolute scratch folder.
    const WorkingFolder here(folder_);
    ASSERT_EQ(0, Fleet({"add", "--date", "2026-12-03", store_, "t3/DeviceDump.txt"}).status);
    // Names the same file by a detour; the stored source must have the dots resolved.
    ASSERT_EQ(0, Fleet({"add", "--date", "2026-12-01", store_, "./t1/../t1/DeviceDump.txt"}).status);
    // Given a folder, the command is expected to find the DeviceDump.txt in it and record that
    // file as the source.
    ASSERT_EQ(0, Fleet({"add", "--date", "2026-12-02", store_, "t2"}).status);
  }
  const nlohmann::json whole = FleetJson({"history", "--json", store_, "DESK"});
  ASSERT_EQ(3u, whole["reports"].size());
  // Path builds on the folder under /tmp, so these are absolute, and they follow the dates rather
  // than the order of adding.
  EXPECT_EQ(Path("t1/DeviceDump.txt"), whole["reports"][0]["source"]);
  EXPECT_EQ(Path("t2/DeviceDump.txt"), whole["reports"][1]["source"]);
  EXPECT_EQ(Path("t3/DeviceDump.txt"), whole["reports"][2]["source"]);

  const nlohmann::json last = FleetJson({"history", "--json", "--last", store_, "DESK"});
  // One change needs the two reports around it, so the report of the 1st drops out.
  ASSERT_EQ(2u, last["reports"].size());
  EXPECT_EQ("2026-12-02T00:00:00Z", last["reports"][0]["date"]);
  EXPECT_EQ("2026-12-03T00:00:00Z", last["reports"][1]["date"]);
  ASSERT_EQ(1u, last["changes"].size());
  // The shortened history must carry the very same change as the second one of the whole history.
  EXPECT_EQ(whole["changes"][1], last["changes"][0]);

  const Outcome text = Fleet({"history", "--last", store_, "DESK"});
  EXPECT_EQ(0, text.status) << text.err;
  EXPECT_NE(std::string::npos, text.out.find("Machine DESK: 2 reports\n")) << text.out;
  EXPECT_NE(std::string::npos, text.out.find("==== 2026-12-02T00:00:00Z -> 2026-12-03T00:00:00Z\n")) << text.out;
  EXPECT_NE(std::string::npos, text.out.find("  pixel shader             2.0 -> 3.0\n")) << text.out;
  // Neither the oldest report nor the vertex shader change that followed it may leak into the
  // text.
  EXPECT_EQ(std::string::npos, text.out.find("2026-12-01")) << text.out;
  EXPECT_EQ(std::string::npos, text.out.find("vertex shader")) << text.out;
  EXPECT_NE(std::string::npos, text.out.find(Path("t3/DeviceDump.txt"))) << text.out;

  // A machine of one report has no change to show: it is shown alone.
  ASSERT_EQ(0, Fleet({"add", store_, Write("solo.txt", BuildReport("SOLO", {first}))}).status);
  const nlohmann::json solo = FleetJson({"history", "--json", "--last", store_, "SOLO"});
  EXPECT_EQ(1u, solo["reports"].size());
  // With a single report there is no pair to compare, so the list of changes is empty but the
  // command still succeeds.
  EXPECT_EQ(0u, solo["changes"].size());
}

// Runs each test above once per store kind. The kind's name becomes part of the test's name, so it
// must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Stores, HistoryTest, ::testing::ValuesIn(StoreKinds()), StoreKindName);

}  // namespace

}  // namespace fleet_test
