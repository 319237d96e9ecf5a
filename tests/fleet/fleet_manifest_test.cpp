// capscout-fleet add --manifest: one call adds each report a CSV file lists under its own
// machine, date and note; a bad row is told by its line and the others are added.

#include <filesystem>

#include "tests/fleet/fleet_fixture.h"

namespace fleet_test {

namespace {

// Description and driver differ on each card, so reports built from different cards have no
// adapter in common, and the adapters shown in a history tell which report was filed under which
// machine.
const Card kAcme = {"Acme Card", "acme.dll", 0x300, 0x300};
const Card kGlobex = {"Globex Card", "globex.dll", 0x200, 0x200};
const Card kInitech = {"Initech Card", "initech.dll", 0x300, 0x200};

using ManifestTest = FleetStoreTest;

// Good and bad rows are mixed on purpose: rows 2, 3 and 8 are stored, the other six that hold text
// are each told, and the exit status is 2 although three reports went in.
TEST_P(ManifestTest, EachRowIsAddedUnderItsMachineDateAndNoteAndBadRowsAreToldByLine) {
  // Three customers' PCs, all of one computer name.
  Write("tickets/4711/DeviceDump.txt", BuildReport("PC", {kAcme}));
  Write("tickets/4712/DeviceDump.txt", BuildReport("PC", {kGlobex}));
  Write("tickets/4713/DeviceDump.txt", BuildReport("PC", {kInitech}));
  const std::string manifest = Write("export/tickets.csv",
                                     "file,machine,date,note\n"
                                     "../tickets/4711/DeviceDump.txt,acme-PC,2026-03-02,ticket 4711\n"
                                     "../tickets/4712,globex-PC,2026-04-01T10:00:00+02:00,\"ticket 4712, reopened\"\n"
                                     "../tickets/4713/DeviceDump.txt,,2026-13-01,bad date\n"
                                     "../tickets/4714/DeviceDump.txt,gone,2026-01-01,\n"
                                     "../tickets/4711/DeviceDump.txt,acme-PC\n"
                                     "\n"
                                     "\"../tickets/4713/DeviceDump.txt\",initech-PC,2026-05-01,\"a note\n"
                                     "over two lines, \"\"quoted\"\"\"\n"
                                     "../tickets/4713/DeviceDump.txt,init\"ech,2026-05-01,\n"
                                     ",nobody,2026-01-01,\n"
                                     "../tickets/4715/DeviceDump.txt,ghost,2026-01-01,\"on two\n"
                                     "lines\"\n");
  const Outcome run = Fleet({"add", "--manifest", manifest, store_});
  EXPECT_EQ(2, run.status);
  const std::string shown = "capscout-fleet: " + manifest + ":";
  for (const std::string& says :
       {shown + "4: '2026-13-01' is not a ", shown + "5: " + Path("export/../tickets/4714/DeviceDump.txt") +
                                                 ": No such file or directory; row left out",
        shown + "6: 2 fields where the header has 4; row left out", shown + "10: not CSV as RFC 4180 writes it",
        shown + "11: no file named; row left out",
        shown + "12: " + Path("export/../tickets/4715/DeviceDump.txt") + ": No such file or directory"}) {
    EXPECT_NE(std::string::npos, run.err.find(says)) << says << "\n" << run.err;
  }
  // Rows left out are told in the messages but do not enter the refused count, which stays 0.
  EXPECT_NE(std::string::npos, run.out.find("3 stored, 0 already in the store, 0 refused")) << run.out;

  const nlohmann::json list = FleetJson({"list", "--json", store_});
  // This must stop the test on a wrong count, because indexing a const JSON array past its end is
  // undefined behaviour.
  ASSERT_EQ(3u, list["machines"].size());
  struct Expected {
    const char* machine;
    const char* date;
    const char* note;
  };
  // Matched to the list by position, so the order matters. A date alone means midnight UTC, 10:00
  // at +02:00 becomes 08:00Z, and a doubled quote inside a quoted field becomes one.
  const Expected expected[] = {
      {"acme-PC", "2026-03-02T00:00:00Z", "ticket 4711"},
      {"globex-PC", "2026-04-01T08:00:00Z", "ticket 4712, reopened"},
      {"initech-PC", "2026-05-01T00:00:00Z", "a note\nover two lines, \"quoted\""},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(expected[i].machine);
    const nlohmann::json& machine = list["machines"][i];
    EXPECT_EQ(expected[i].machine, machine["machine"]);
    EXPECT_EQ(expected[i].date, machine["current"]["date"]);
    EXPECT_EQ(expected[i].note, machine["current"]["note"]);
    // The manifest's machine column decides where a report is filed; the computer name inside the
    // report is kept as it was.
    EXPECT_EQ("PC", machine["current"]["computer"]);
    // Filed by computer name, these three would be one machine PC whose reports share no adapter.
    EXPECT_EQ(0, machine["identityChanges"]);
  }
  const Outcome history = Fleet({"history", store_, "globex-PC"});
  // Columns are as wide as their longest cell plus two spaces: the note has 21 characters, so
  // "note" is followed by 19 spaces.
  EXPECT_NE(std::string::npos, history.out.find("\nreport  date                  computer  note                   adapters"))
      << history.out;
  EXPECT_NE(std::string::npos, history.out.find("  PC        ticket 4712, reopened  'Globex Card'")) << history.out;
}

// A byte-order mark left in place would make the first column an unknown one, and a carriage
// return left on the last field would become part of the machine name, so the empty error output
// and the exact name check both.
TEST_P(ManifestTest, ASpreadsheetsExportIsReadAndAHeaderItCannotUseAddsNothing) {
  Write("a/DeviceDump.txt", BuildReport("PC", {kAcme}));
  // A byte-order mark, CRLF line ends, columns in another order and case, no note column.
  const std::string excel = Write("excel.csv", "\xEF\xBB\xBF" "Date,FILE,Machine\r\n2026-03-02,a/DeviceDump.txt,acme-PC\r\n");
  Outcome run = Fleet({"add", "--manifest", excel, store_});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("", run.err);
  EXPECT_EQ("acme-PC", FleetJson({"list", "--json", store_})["machines"][0]["machine"]);

  struct Case {
    const char* text;
    const char* says;
  };
  const Case cases[] = {
      {"file,mashine,date\na/DeviceDump.txt,x,2026-03-02\n",
       ":1: unknown column 'mashine' (a manifest's columns are file, machine, date and note)"},
      {"machine,date\nx,2026-03-02\n", ":1: the header names no 'file' column"},
      {"file,date,file\na,2026-03-02,a\n", ":1: the column 'file' is named twice"},
      {"", ":1: no header row"},
      {"fi\"le,date\n", ":1: no header row"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    // A store apart from store_, which already holds acme-PC. All cases share it, as creating a
    // folder that exists is no error.
    const std::string other = GetParam().location(folder_ + "/other");
    std::filesystem::create_directories(folder_ + "/other");
    run = Fleet({"add", "--manifest", Write("bad.csv", c.text), other});
    EXPECT_EQ(2, run.status);
    // Not even the summary line is printed, unlike a manifest with bad rows, which still reports
    // what it stored.
    EXPECT_EQ("", run.out);
    EXPECT_NE(std::string::npos, run.err.find(Path("bad.csv") + c.says)) << run.err;
  }
}

// The limit is 64 * 1024 * 1024 = 67108864 bytes. The device never reaches an end, so a reader
// that waited for one would not return; the requirements file is held to the same limit.
TEST_P(ManifestTest, AManifestWithoutEndIsRefusedNotReadIntoMemory) {
  // /dev/zero given as the manifest (or as a requirements file): a file of no end.
  Outcome run = Fleet({"add", "--manifest", "/dev/zero", store_});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos, run.err.find("/dev/zero: larger than 67108864 bytes")) << run.err;
  run = Fleet({"coverage", store_, "--requirements", "/dev/zero"});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos, run.err.find("larger than 67108864 bytes")) << run.err;
}

// The TEST_P bodies above run only through this line, once for each kind of store, and GetParam()
// gives the kind in use.
INSTANTIATE_TEST_SUITE_P(Stores, ManifestTest, ::testing::ValuesIn(StoreKinds()), StoreKindName);

}  // namespace

}  // namespace fleet_test
