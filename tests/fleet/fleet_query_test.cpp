// The fleet's answers, checked against counts made here from the reports as they were built:
// per machine on its current report, or over every report.
#include <filesystem>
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
    {"Beta 20", "beta.dll", 0x200, 0x200, false, true},  // the same adapter, other candidates
    {"Gamma <i>", "gamma.dll", 0x101, 0x104, true, true},
};

// One report as it was generated. Every expected count below is worked out from these rather than
// read back from the store.
struct Built {
  std::string machine, date;
  std::vector<size_t> cards;  // indexes into kCards
};

// The fleet: machines of one or two cards; some with older reports of other cards.
std::vector<Built> BuildFleet() {
  // A fixed seed makes the same fleet on every run, and plain % on the engine's output, which the
  // standard fixes, avoids distributions whose results vary between libraries.
  std::mt19937 random(23);
  std::vector<Built> reports;
  for (int m = 0; m < 24; ++m) {
    const std::string machine = "M" + std::to_string(m);
    // Multiples of five get three reports, the other multiples of three get two, the rest one. For
    // 24 machines that is 5 * 3 + 6 * 2 + 13 = 40 reports.
    const int count = m % 5 == 0 ? 3 : m % 3 == 0 ? 2 : 1;
    for (int r = 0; r < count; ++r) {
      // The day is the report's number within its machine, so dates are distinct per machine and
      // sort as text. The single digit after the 0 holds only while count stays below 10.
      Built built{machine, "2026-12-0" + std::to_string(1 + r) + "T12:00:00Z", {}};
      built.cards.push_back(random() % kCards.size());
      // About one report in three has a second card. It may be the same card again, which the
      // counting has to take as one.
      if (random() % 3 == 0) built.cards.push_back(random() % kCards.size());
      reports.push_back(built);
    }
  }
  return reports;
}

// What the coverage should say, counted from the built reports.
struct Expected {
  size_t total = 0;
  std::set<std::vector<size_t>> profiles;  // the distinct hardware: cards in adapter order
  std::map<std::string, size_t> vertexShader, pixelShader, deviceTypes, cells, adapters;
  // The machines behind each share, by breakdown and share.
  std::map<std::string, std::map<std::string, std::set<std::string>>> machines;
};

// The high part is the major version and the low byte the minor: 0x104 gives "1.4", 0x300 gives
// "3.0".
std::string Version(unsigned v) { return std::to_string(v >> 8) + "." + std::to_string(v & 0xFF); }

// Adds one report to the expectation. Everything a report has is first gathered into sets or
// maxima, so a machine with two cards adds at most one to any share.
void Count(Expected& expected, const Built& report) {
  ++expected.total;
  // The vector is compared in order, so the same two cards swapped are another profile. Cards 2
  // and 3 of kCards also make different profiles, although they share one adapter key.
  expected.profiles.insert(report.cards);
  unsigned vs = 0, ps = 0;
  std::set<std::string> types, cells, adapters;
  for (const size_t index : report.cards) {
    const Card& card = kCards[index];
    // Vertex and pixel versions are raised separately, so a report counts once under its best
    // version of each, not under every version its cards have.
    vs = std::max(vs, card.vertexShader);
    ps = std::max(ps, card.pixelShader);
    types.insert("HAL");
    if (card.withRef) types.insert("REF");
    // Each card yields four cells, two back buffers by two kinds of vertex processing, and six
    // when it has the A2R10G10B10 back buffer.
    for (const char* kind : {"hardware", "software"}) {
      cells.insert(std::string("X8R8G8B8 / A8R8G8B8 / ") + kind);
      cells.insert(std::string("X8R8G8B8 / X8R8G8B8 / ") + kind);
      if (card.a2r10) cells.insert(std::string("A2R10G10B10 / A2R10G10B10 / ") + kind);
    }
    // The driver belongs to the key because the two "Alpha 900" cards differ only there, while the
    // two "Beta 20" cards fall together under "Beta 20|beta.dll".
    adapters.insert(std::string(card.description) + "|" + card.driver);
  }
  ++expected.vertexShader[Version(vs)];
  ++expected.pixelShader[Version(ps)];
  for (const auto& type : types) ++expected.deviceTypes[type];
  for (const auto& cell : cells) ++expected.cells[cell];
  for (const auto& adapter : adapters) ++expected.adapters[adapter];
  // Names go into sets, so a set's size equals the share's count only when each machine is counted
  // once. Over all reports a machine would add to the count again but not to its set.
  auto& machines = expected.machines;
  machines["vertexShader"][Version(vs)].insert(report.machine);
  machines["pixelShader"][Version(ps)].insert(report.machine);
  for (const auto& type : types) machines["deviceTypes"][type].insert(report.machine);
  for (const auto& cell : cells) machines["cells"][cell].insert(report.machine);
  for (const auto& adapter : adapters) machines["adapters"][adapter].insert(report.machine);
}

