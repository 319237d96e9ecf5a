// The reference rasterizer is not the customer's card: a machine whose HAL misses and whose REF
// meets misses, in every answer the fleet gives, and each says that REF was left out; asked for
// by type=REF, REF is judged.
#include <fstream>

#include "tests/fleet/fleet_fixture.h"

namespace fleet_test {

namespace {

class ReferenceTest : public FleetStoreTest {
 protected:
  void SetUp() override {
    FleetStoreTest::SetUp();
    // DEV: a HAL of shader model 1 with a REF of model 3; GAME: a HAL of model 3, no REF.
    const Card dev{"Old Card", "old.dll", 0x101, 0x104, true, false, 0x300};
    const Card game{"New Card", "new.dll", 0x300, 0x300};
    for (const auto& [name, card] : {std::pair{"DEV", dev}, std::pair{"GAME", game}}) {
      const Outcome run = Fleet({"add", store_, Write(std::string(name) + ".txt", BuildReport(name, {card}))});
      ASSERT_EQ(0, run.status) << run.err;
    }
  }
};

TEST_P(ReferenceTest, AMachineWhoseHalMissesAndWhoseRefMeetsMisses) {
  const nlohmann::json coverage = FleetJson({"coverage", "--json", store_, "vs>=3.0"});
  EXPECT_EQ(1, coverage["meeting"]);
  EXPECT_EQ(1, coverage["missing"]);
  EXPECT_EQ(1, coverage["referenceLeftOut"]);
  EXPECT_EQ(nlohmann::json({{{"requirement", "vs>=3.0"}, {"count", 1}}}), coverage["missedRequirements"]);

  const Outcome text = Fleet({"coverage", store_, "vs>=3.0"});
  EXPECT_EQ(1, text.status);
  EXPECT_NE(std::string::npos, text.out.find("REF candidates left out on 1 machine (the reference rasterizer"))
      << text.out;

  const Outcome machines = Fleet({"machines", store_, "vs>=3.0"});
  EXPECT_EQ(1, machines.status);
  EXPECT_NE(std::string::npos, machines.out.find("Requirements: vs>=3.0\nREF candidates left out on 1 machine ("))
      << machines.out;
  EXPECT_NE(std::string::npos, machines.out.find("adapter 0 'Old Card' old.dll, HAL: vertex shader 1.1, needs 3.0"))
      << machines.out;
  const nlohmann::json list = FleetJson({"machines", "--json", store_, "vs>=3.0"});
  ASSERT_EQ(1u, list["missing"].size());
  EXPECT_EQ("DEV", list["missing"][0]["machine"]);
  EXPECT_EQ("HAL", list["missing"][0]["nearest"]["deviceType"]);
  EXPECT_EQ(1, list["referenceLeftOut"]);

  const Outcome page = Fleet({"html", store_, "vs>=3.0", "-o", Path("fleet.html")});
  EXPECT_EQ("", page.err);
  std::ifstream in(Path("fleet.html"));
  const std::string html((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(std::string::npos, html.find("id=\"reference-left-out\">REF candidates left out on 1 machine (")) << html;
}

TEST_P(ReferenceTest, TypeRefJudgesTheReferenceDevice) {
  const nlohmann::json coverage = FleetJson({"coverage", "--json", store_, "vs>=3.0", "type=REF"});
  EXPECT_EQ(1, coverage["meeting"]);
  EXPECT_EQ(0, coverage["referenceLeftOut"]);
  const nlohmann::json list = FleetJson({"machines", "--json", store_, "vs>=3.0", "type=REF"});
  ASSERT_EQ(1u, list["meeting"].size());
  EXPECT_EQ("DEV", list["meeting"][0]["machine"]);
  // Without a requirement the REF candidates would meet, both machines meet on HAL.
  EXPECT_EQ(2, FleetJson({"coverage", "--json", store_, "vs>=1.1"})["meeting"]);
}

INSTANTIATE_TEST_SUITE_P(Stores, ReferenceTest, ::testing::ValuesIn(StoreKinds()), StoreKindName);

}  // namespace

}  // namespace fleet_test
