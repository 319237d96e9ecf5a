// The fleet page: written with exit status 0 whatever its verdict; the share that meets the
// requirements per month, each machine on its report as of that month; and, laid out by headless
// Chromium at 1280 and 400 px (page_layout.py), no sideways scroll (the document as wide as the
// viewport), names and dates each on one line, the chart with a point a month and a contents
// list of every section. On both stores.
#include <cstdio>
#include <fstream>

#include "tests/fleet/fleet_fixture.h"

namespace fleet_test {

namespace {

const char kLongName[] = "customer-workstation-of-the-support-desk-with-a-name-longer-than-a-phone-is-wide";

class PageTest : public FleetStoreTest {
 protected:
  void SetUp() override {
    FleetStoreTest::SetUp();
    const Card old{"Old Card With A Long Description Of Its Maker", "old.dll", 0x101, 0x104};
    const Card good{"Good Card", "good.dll", 0x300, 0x300};
    // January: one machine, missing; February and March: two, one meeting; April: the first
    // machine's new card meets, and a third machine, of a long name, misses.
    const struct {
      const char* machine;
      Card card;
      const char* date;
    } reports[] = {
        {"M1", old, "2026-01-15"},
        {"M2", good, "2026-02-10"},
        {"M1", good, "2026-04-02"},
        {kLongName, old, "2026-04-20"},
    };
    for (const auto& report : reports) {
      const std::string file = Write(std::string(report.date) + ".txt", BuildReport(report.machine, {report.card}));
      const Outcome run = Fleet({"add", "--date", report.date, store_, file});
      ASSERT_EQ(0, run.status) << run.err;
    }
  }

  std::string Page() {
    const Outcome run = Fleet({"html", store_, "vs>=2.0", "-o", Path("fleet.html")});
    EXPECT_EQ(0, run.status) << run.err;
    std::ifstream in(Path("fleet.html"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_P(PageTest, TheShareThatMeetsByMonthCountsEachMachineOnItsReportOfThatMonth) {
  const std::string html = Page();
  // One point a month, January to April, the month without reports included.
  const char* const titles[] = {
      "<title>2026-01: 0 of 1 machines (0.0%)</title>",
      "<title>2026-02: 1 of 2 machines (50.0%)</title>",
      "<title>2026-03: 1 of 2 machines (50.0%)</title>",
      "<title>2026-04: 2 of 3 machines (66.7%)</title>",
  };
  size_t at = html.find("<svg class=\"over-time\" id=\"over-time-chart\"");
  ASSERT_NE(std::string::npos, at) << html;
  for (const char* title : titles) {
    at = html.find(title, at);
    EXPECT_NE(std::string::npos, at) << title;
  }
  // The verdict is still the current reports': two of three machines meet.
  EXPECT_NE(std::string::npos, html.find("<strong class=\"meeting\">2</strong> of 3 machines meet them")) << html;
  // Coverage keeps its status for a miss; the page's is 0 once written.
  EXPECT_EQ(1, Fleet({"coverage", store_, "vs>=2.0"}).status);
}

TEST_P(PageTest, NoSidewaysScrollAt1280Or400PixelsAndNamesAndDatesStayWhole) {
  Page();
  const std::string artifacts = std::string(CAPSCOUT_PAGE_ARTIFACTS) + "/" + GetParam().name;
  const std::string command = std::string(CAPSCOUT_DEBIAN_PYTHON) + " " + CAPSCOUT_TESTS + "/fleet/page_layout.py " +
                              Path("fleet.html") + " " + artifacts + " 1280 400 2>" + Path("layout.err");
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) out.append(buffer, got);
    EXPECT_EQ(0, pclose(pipe)) << out;
  }
  std::ifstream err(Path("layout.err"));
  const nlohmann::json layout = nlohmann::json::parse(out, nullptr, false);
  ASSERT_FALSE(layout.is_discarded()) << out << std::string(std::istreambuf_iterator<char>(err), {});
  for (const char* width : {"1280", "400"}) {
    SCOPED_TRACE(width);
    const nlohmann::json& at = layout[width];
    EXPECT_EQ(std::stoi(width), at["window"]);
    EXPECT_EQ(at["viewport"], at["document"]);
    EXPECT_EQ(nlohmann::json::array(), at["broken"]);
    EXPECT_EQ(4, at["points"]);
    EXPECT_EQ(at["sections"], at["contents"]);
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, PageTest, ::testing::ValuesIn(StoreKinds()), StoreKindName);

}  // namespace

}  // namespace fleet_test