// Rebuilds from a JSON share the text that Count makes for a cell, so both sides use the same key.
// substr(7) drops the seven characters ahead of the bare format name, and kinds.at throws on any
// other kind of vertex processing.
std::string CellOf(const nlohmann::json& share) {
  const std::map<std::string, std::string> kinds = {{"HARDWARE_VP", "hardware"}, {"SOFTWARE_VP", "software"}};
  auto name = [](const nlohmann::json& format) { return format["formats"][0].get<std::string>().substr(7); };
  return name(share["displayFormat"]) + " / " + name(share["backBufferFormat"]) + " / " +
         kinds.at(share["vertexProcessing"]);
}

// Gives a share of any breakdown the key Count used for it. What falls through to the last line is
// the two shader breakdowns, keyed by version.
std::string KeyOf(const nlohmann::json& share, const std::string& what) {
  if (what == "cells") return CellOf(share);
  if (what == "adapters") return share["description"].get<std::string>() + "|" + share["driver"].get<std::string>();
  if (what == "deviceTypes") return share["deviceType"];
  return share["version"];
}

// Turns a breakdown into a map that can be compared whole: a missing share, an extra one or one
// with count 0 all make it differ from the expected map, which holds no zeros.
std::map<std::string, size_t> Counts(const nlohmann::json& shares, const std::string& what) {
  std::map<std::string, size_t> counts;
  for (const auto& share : shares) {
    const std::string key = KeyOf(share, what);
    // Without this check a share listed twice would go unnoticed when its last count happened to
    // be right, since the assignment below overwrites.
    EXPECT_EQ(0u, counts.count(key)) << key << " shown twice";
    counts[key] = share["count"];
  }
  return counts;
}

