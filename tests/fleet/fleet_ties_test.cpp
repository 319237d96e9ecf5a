// Where the fleet's answers meet a tie, the rule that breaks it, each case differing from the
// one before in one thing: of two reports of one date, the one added last is the machine's
// current one; of two device types equally near the requirements, the first in the report is
// the one named.
#include <windows.h>
#include <d3d9.h>

#include <filesystem>

#include "tests/fleet/fleet_fixture.h"
#include "tests/report_text.h"

namespace fleet_test {

namespace {

const Card kFirst = {"First Card", "first.dll", 0x300, 0x300};
const Card kSecond = {"Second Card", "second.dll", 0x200, 0x200};

using TiesTest = FleetStoreTest;

struct Added {
  const char* report;  // "first" or "second"
  const char* date;
};

TEST_P(TiesTest, OfTwoReportsOfOneDateTheOneAddedLastIsTheMachinesCurrentReport) {
  const std::string first = Write("first.txt", BuildReport("PC", {kFirst}));
  const std::string second = Write("second.txt", BuildReport("PC", {kSecond}));
  const struct {
    const char* name;
    std::vector<std::vector<Added>> adds;  // one add command per entry, its reports in order
    const char* current;                   // the current report's adapter
  } cases[] = {
      {"first, then second, one date", {{{"first", "2026-12-01"}}, {{"second", "2026-12-01"}}}, "Second Card"},
      {"second, then first, one date", {{{"second", "2026-12-01"}}, {{"first", "2026-12-01"}}}, "First Card"},
      {"first, then second, in one add", {{{"first", "2026-12-01"}, {"second", "2026-12-01"}}}, "Second Card"},
      {"first, then second a day earlier", {{{"first", "2026-12-01"}}, {{"second", "2026-11-30"}}}, "First Card"},
      {"first, then second, then the first again on that date",
       {{{"first", "2026-12-01"}}, {{"second", "2026-12-01"}}, {{"first", "2026-12-01"}}}, "Second Card"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(Path(c.name));
    const std::string store = GetParam().location(Path(c.name));
    for (const std::vector<Added>& add : c.adds) {
      // One date an add: a batch of one date, or an add of its own.
      std::vector<std::string> args = {"add", "--date", add[0].date, store};
      for (const Added& report : add) args.push_back(std::string(report.report) == "first" ? first : second);
      const Outcome run = Fleet(args);
      ASSERT_EQ(0, run.status) << run.err;
    }
    const nlohmann::json list = FleetJson({"list", "--json", store});
    ASSERT_EQ(1u, list["machines"].size());
    EXPECT_EQ(c.current, list["machines"][0]["current"]["adapters"][0]["description"]);
    // The counts follow the current report: the machine counts once, on its hardware.
    const nlohmann::json coverage = FleetJson({"coverage", "--json", store});
    EXPECT_EQ(1, coverage["total"]);
    ASSERT_EQ(1u, coverage["adapters"].size()) << coverage["adapters"];
    EXPECT_NE(std::string::npos, coverage["adapters"][0].dump().find(c.current)) << coverage["adapters"];
  }
}

// A report of one adapter whose device types stand in the given order, each with its own
// shader versions.
struct DeviceLine {
  D3DDEVTYPE type;
  DWORD vertexShader, pixelShader;
};

std::string ReportOfDeviceTypes(const std::vector<DeviceLine>& lines) {
  fake::Machine machine;
  machine.AddAdapter().Named("Card", "card.dll", "\\\\.\\DISPLAY1");
  fake::Direct3D9 runtime(machine);
  report_text::ReportBuilder report("PC", true);
  report.Adapters(runtime);
  for (const DeviceLine& line : lines) {
    report.Candidate(report_text::Caps(0, line.type, line.vertexShader, line.pixelShader),
                     D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8);
  }
  return report.text();
}

TEST_P(TiesTest, OfTwoDeviceTypesEquallyNearTheFirstInTheReportIsNamed) {
  const DWORD vs11 = D3DVS_VERSION(1, 1), vs30 = D3DVS_VERSION(3, 0);
  const DWORD ps14 = D3DPS_VERSION(1, 4), ps30 = D3DPS_VERSION(3, 0);
  const struct {
    const char* name;
    std::vector<DeviceLine> lines;
    const char* named;
  } cases[] = {
      {"HAL misses one, SW misses one", {{D3DDEVTYPE_HAL, vs11, ps30}, {D3DDEVTYPE_SW, vs30, ps14}},
       "HAL: vertex shader 1.1, needs 2.0"},
      {"SW misses one, HAL misses one", {{D3DDEVTYPE_SW, vs30, ps14}, {D3DDEVTYPE_HAL, vs11, ps30}},
       "SW: pixel shader 1.4, needs 2.0"},
      // No tie: the nearer is named wherever it stands.
      {"HAL misses two, SW misses one", {{D3DDEVTYPE_HAL, vs11, ps14}, {D3DDEVTYPE_SW, vs30, ps14}},
       "SW: pixel shader 1.4, needs 2.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(Path(c.name));
    const std::string store = GetParam().location(Path(c.name));
    const std::string report = Write(std::string(c.name) + "/DeviceDump.txt", ReportOfDeviceTypes(c.lines));
    ASSERT_EQ(0, Fleet({"add", "--date", "2026-12-01", store, report}).status);
    const Outcome run = Fleet({"machines", store, "vs>=2.0", "ps>=2.0"});
    EXPECT_EQ(1, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("adapter 0 'Card' card.dll, " + std::string(c.named) + "\n")) << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, TiesTest, ::testing::ValuesIn(StoreKinds()), StoreKindName);

}  // namespace

}  // namespace fleet_test
