// Who is who in the fleet: a machine's new report that shares no adapter with its current one is
// told, kept and marked (two customers' PCs of one name); a report that keeps one of its
// adapters is the same PC changed.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>

#include "report_reader/text_bytes.h"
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
  // The page marks it where it lists the machine, OTHER not.
  // (Exit 0 or 1 as the page holds a verdict or not: the mark is what is looked at.)
  ASSERT_NE(2, Fleet({"html", store_, "vs>=3.0", "ps>=3.0", "-o", Path("page.html")}).status);
  std::string page;
  {
    std::ifstream in(Path("page.html"));
    page.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  EXPECT_NE(std::string::npos, page.find("<td class=\"machine\"><span class=\"name\">PC</span> <abbr class=\"identity\" title=\"(!) a report"))
      << page;
  EXPECT_NE(std::string::npos, page.find("<td class=\"machine\"><span class=\"name\">OTHER</span></td>")) << page;

  const nlohmann::json history = FleetJson({"history", "--json", store_, "PC"});
  ASSERT_EQ(4u, history["reports"].size());
  EXPECT_EQ(nullptr, history["reports"][1]["noAdapterInCommonWith"]);  // 2026-03-02
  EXPECT_EQ(nullptr, history["reports"][2]["noAdapterInCommonWith"]);  // 2026-03-05
  EXPECT_EQ(history["reports"][2]["report"], history["reports"][3]["noAdapterInCommonWith"]);
  EXPECT_EQ(history["reports"][3]["report"], history["reports"][0]["noAdapterInCommonWith"]);
}

// "ПК-ВАСЯ" as Capscout writes it on a Russian PC (code page 1251), and as letters.
const std::string kVasya1251 = "\xcf\xca-\xc2\xc0\xd1\xdf";
const std::string kVasya = "\xd0\x9f\xd0\x9a-\xd0\x92\xd0\x90\xd0\xa1\xd0\xaf";

// A support engineer's tickets: two customers whose PCs are both called PC, and a Russian
// customer's report as Capscout wrote it and as Notepad saved it again (UTF-8 with its mark).
class Tickets {
 public:
  explicit Tickets(FleetTest& test, const std::function<std::string(const std::string&, const std::string&)>& write)
      : acme(write("tickets/101/DeviceDump.txt", BuildReport("PC", {kGreen}))),
        globex(write("tickets/102/DeviceDump.txt", BuildReport("PC", {kRed}))),
        written(write("tickets/103/DeviceDump.txt", BuildReport(kVasya1251, {kBlue}))),
        resaved(write("tickets/104/DeviceDump.txt", "\xef\xbb\xbf" + BuildReport(kVasya, {kBlue}))) {
    (void)test;
  }
  std::string acme, globex, written, resaved;
};