// Loads the generated fleet into the store through the add command before each test, and keeps the
// built reports so that the tests can count for themselves.
class QueryTest : public FleetStoreTest {
 protected:
  void SetUp() override {
    FleetStoreTest::SetUp();
    built_ = BuildFleet();
    // Added in an order that is not the order of the dates.
    std::vector<size_t> order(built_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Only the indexes are shuffled. A later report may be stored before an earlier one, so a
    // store that took the last one added as current would give wrong answers here.
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    for (const size_t i : order) {
      std::vector<Card> cards;
      for (const size_t index : built_[i].cards) cards.push_back(kCards[index]);
      // The index in the file name keeps a machine's several reports apart. The cards are passed
      // in built order, which is the adapter order the profiles rely on.
      const std::string file = Write("r" + std::to_string(i) + ".txt", BuildReport(built_[i].machine, cards));
      const Outcome run = Fleet({"add", "--date", built_[i].date, store_, file});
      ASSERT_EQ(0, run.status) << run.err;
    }
  }

  // Counts either every report or the latest of each machine. The map points into built_, which
  // must not change meanwhile.
  Expected ExpectedOf(bool allReports) const {
    Expected expected;
    std::map<std::string, const Built*> current;
    for (const Built& report : built_) {
      if (allReports) Count(expected, report);
      // A new machine's entry starts as a null pointer, and the reference lets the next line
      // replace it in place. Dates share one format, so comparing text compares time: M0 ends on
      // its report of 2026-12-03.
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
    // Only the number of distinct profiles is compared, not which cards they hold.
    EXPECT_EQ(expected.profiles.size(), coverage["profiles"]);
  }
  // Guards the fleet itself: if no machine had more than one report, both modes would give the
  // same totals and the loop would prove nothing about the difference.
  EXPECT_NE(ExpectedOf(false).total, ExpectedOf(true).total);
}

// Uses the per-machine expectation, since names stand behind counts only in that mode. The last
// part checks that asking for names over all reports is refused with status 2.
TEST_P(QueryTest, EveryShareListsTheMachinesBehindIt) {
  const nlohmann::json coverage = FleetJson({"coverage", "--json", "--list-machines", store_});
  const Expected expected = ExpectedOf(false);
  for (const char* what : {"vertexShader", "pixelShader", "deviceTypes", "cells", "adapters"}) {
    SCOPED_TRACE(what);
    std::map<std::string, std::set<std::string>> shown;
    for (const auto& share : coverage[what]) {
      std::set<std::string>& names = shown[KeyOf(share, what)];
      for (const auto& name : share["machines"]) names.insert(name.get<std::string>());
      // The names were put in a set, so a machine listed twice under a share leaves fewer names
      // than the count and fails here.
      EXPECT_EQ(share["count"].get<size_t>(), names.size());
    }
    EXPECT_EQ(expected.machines.at(what), shown);
  }
  const Outcome reports = Fleet({"coverage", "--list-machines", "--all-reports", store_});
  EXPECT_EQ(2, reports.status);
  EXPECT_NE(std::string::npos, reports.err.find("not with --all-reports")) << reports.err;
}

TEST_P(QueryTest, AMachineWithThreeReportsCountsOnceAndOnlyItsLatest) {
  // M0 has three reports; its current one alone is counted, and the text says what it counts.
  const Outcome text = Fleet({"coverage", store_});
  EXPECT_EQ(0, text.status) << text.err;
  // Finding the text at position 0 means the output opens with this line, not merely that it
  // contains it.
  EXPECT_EQ(0u, text.out.find("24 machines, each counted once, on its current report\n")) << text.out;
  const Outcome all = Fleet({"coverage", "--all-reports", store_});
  EXPECT_EQ(0u, all.out.find(std::to_string(built_.size()) + " reports, every stored report counted\n")) << all.out;
  const nlohmann::json list = FleetJson({"list", "--json", store_});
  ASSERT_EQ(24u, list["machines"].size());
  EXPECT_EQ("M0", list["machines"][0]["machine"]);
  EXPECT_EQ(3, list["machines"][0]["reports"]);
  EXPECT_EQ("2026-12-03T12:00:00Z", list["machines"][0]["current"]["date"]);
}

// What a card misses of a requirement set, in the order of the requirements.
using Misses = std::vector<std::string>;
// A requirement set as typed on the command line, with an independent judgement of one card
// against it. The misses must be in the order of the words, because they are compared as ordered
// lists.
struct RequirementCase {
  std::vector<std::string> words;
  Misses (*misses)(const Card& card);
};

// Each set is met by some cards and missed by others: the first by cards 0 and 1, the second by
// card 3 alone, the third by cards 1 and 4.
const RequirementCase kRequirementCases[] = {
    {{"vs>=3.0", "ps>=3.0"},
     [](const Card& card) {
       Misses misses;
       if (card.vertexShader < 0x300) misses.push_back("vs>=3.0");
       if (card.pixelShader < 0x300) misses.push_back("ps>=3.0");
       return misses;
     }},
    {{"ps>=2.0", "backbuffer=A2R10G10B10"},
     [](const Card& card) {
       // A card with the back buffer has candidates without it too: its nearest misses the
       // fewest.
       Misses misses;
       // Card 4 has pixel shader 0x104, below 0x200, so it misses this one but has the back
       // buffer; card 0 is the other way round. Each misses exactly one, which gives ties between
       // nearest cards.
       if (card.pixelShader < 0x200) misses.push_back("ps>=2.0");
       if (!card.a2r10) misses.push_back("backbuffer=A2R10G10B10");
       return misses;
     }},
    {{"type=REF"},
     [](const Card& card) { return card.withRef ? Misses{} : Misses{"type=REF"}; }},
};

// Works out who meets, what the others miss and how each adapter fares, then compares that with
// both coverage and machines for the same words.
TEST_P(QueryTest, RequirementsCountMachinesThatMeetThemAndWhatTheOthersMiss) {
  std::map<std::string, const Built*> current;
  for (const Built& report : built_) {
    const Built*& latest = current[report.machine];
    if (latest == nullptr || latest->date < report.date) latest = &report;
  }
  for (const RequirementCase& c : kRequirementCases) {
    SCOPED_TRACE(c.words[0]);
    // Counted here: a machine meets when one of its cards misses nothing; otherwise it misses
    // what its first card with the fewest misses misses (the matcher's nearest, in report order).
    size_t meeting = 0;
    // missed counts machines per requirement, with counts machines that have an adapter, and
    // meetOn counts those on which that adapter itself meets.
    std::map<std::string, size_t> missed, with, meetOn;
    std::set<std::string> meetingMachines, missingMachines;
    for (const auto& entry : current) {
      const Misses* nearest = nullptr;
      std::vector<Misses> all;
      // All cards are judged before any pointer is taken, because nearest points into this vector
      // and growing it later would leave the pointer dangling.
      for (const size_t index : entry.second->cards) all.push_back(c.misses(kCards[index]));
      bool meets = false;
      std::map<std::string, bool> adapters;
      for (size_t i = 0; i < all.size(); ++i) {
        const Card& card = kCards[entry.second->cards[i]];
        bool& on = adapters[std::string(card.description) + "|" + card.driver];
        // Two cards of a machine can share an adapter key, as cards 2 and 3 do. The adapter then
        // meets if either does: with the A2R10G10B10 set, card 3 alone is enough.
        on = on || all[i].empty();
        meets = meets || all[i].empty();
        // The strict comparison keeps the first card on a tie. With cards 0 and 4 in that order
        // and the second set, each misses one requirement and card 0's back buffer is the one
        // counted.
        if (nearest == nullptr || all[i].size() < nearest->size()) nearest = &all[i];
      }
      for (const auto& adapter : adapters) {
        ++with[adapter.first];
        if (adapter.second) ++meetOn[adapter.first];
      }
      if (meets) {
        ++meeting;
        meetingMachines.insert(entry.first);
      } else {
        missingMachines.insert(entry.first);
        for (const std::string& word : *nearest) ++missed[word];
      }
    }
    // Both groups must occur, or one branch above would go untested. The exit status of 1 expected
    // below also depends on some machine missing.
    ASSERT_FALSE(meetingMachines.empty());
    ASSERT_FALSE(missingMachines.empty());

    std::vector<std::string> args = {"coverage", "--json", store_};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const Outcome run = Fleet(args);
    EXPECT_EQ(1, run.status) << run.err;
    const nlohmann::json coverage = nlohmann::json::parse(run.out);
    EXPECT_EQ(current.size(), coverage["total"]);
    EXPECT_EQ(meeting, coverage["meeting"]);
    std::map<std::string, size_t> shownMissed, shownWith, shownMeetOn;
    for (const auto& entry : coverage["missedRequirements"]) {
      // Requirements that nobody misses are dropped, because missed gets an entry only when
      // something is counted. The adapters' meeting counts below are treated the same way.
      if (entry["count"] > 0) shownMissed[entry["requirement"]] = entry["count"];
    }
    EXPECT_EQ(missed, shownMissed);
    for (const auto& adapter : coverage["adapters"]) {
      const std::string key = adapter["description"].get<std::string>() + "|" + adapter["driver"].get<std::string>();
      shownWith[key] = adapter["with"];
      if (adapter["meeting"] > 0) shownMeetOn[key] = adapter["meeting"];
    }
    EXPECT_EQ(with, shownWith);
    EXPECT_EQ(meetOn, shownMeetOn);

    // The same options and words are run again with only the command replaced, so both commands
    // answer the same question.
    args[0] = "machines";
    const Outcome list = Fleet(args);
    EXPECT_EQ(1, list.status) << list.err;
    const nlohmann::json machines = nlohmann::json::parse(list.out);
    std::set<std::string> shownMeeting, shownMissing;
    for (const auto& machine : machines["meeting"]) shownMeeting.insert(machine["machine"]);
    for (const auto& machine : machines["missing"]) {
      shownMissing.insert(machine["machine"]);
      const Built& report = *current.at(machine["machine"]);
      Misses fewest;
      // An empty list has size 0 and no card could beat it, so the first card has to be taken
      // without comparing.
      bool first = true;
      for (const size_t index : report.cards) {
        const Misses misses = c.misses(kCards[index]);
        if (first || misses.size() < fewest.size()) fewest = misses;
        first = false;
      }
      Misses shown;
      for (const auto& miss : machine["misses"]) {
        shown.push_back(miss["requirement"]);
        EXPECT_FALSE(miss["text"].get<std::string>().empty());
      }
      // Lists, not sets, are compared, so the misses must also appear in the order of the
      // requirements.
      EXPECT_EQ(fewest, shown) << machine["machine"];
    }
    EXPECT_EQ(meetingMachines, shownMeeting);
    EXPECT_EQ(missingMachines, shownMissing);
  }
}

TEST_P(QueryTest, MachinesSayWhatTheirNearestCandidateMissesInTheReportsTerms) {
  const Outcome run = Fleet({"machines", store_, "vs>=3.0", "ps>=3.0"});
  EXPECT_EQ(1, run.status) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("Requirements: vs>=3.0 ps>=3.0\n")) << run.out;
  EXPECT_NE(std::string::npos,
            run.out.find("adapter 0 'Beta 20' beta.dll, HAL: vertex shader 2.0, needs 3.0; pixel shader "))
      << run.out;
  // The lowest vertex shader in kCards is 0x101, exactly 1.1, so all 24 machines meet this and the
  // status is 0 instead of 1.
  const Outcome all = Fleet({"coverage", store_, "vs>=1.1"});
  EXPECT_EQ(0, all.status) << all.err;
  EXPECT_NE(std::string::npos, all.out.find("meet them  24     100.0%")) << all.out;
}

// Status 2 marks trouble, as opposed to 1 for a machine that misses. A valid requirement ahead of
// the bad one does not rescue the run, and nothing reaches standard output.
TEST_P(QueryTest, BadRequirementsAreTroubleWithTheirWordOrLine) {
  const std::string file = Write("needs.txt", "# our game\nvs>=2.0\nps>=two\n");
  const Outcome word = Fleet({"coverage", store_, "vs>=3.0", "texture>=big"});
  EXPECT_EQ(2, word.status);
  EXPECT_EQ("", word.out);
  EXPECT_NE(std::string::npos, word.err.find("capscout-fleet: bad requirement 'texture>=big'")) << word.err;
  const Outcome inFile = Fleet({"machines", "--requirements", file, store_});
  EXPECT_EQ(2, inFile.status);
  EXPECT_NE(std::string::npos, inFile.err.find("capscout-fleet: " + file + ":3: bad requirement 'ps>=two'")) << inFile.err;
  const Outcome none = Fleet({"machines", store_});
  EXPECT_EQ(2, none.status);
  EXPECT_NE(std::string::npos, none.err.find("machines needs requirements")) << none.err;
}

// A requirements file that holds none (the wrong file, or one still to be written) would pass
// every machine: trouble for every command that takes one, with words beside it or not. Each case
// differs from the one before in one thing: the command, the file, or a word beside it.
TEST_P(QueryTest, ARequirementsFileThatHoldsNoneIsTroubleForEveryCommand) {
  const std::string empty = Write("empty.txt", "");
  const std::string comments = Write("comments.txt", "# our game's minimum, to be written\n\n   \n");
  // Only the html command is given this path, but its absence is checked after every refused run,
  // so a refusal must come before the page is written.
  const std::string page = Path("page.html");
  const std::vector<std::string> commands[] = {
      {"coverage", store_}, {"machines", store_}, {"html", store_, "-o", page}, {"check", store_, "M1"}};
  for (const std::vector<std::string>& command : commands) {
    for (const std::string& file : {empty, comments}) {
      for (const bool withWord : {false, true}) {
        std::vector<std::string> args = command;
        args.insert(args.end(), {"--requirements", file});
        if (withWord) args.push_back("vs>=1.1");
        SCOPED_TRACE(args[0] + " " + file + (withWord ? " vs>=1.1" : ""));
        const Outcome run = Fleet(args);
        EXPECT_EQ(2, run.status);
        EXPECT_EQ("", run.out);
        EXPECT_EQ("capscout-fleet: " + file + " holds none: no requirement in it, only comments and blank lines\n", run.err);
        EXPECT_FALSE(std::filesystem::exists(page));
      }
    }
    // The same file with a requirement in it is taken.
    std::vector<std::string> args = command;
    args.insert(args.end(), {"--requirements", Write("one.txt", "# our game\nvs>=1.1\n")});
    SCOPED_TRACE(args[0] + " one.txt");
    // Either verdict will do here; the point is only that the file is no longer refused.
    EXPECT_NE(2, Fleet(args).status);
    // The html command may just have written the page. Left in place, it would fail the check for
    // its absence in the next command's runs.
    std::filesystem::remove(page);
  }
}

// Runs every test above once for each kind of store, with the kind in the test's name.
INSTANTIATE_TEST_SUITE_P(Stores, QueryTest, ::testing::ValuesIn(StoreKinds()), StoreKindName);

}  // namespace

}  // namespace fleet_test
