// Who is who in the fleet: a machine's new report that shares no adapter with its current one is
// told, kept and marked (two customers' PCs of one name); a report that keeps one of its
// adapters is the same PC changed.

#include "tests/fleet/fleet_fixture.h"

namespace fleet_test {

namespace {

const Card kGreen = {"Green Card", "green.dll", 0x300, 0x300};
const Card kRed = {"Red Card", "red.dll", 0x200, 0x200};
const Card kBlue = {"Blue Card", "blue.dll", 0x300, 0x200};

using IdentityTest = FleetStoreTest;

TEST_P(IdentityTest, AReportSharingNoAdapterWithTheCurrentOneIsToldKeptAndMarked) {
  ASSERT_EQ(0, Fleet({"add", "--date", "2026-03-02", store_, Write("a.txt", BuildReport("PC", {kGreen}))}).status);
  // The same PC with a second card: one adapter in common, nothing told.
  Outcome run = Fleet({"add", "--date", "2026-03-05", store_, Write("b.txt", BuildReport("PC", {kGreen, kBlue}))});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.err);
  // Another customer's PC of the same name.
  run = Fleet({"add", "--date", "2026-04-01", store_, Write("c.txt", BuildReport("PC", {kRed}))});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("capscout-fleet: machine PC: no adapter in common with its report of 2026-03-05 ('Green Card' "
            "green.dll, 'Blue Card' blue.dll; this one: 'Red Card' red.dll) \u2014 another PC of the same "
            "name? give --machine or a manifest\n",
            run.err);
  // Told against the current report, which an older report does not replace.
  run = Fleet({"add", "--date", "2026-01-01", store_, Write("d.txt", BuildReport("PC", {kBlue}))});
  EXPECT_NE(std::string::npos, run.err.find("its report of 2026-04-01 ('Red Card' red.dll; this one: 'Blue Card'"))
      << run.err;
  ASSERT_EQ(0, Fleet({"add", store_, Write("e.txt", BuildReport("OTHER", {kRed}))}).status);

  const nlohmann::json list = FleetJson({"list", "--json", store_});
  ASSERT_EQ(2u, list["machines"].size());
  EXPECT_EQ("OTHER", list["machines"][0]["machine"]);
  EXPECT_EQ(0, list["machines"][0]["identityChanges"]);
  EXPECT_EQ(2, list["machines"][1]["identityChanges"]);
  const Outcome text = Fleet({"list", store_});
  EXPECT_NE(std::string::npos, text.out.find("\nPC (!)  ")) << text.out;
  EXPECT_NE(std::string::npos, text.out.find("\nOTHER   ")) << text.out;
  EXPECT_NE(std::string::npos, text.out.find("(!) a report of this name shares no adapter")) << text.out;

  const nlohmann::json history = FleetJson({"history", "--json", store_, "PC"});
  ASSERT_EQ(4u, history["reports"].size());
  EXPECT_EQ(nullptr, history["reports"][1]["noAdapterInCommonWith"]);  // 2026-03-02
  EXPECT_EQ(nullptr, history["reports"][2]["noAdapterInCommonWith"]);  // 2026-03-05
  EXPECT_EQ(history["reports"][2]["report"], history["reports"][3]["noAdapterInCommonWith"]);
  EXPECT_EQ(history["reports"][3]["report"], history["reports"][0]["noAdapterInCommonWith"]);
}

INSTANTIATE_TEST_SUITE_P(Stores, IdentityTest, ::testing::ValuesIn(StoreKinds()), StoreKindName);

}  // namespace

}  // namespace fleet_test
