// The fleet's answers as CSV: list, coverage (with and without requirements) and machines, each
// read back by Python's csv module and checked against the same answer as text
// (csv_against_text.py), on both stores. Names hold what CSV must quote and letters beyond ASCII.
#include <cstdlib>
#include <fstream>

#include "tests/fleet/fleet_fixture.h"

namespace fleet_test {

namespace {

class CsvTest : public FleetStoreTest {
 protected:
  void SetUp() override {
    FleetStoreTest::SetUp();
    const Card pro{"Card, \"Pro\" Edition", "pro.dll", 0x300, 0x300};
    const Card old{"Old Card", "old.dll", 0x101, 0x104, true, false, 0x300};  // REF meets, HAL not
    const Card letters{"Карта 2", "k.dll", 0x200, 0x200, false, true};
    const struct {
      const char* machine;
      std::vector<Card> cards;
      const char* date;
    } reports[] = {
        {"PC, the second", {pro}, "2026-10-01"},
        {"PC, the second", {old}, "2026-11-01"},
        {"OLD", {old}, "2026-11-02"},
        {"ПК-ВАСЯ", {letters, pro}, "2026-12-01"},
    };
    for (const auto& report : reports) {
      const std::string file = Write(std::string(report.date) + ".txt", BuildReport(report.machine, report.cards));
      const Outcome run = Fleet({"add", "--date", report.date, store_, file});
      ASSERT_EQ(0, run.status) << run.err;
    }
  }

  // The answer of `args` as text and as CSV, checked against each other by Python.
  void CheckAgainstText(const char* kind, std::vector<std::string> args, int status) {
    SCOPED_TRACE(kind);
    const Outcome text = Fleet(args);
    ASSERT_EQ(status, text.status) << text.err;
    args.insert(args.begin() + 1, "--csv");
    const Outcome csv = Fleet(args);
    ASSERT_EQ(status, csv.status) << csv.err;
    EXPECT_EQ("", csv.err);
    const std::string command = std::string(CAPSCOUT_PYTHON) + " " + CAPSCOUT_TESTS + "/fleet/csv_against_text.py " +
                                kind + " " + Write(std::string(kind) + ".csv", csv.out) + " " +
                                Write(std::string(kind) + ".txt", text.out) + " 2>" + Path("python.err");
    EXPECT_EQ(0, std::system(command.c_str())) << Read("python.err") << "\n" << csv.out << "\n" << text.out;
  }

  std::string Read(const std::string& name) {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_P(CsvTest, EachAnswerAsCsvHoldsWhatItsTextShows) {
  CheckAgainstText("list", {"list", store_}, 0);
  CheckAgainstText("coverage", {"coverage", store_}, 0);
  CheckAgainstText("requirements", {"coverage", store_, "vs>=2.0", "ps>=2.0"}, 1);
  CheckAgainstText("machines", {"machines", store_, "vs>=2.0", "ps>=2.0"}, 1);
}

TEST_P(CsvTest, QuotedAsRfc4180WithOneRowAMachineAndAdapter) {
  const Outcome list = Fleet({"list", "--csv", store_});
  ASSERT_EQ(0, list.status) << list.err;
  EXPECT_EQ(0u, list.out.find("machine,date,reports,identityChanges,computer,source,adapter,adapterDescription,"
                              "adapterDriver,adapterDeviceName\r\n"))
      << list.out;
  // Its second report shares no adapter with its first: an identity change, marked.
  EXPECT_NE(std::string::npos, list.out.find("\"PC, the second\",2026-11-01T00:00:00Z,2,1,\"PC, the second\",")) << list.out;
  EXPECT_NE(std::string::npos, list.out.find(",0,Карта 2,k.dll,\\\\.\\DISPLAY1\r\n")) << list.out;
  EXPECT_NE(std::string::npos, list.out.find(",1,\"Card, \"\"Pro\"\" Edition\",pro.dll,")) << list.out;
  // With --list-machines, one row a share and machine.
  const Outcome names = Fleet({"coverage", "--csv", "--list-machines", store_});
  ASSERT_EQ(0, names.status) << names.err;
  EXPECT_EQ(0u, names.out.find("breakdown,value,count,total,share,machine\r\n")) << names.out;
  EXPECT_NE(std::string::npos, names.out.find("\r\ndeviceTypes,REF,2,3,0.6666666666666666,OLD\r\n"
                                              "deviceTypes,REF,2,3,0.6666666666666666,\"PC, the second\"\r\n"))
      << names.out;
  const Outcome both = Fleet({"list", "--csv", "--json", store_});
  EXPECT_EQ(2, both.status);
  EXPECT_NE(std::string::npos, both.err.find("give --json or --csv, not both")) << both.err;
  const Outcome history = Fleet({"history", "--csv", store_, "OLD"});
  EXPECT_EQ(2, history.status);
  EXPECT_NE(std::string::npos, history.err.find("option '--csv' does not go with history")) << history.err;
}

INSTANTIATE_TEST_SUITE_P(Stores, CsvTest, ::testing::ValuesIn(StoreKinds()), StoreKindName);

}  // namespace

}  // namespace fleet_test
