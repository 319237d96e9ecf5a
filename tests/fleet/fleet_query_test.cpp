// The fleet's answers, checked against counts made here from the reports as they were built:
// per machine on its current report, or over every report.
#include <map>
#include <random>
#include <set>

#include "tests/fleet/fleet_fixture.h"

namespace fleet_test {

namespace {

// Cards that differ in what coverage counts: shader versions, a REF device, a back buffer.
const std::vector<Card> kCards = {
    {"Alpha 900", "alpha.dll", 0x300, 0x300},
    {"Alpha 900", "alpha2.dll", 0x300, 0x300, true},
    {"Beta 20", "beta.dll", 0x200, 0x200},
    {"Beta 20", "beta.dll", 0x200, 0x104, false, true},
    {"Gamma <i>", "gamma.dll", 0x101, 0x104, true, true},
};

struct Built {
  std::string machine, date;
  std::vector<size_t> cards;  // indexes into kCards
};

// The fleet: machines of one or two cards; some with older reports of other cards.
std::vector<Built> BuildFleet() {
  std::mt19937 random(23);
  std::vector<Built> reports;
  for (int m = 0; m < 24; ++m) {
    const std::string machine = "M" + std::to_string(m);
    const int count = m % 5 == 0 ? 3 : m % 3 == 0 ? 2 : 1;
    for (int r = 0; r < count; ++r) {
      Built built{machine, "2026-12-0" + std::to_string(1 + r) + "T12:00:00Z", {}};
      built.cards.push_back(random() % kCards.size());
      if (random() % 3 == 0) built.cards.push_back(random() % kCards.size());
      reports.push_back(built);
    }
  }
  return reports;
}

// What the coverage should say, counted from the built reports.
struct Expected {
  size_t total = 0;
  std::map<std::string, size_t> vertexShader, pixelShader, deviceTypes, cells, adapters;
};

std::string Version(unsigned v) { return std::to_string(v >> 8) + "." + std::to_string(v & 0xFF); }

void Count(Expected& expected, const Built& report) {
  ++expected.total;
  unsigned vs = 0, ps = 0;
  std::set<std::string> types, cells, adapters;
  for (const size_t index : report.cards) {
    const Card& card = kCards[index];
    vs = std::max(vs, card.vertexShader);
    ps = std::max(ps, card.pixelShader);
    types.insert("HAL");
    if (card.withRef) types.insert("REF");
    for (const char* kind : {"hardware", "software"}) {
      cells.insert(std::string("X8R8G8B8 / A8R8G8B8 / ") + kind);
      cells.insert(std::string("X8R8G8B8 / X8R8G8B8 / ") + kind);
      if (card.a2r10) cells.insert(std::string("A2R10G10B10 / A2R10G10B10 / ") + kind);
    }
    adapters.insert(std::string(card.description) + "|" + card.driver);
  }
  ++expected.vertexShader[Version(vs)];
  ++expected.pixelShader[Version(ps)];
  for (const auto& type : types) ++expected.deviceTypes[type];
  for (const auto& cell : cells) ++expected.cells[cell];
  for (const auto& adapter : adapters) ++expected.adapters[adapter];
}

std::string CellOf(const nlohmann::json& share) {
  const std::map<std::string, std::string> kinds = {{"HARDWARE_VP", "hardware"}, {"SOFTWARE_VP", "software"}};
  auto name = [](const nlohmann::json& format) { return format["formats"][0].get<std::string>().substr(7); };
  return name(share["displayFormat"]) + " / " + name(share["backBufferFormat"]) + " / " +
         kinds.at(share["vertexProcessing"]);
}

std::map<std::string, size_t> Counts(const nlohmann::json& shares, const std::string& what) {
  std::map<std::string, size_t> counts;
  for (const auto& share : shares) {
    std::string key;
    if (what == "cells") key = CellOf(share);
    else if (what == "adapters") key = share["description"].get<std::string>() + "|" + share["driver"].get<std::string>();
    else if (what == "deviceTypes") key = share["deviceType"];
    else key = share["version"];
    EXPECT_EQ(0u, counts.count(key)) << key << " shown twice";
    counts[key] = share["count"];
  }
  return counts;
}

class QueryTest : public FleetStoreTest {
 protected:
  void SetUp() override {
    FleetStoreTest::SetUp();
    built_ = BuildFleet();
    // Added in an order that is not the order of the dates.
    std::vector<size_t> order(built_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    for (const size_t i : order) {
      std::vector<Card> cards;
      for (const size_t index : built_[i].cards) cards.push_back(kCards[index]);
      const std::string file = Write("r" + std::to_string(i) + ".txt", BuildReport(built_[i].machine, cards));
      const Outcome run = Fleet({"add", "--date", built_[i].date, store_, file});
      ASSERT_EQ(0, run.status) << run.err;
    }
  }

  Expected ExpectedOf(bool allReports) const {
    Expected expected;
    std::map<std::string, const Built*> current;
    for (const Built& report : built_) {
      if (allReports) Count(expected, report);
      const Built*& latest = current[report.machine];
      if (latest == nullptr || latest->date < report.date) latest = &report;
    }
    if (!allReports) {
      for (const auto& entry : current) Count(expected, *entry.second);
    }
    return expected;
  }

  std::vector<Built> built_;
};

TEST_P(QueryTest, CoverageCountsEachMachineOnceOnItsCurrentReportOrEveryReport) {
  for (const bool allReports : {false, true}) {
    SCOPED_TRACE(allReports ? "--all-reports" : "per machine");
    std::vector<std::string> args = {"coverage", "--json", store_};
    if (allReports) args.push_back("--all-reports");
    const nlohmann::json coverage = FleetJson(args);
    const Expected expected = ExpectedOf(allReports);
    EXPECT_EQ(allReports ? "reports" : "machines", coverage["counting"]);
    EXPECT_EQ(expected.total, coverage["total"]);
    EXPECT_EQ(expected.vertexShader, Counts(coverage["vertexShader"], "vertexShader"));
    EXPECT_EQ(expected.pixelShader, Counts(coverage["pixelShader"], "pixelShader"));
    EXPECT_EQ(expected.deviceTypes, Counts(coverage["deviceTypes"], "deviceTypes"));
    EXPECT_EQ(expected.cells, Counts(coverage["cells"], "cells"));
    EXPECT_EQ(expected.adapters, Counts(coverage["adapters"], "adapters"));
  }
  EXPECT_NE(ExpectedOf(false).total, ExpectedOf(true).total);
}

TEST_P(QueryTest, AMachineWithThreeReportsCountsOnceAndOnlyItsLatest) {
  // M0 has three reports; its current one alone is counted, and the text says what it counts.
  const Outcome text = Fleet({"coverage", store_});
  EXPECT_EQ(0, text.status) << text.err;
  EXPECT_EQ(0u, text.out.find("24 machines, each counted once, on its current report\n")) << text.out;
  const Outcome all = Fleet({"coverage", "--all-reports", store_});
  EXPECT_EQ(0u, all.out.find(std::to_string(built_.size()) + " reports, every stored report counted\n")) << all.out;
  const nlohmann::json list = FleetJson({"list", "--json", store_});
  ASSERT_EQ(24u, list["machines"].size());
  EXPECT_EQ("M0", list["machines"][0]["machine"]);
  EXPECT_EQ(3, list["machines"][0]["reports"]);
  EXPECT_EQ("2026-12-03T12:00:00Z", list["machines"][0]["current"]["date"]);
}

INSTANTIATE_TEST_SUITE_P(Stores, QueryTest, ::testing::ValuesIn(StoreKinds()), StoreKindName);

}  // namespace

}  // namespace fleet_test
