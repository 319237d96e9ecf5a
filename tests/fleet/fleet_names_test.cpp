// capscout-fleet and hostile names: machine, computer and adapter names with control characters,
// quotes, markup and bytes that are not UTF-8 stay inert in text, JSON and the page.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fleet/fleet_schema.h"
#include "report_reader/text_bytes.h"
#include "tests/fleet/fleet_fixture.h"

namespace fleet_test {

namespace {

// A terminal's escape sequence, a tab, quotes and markup, and a Latin-1 byte.
const std::string kMachine = "\x1b[31mred\t\"&<>'\xc9";
const Card kHostile = {"<b>&amp;\"x\"</b> \x1b]0;title\x07", "evil<i>.dll", 0x300, 0x300};

using NamesTest = FleetStoreTest;

std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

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

// Each class of control character, one a case, in a machine's name beside a plain name: the
// text shows it escaped with its columns as wide as what is shown, and so does the page (where a
// browser would drop it or draw a box); a byte that is not UTF-8 is \xNN in text, U+FFFD on the
// page.
TEST_P(NamesTest, EachClassOfControlCharacterIsShownEscapedInTextAndOnThePageWithColumnsAligned) {
  const std::string report = Write("a.txt", BuildReport("PC", {kHostile}));
  const struct {
    const char* what;
    std::string raw, text, page;
  } cases[] = {
      {"escape", "\x1b", "\\x1b", "\\x1b"},
      {"bell", "\x07", "\\x07", "\\x07"},
      {"backspace", "\x08", "\\x08", "\\x08"},
      {"carriage return", "\r", "\\x0d", "\\x0d"},
      {"tab", "\t", "\\x09", "\\x09"},
      {"delete", "\x7f", "\\x7f", "\\x7f"},
      {"C1 control sequence introducer", "\xc2\x9b", "\\xc2\\x9b", "\\xc2\\x9b"},
      {"byte that is not UTF-8", "\xc9", "\\xc9", "&#xFFFD;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::create_directories(Path(c.what));
    const std::string store = GetParam().location(Path(c.what));
    const std::string machine = "a" + c.raw + "b";
    ASSERT_EQ(0, Fleet({"add", "--date", "2026-12-01", "--machine", machine, store, report}).status);
    ASSERT_EQ(0, Fleet({"add", "--date", "2026-12-01", "--machine", "abcdefghijklmn", store, report}).status);
    const Outcome list = Fleet({"list", store});
    EXPECT_EQ(std::string::npos, list.out.find(c.raw)) << list.out;
    const size_t shown = list.out.find("\na" + c.text + "b ");
    const size_t plain = list.out.find("\nabcdefghijklmn ");
    ASSERT_NE(std::string::npos, shown) << list.out;
    ASSERT_NE(std::string::npos, plain) << list.out;
    // The date column starts at one place on both lines.
    EXPECT_EQ(list.out.find("2026-12-01", plain) - plain, list.out.find("2026-12-01", shown) - shown) << list.out;

    const std::string page = Path(std::string(c.what) + "/page.html");
    // The page names the machines that miss its requirements: here, both (written: status 0).
    ASSERT_EQ(0, Fleet({"html", store, "type=REF", "-o", page}).status);
    const std::string html = FileBytes(page);
    EXPECT_NE(std::string::npos, html.find("a" + c.page + "b")) << html.substr(0, 3000);
    EXPECT_EQ(std::string::npos, html.find(machine));
  }
}

// Text that does not shrink when a server compresses it: an index row holds it as long as it is.
std::string Varied(size_t length, unsigned seed) {
  std::string text;
  for (unsigned x = seed; text.size() < length;) {
    x = x * 1103515245u + 12345u;
    text += static_cast<char>('!' + (x >> 16) % 94);
  }
  return text;
}

TEST_P(NamesTest, NamesUpToTheLimitAreStoredOnBothStoresAndLongerOnesRefusedWithOneMessage) {
  const size_t limit = fleet::kLongestName;
  const std::string longest = Varied(limit, 1), driver = Varied(limit, 2), over = Varied(limit + 1, 3);
  // As long as a server's index refused before the limit ("index row size 2840 exceeds ...").
  const std::string huge = Varied(2800, 4);
  const struct {
    const char* name;
    std::string machine, computer, description, driver;
    const char* refused;  // what the message names; null when stored
  } cases[] = {
      {"every name as long as a store keeps", longest, longest, longest, driver, nullptr},
      {"a longer machine name", over, "PC", "Card", "card.dll", "machine name"},
      {"a longer computer name", "M1", over, "Card", "card.dll", "computer name"},
      {"a longer adapter description", "M2", "PC", over, "card.dll", "adapter description"},
      {"a description longer than a server indexes", "M4", "PC", huge, "card.dll", "adapter description"},
      {"a longer driver", "M3", "PC", "Card", over, "adapter driver"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Windows gives an adapter's description and driver 511 bytes at most; a report written by
    // hand has any length.
    const Card card = {"@DESCRIPTION@", "@DRIVER@", 0x300, 0x300};
    std::string text = BuildReport(c.computer, {card});
    text.replace(text.find(card.description), std::strlen(card.description), c.description);
    text.replace(text.find(card.driver), std::strlen(card.driver), c.driver);
    const std::string report = Write("r.txt", text);
    const Outcome run = Fleet({"add", "--machine", c.machine, store_, report, report});
    if (c.refused == nullptr) {
      EXPECT_EQ(0, run.status) << run.err;
      EXPECT_NE(std::string::npos, run.out.find("1 stored, 1 already in the store, 0 refused")) << run.out;
      continue;
    }
    EXPECT_EQ(2, run.status);
    const size_t length = std::max({c.machine.size(), c.computer.size(), c.description.size(), c.driver.size()});
    const std::string refusal = report + ": refused: its " + c.refused + " is " + std::to_string(length) +
                                " bytes long; a store keeps names of at most " + std::to_string(limit) + " bytes\n";
    EXPECT_EQ("capscout-fleet: " + refusal + "capscout-fleet: " + refusal, run.err);
    EXPECT_NE(std::string::npos, run.out.find("0 stored, 0 already in the store, 2 refused")) << run.out;
  }
  EXPECT_EQ(1u, FleetJson({"list", "--json", store_})["machines"].size());
}

INSTANTIATE_TEST_SUITE_P(Stores, NamesTest, ::testing::ValuesIn(StoreKinds()), StoreKindName);

}  // namespace

}  // namespace fleet_test
