// capscout-fleet and hostile names: machine, computer and adapter names with control characters,
// quotes, markup and bytes that are not UTF-8 stay inert in text, JSON and the page.

#include "report_reader/text_bytes.h"
#include "tests/fleet/fleet_fixture.h"

namespace fleet_test {

namespace {

// A terminal's escape sequence, a tab, quotes and markup, and a Latin-1 byte.
const std::string kMachine = "\x1b[31mred\t\"&<>'\xc9";
const Card kHostile = {"<b>&amp;\"x\"</b> \x1b]0;title\x07", "evil<i>.dll", 0x300, 0x300};

using NamesTest = FleetStoreTest;

TEST_P(NamesTest, TextForAPersonShowsControlCharactersEscapedAndJsonStaysValid) {
  const std::string report = Write("a.txt", BuildReport("PC\x1b[2J", {kHostile}));
  Outcome run = Fleet({"add", "--date", "2026-12-01", "--machine", kMachine, store_, report});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("stored          \\x1b[31mred\\x09\"&<>'\\xc9")) << run.out;

  for (const std::vector<std::string>& query :
       {std::vector<std::string>{"list", store_}, {"coverage", store_}, {"coverage", store_, "vs>=3.0"},
        {"machines", store_, "ps>=3.0"}, {"history", store_, kMachine}}) {
    run = Fleet(query);
    EXPECT_EQ(0, run.status) << query[0] << run.err;
    EXPECT_EQ(std::string::npos, run.out.find('\x1b')) << query[0] << ": " << run.out;
    EXPECT_EQ(std::string::npos, run.out.find('\x07')) << query[0];
    EXPECT_EQ(std::string::npos, run.out.find('\xc9')) << query[0];

    std::vector<std::string> json = query;
    json.push_back("--json");
    run = Fleet(json);
    EXPECT_EQ(0, run.status) << query[0] << run.err;
    EXPECT_TRUE(nlohmann::json::accept(run.out)) << query[0] << ": " << run.out;
  }
  // Messages too: a machine that is not there is named escaped; tabs stay, as a server's own
  // messages indent their hints with them.
  run = Fleet({"history", store_, "\x1b[2J\tgone"});
  EXPECT_EQ(2, run.status);
  EXPECT_EQ(std::string::npos, run.err.find('\x1b')) << run.err;
  EXPECT_NE(std::string::npos, run.err.find("'\\x1b[2J\tgone'")) << run.err;

  const nlohmann::json list = FleetJson({"list", "--json", store_});
  ASSERT_EQ(1u, list["machines"].size());
  EXPECT_EQ(report_reader::Hex(kMachine), list["machines"][0]["machineHex"]);
}

INSTANTIATE_TEST_SUITE_P(Stores, NamesTest, ::testing::ValuesIn(StoreKinds()), StoreKindName);

}  // namespace

}  // namespace fleet_test