TEST_P(IdentityTest, CustomersOfOneNameAndACodePageReportAreToldApartByAManifestAndACodePage) {
  const Tickets tickets(*this, [&](const std::string& name, const std::string& text) { return Write(name, text); });

  // By computer name, as the files come: the two PCs become one machine, told; the Russian
  // report becomes two machines, one of them in bytes, with a note naming the option.
  Outcome run = Fleet({"add", "--date", "2026-03-02", store_, tickets.acme, tickets.written});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("capscout-fleet: " + tickets.written + ": line 1 holds names that are not UTF-8, shown as \\xNN: give "
            "--codepage with the code page of the Windows that wrote it, such as 1251 (Cyrillic) or 1252 "
            "(Western European)\n",
            run.err);
  run = Fleet({"add", "--date", "2026-03-09", store_, tickets.globex, tickets.resaved});
  EXPECT_NE(std::string::npos, run.err.find("capscout-fleet: machine PC: no adapter in common with its report of "
                                            "2026-03-02 ('Green Card' green.dll; this one: 'Red Card' red.dll)"))
      << run.err;
  nlohmann::json list = FleetJson({"list", "--json", store_});
  ASSERT_EQ(3u, list["machines"].size());
  EXPECT_EQ("PC", list["machines"][0]["machine"]);
  EXPECT_EQ(1, list["machines"][0]["identityChanges"]);
  EXPECT_EQ(report_reader::Hex(kVasya1251), list["machines"][1]["machineHex"]);
  EXPECT_EQ(kVasya, list["machines"][2]["machine"]);
  // Shown as \xNN, in line with the other columns; and so typed back.
  const std::string shown = Fleet({"list", store_}).out;
  EXPECT_NE(std::string::npos, shown.find("\n\\xcf\\xca-\\xc2\\xc0\\xd1\\xdf  2026-03-02T00:00:00Z  1 ")) << shown;
  EXPECT_NE(std::string::npos, shown.find("\nPC (!)" + std::string(21, ' ') + "2026-03-09T00:00:00Z  2 ")) << shown;
  run = Fleet({"history", store_, "\\xcf\\xca-\\xc2\\xc0\\xd1\\xdf"});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("Machine \\xcf\\xca-\\xc2\\xc0\\xd1\\xdf: 1 report")) << run.out;

  // With a manifest naming each customer's machine and the code page: one machine per customer,
  // the names as letters, nothing to tell.
  const std::string store = GetParam().location(folder_ + "/named");
  std::filesystem::create_directories(folder_ + "/named");
  const std::string manifest = Write("tickets/export.csv",
                                     "file,machine,date,note\n"
                                     "101/DeviceDump.txt,acme-PC,2026-03-02,ticket 101\n"
                                     "102/DeviceDump.txt,globex-PC,2026-03-09,ticket 102\n"
                                     "103/DeviceDump.txt,,2026-03-02,ticket 103\n"
                                     "104/DeviceDump.txt,,2026-03-09,ticket 103 again\n");
  run = Fleet({"add", "--codepage", "1251", "--manifest", manifest, store});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("", run.err);
  list = FleetJson({"list", "--json", store});
  ASSERT_EQ(3u, list["machines"].size());
  EXPECT_EQ("acme-PC", list["machines"][0]["machine"]);
  EXPECT_EQ("globex-PC", list["machines"][1]["machine"]);
  EXPECT_EQ(kVasya, list["machines"][2]["machine"]);
  EXPECT_EQ(2, list["machines"][2]["reports"]);
  for (const nlohmann::json& machine : list["machines"]) EXPECT_EQ(0, machine["identityChanges"]);
  const Outcome text = Fleet({"list", store});
  // Columns line up in letters.
  EXPECT_NE(std::string::npos, text.out.find("\nglobex-PC  2026-03-09T00:00:00Z  1 ")) << text.out;
  EXPECT_NE(std::string::npos, text.out.find("\n" + kVasya + "    2026-03-09T00:00:00Z  2 ")) << text.out;
  const nlohmann::json history = FleetJson({"history", "--json", store, kVasya});
  ASSERT_EQ(2u, history["reports"].size());
  EXPECT_EQ("1251", history["reports"][0]["codepage"]);
  EXPECT_EQ("", history["reports"][1]["codepage"]);
  EXPECT_TRUE(history["changes"][0]["comparison"]["same"]);

  // The same file again in another code page: other names, stored again, and told.
  run = Fleet({"add", "--codepage", "1252", "--date", "2026-03-02", store, tickets.written});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_NE(std::string::npos,
            run.err.find(tickets.written + ": added before with its names read in code page 1251 (machine " + kVasya +
                         "); read in code page 1252 they are other names, so it is stored again (machine "
                         "\xc3\x8f\xc3\x8a-\xc3\x82\xc3\x80\xc3\x91\xc3\x9f)"))
      << run.err;
}

// A note about a report comes in the report's place among the messages, before what the files
// after it have to say, however many reports its group holds: a note told at the group's commit
// came after the complaints of every file read meanwhile.
TEST_P(IdentityTest, ANoteComesBeforeWhatTheFilesAfterItsReportSay) {
  ASSERT_EQ(0, Fleet({"add", "--date", "2026-03-02", store_, Write("a.txt", BuildReport("PC", {kGreen}))}).status);
  const std::string changed = Write("c.txt", BuildReport("PC", {kRed}));
  const std::string refused = Write("refused.txt", "PC\n\nnot an adapter line\n");
  const Outcome run = Fleet({"add", "--date", "2026-04-01", store_, changed, refused, Path("missing.txt"),
                             Write("d.txt", BuildReport("OTHER", {kBlue}))});
  EXPECT_EQ(2, run.status) << run.err;
  const size_t note = run.err.find("machine PC: no adapter in common");
  const size_t read = run.err.find(refused + ":");
  const size_t missing = run.err.find(Path("missing.txt") + ":");
  ASSERT_NE(std::string::npos, note) << run.err;
  ASSERT_NE(std::string::npos, read) << run.err;
  ASSERT_NE(std::string::npos, missing) << run.err;
  EXPECT_LT(note, read) << run.err;
  EXPECT_LT(read, missing) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Stores, IdentityTest, ::testing::ValuesIn(StoreKinds()), StoreKindName);

}  // namespace

}  // namespace fleet_test
