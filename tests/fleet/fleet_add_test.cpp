// capscout-fleet add and list: reports stored whole and once, refused with their line, named and
// dated, and stores the tool must not touch.
#include <sqlite3.h>
#include <utime.h>

#include <filesystem>
#include <iterator>
#include <memory>

#include "report_reader/report_input.h"
#include "fleet/fleet_schema.h"
#include "fleet/fleet_store.h"
#include "tests/fleet/fleet_fixture.h"

namespace fleet_test {

namespace {

// The versions here reach the report text: 0x300 is what makes BuildReport print "Vertex: 3.0",
// which the bad-line test searches for and spoils. Change them and that search has to follow.
const Card kFirst = {"First Card", "first.dll", 0x300, 0x300};
const Card kSecond = {"Second Card", "second.dll", 0x200, 0x200, true};

// The reader's result and error text are dropped, so a caller sees only bytes; compare them with
// content known beforehand to tell a failed read from a short file.
std::string Bytes(const std::string& path) {
  std::string bytes, error;
  report_reader::ReadWholeFile(path, bytes, error);
  return bytes;
}

// Changes a database behind the tool's back, to build states the command line can't produce.
// sqlite3_open makes a missing file, so this also serves to create a foreign database. A failed
// ASSERT leaves only this helper, not the test that called it.
void Sql(const std::string& store, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(SQLITE_OK, sqlite3_open(store.c_str(), &db));
  char* error = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql, nullptr, nullptr, &error)) << (error ? error : "");
  // The message is allocated by sqlite3_exec and has to go back through sqlite3_free, which
  // accepts the null left by a successful run.
  sqlite3_free(error);
  sqlite3_close(db);
}

using AddTest = FleetStoreTest;

// The second add names the same files in reverse order, so recognising a report can't depend on
// its place in the batch. A report already stored is no error: the exit status stays 0.
TEST_P(AddTest, AReportAddedTwiceIsStoredOnceAndSaysSo) {
  const std::string alpha = Write("alpha.txt", BuildReport("ALPHA", {kFirst}));
  const std::string beta = Write("beta.txt", BuildReport("BETA", {kFirst, kSecond}));
  Outcome run = Fleet({"add", "--date", "2026-12-01", store_, alpha, beta});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("2 stored, 0 already in the store, 0 refused")) << run.out;

  run = Fleet({"add", "--date", "2026-12-01", store_, beta, alpha});
  EXPECT_EQ(0, run.status) << run.err;
  // A date without a time is stored as midnight UTC, so 2026-12-01 comes back as
  // 2026-12-01T00:00:00Z. Passing --date also keeps the files' own times out of the expected text.
  EXPECT_NE(std::string::npos, run.out.find("already stored  BETA  2026-12-01T00:00:00Z  " + beta)) << run.out;
  EXPECT_NE(std::string::npos, run.out.find("0 stored, 2 already in the store, 0 refused")) << run.out;

  const nlohmann::json list = FleetJson({"list", "--json", store_});
  ASSERT_EQ(2u, list["machines"].size());
  EXPECT_EQ("ALPHA", list["machines"][0]["machine"]);
  EXPECT_EQ(1, list["machines"][0]["reports"]);
  EXPECT_EQ(1u, list["machines"][0]["current"]["adapters"].size());
  EXPECT_EQ("BETA", list["machines"][1]["machine"]);
  EXPECT_EQ(1, list["machines"][1]["reports"]);
  const nlohmann::json adapters = list["machines"][1]["current"]["adapters"];
  ASSERT_EQ(2u, adapters.size());
  EXPECT_EQ("Second Card", adapters[1]["description"]);
  EXPECT_EQ("second.dll", adapters[1]["driver"]);
  // Ordinals count from 0 within a report, so the second of BETA's two cards has ordinal 1.
  EXPECT_EQ(1, adapters[1]["ordinal"]);
}

// The search goes down through nested folders and picks files by the name DeviceDump.txt. The
// notes file in lab/c is therefore passed over rather than refused, and the first add still ends
// with 0; a folder that yields nothing at all is an error.
TEST_P(AddTest, FoldersAreSearchedForReports) {
  Write("lab/a/DeviceDump.txt", BuildReport("A", {kFirst}));
  Write("lab/b/deeper/DeviceDump.txt", BuildReport("B", {kSecond}));
  Write("lab/c/notes.txt", "not a report\n");
  const Outcome run = Fleet({"add", store_, Path("lab")});
  EXPECT_EQ(0, run.status) << run.err;
  const nlohmann::json list = FleetJson({"list", "--json", store_});
  ASSERT_EQ(2u, list["machines"].size());
  // Without a machine option the name comes from inside the report, hence "A" and not the folder's
  // "a".
  EXPECT_EQ("A", list["machines"][0]["machine"]);
  EXPECT_EQ("B", list["machines"][1]["machine"]);

  const Outcome empty = Fleet({"add", store_, Path("lab/c")});
  EXPECT_EQ(2, empty.status);
  EXPECT_NE(std::string::npos, empty.err.find("no DeviceDump.txt in it")) << empty.err;
}

TEST_P(AddTest, AReportWithABadLineIsRefusedWithItsLineAndTheBatchGoesOn) {
  std::string bad = BuildReport("BAD", {kFirst});
  const size_t sixth = bad.find("Vertex: 3.0", bad.find("Vertex: 3.0") + 1);  // line 6
  // Eleven characters replace eleven, with the letter O for the zero, so just this value is wrong
  // and no later line moves.
  bad.replace(sixth, 11, "Vertex: 3.O");
  const std::string first = Write("first.txt", BuildReport("GOOD1", {kFirst}));
  const std::string broken = Write("broken.txt", bad);
  const std::string last = Write("last.txt", BuildReport("GOOD2", {kSecond}));
  // The broken report stands between two good ones: GOOD2 can only be stored if the batch went on
  // after the refusal. One refusal is enough for status 2, even with two reports stored.
  const Outcome run = Fleet({"add", store_, first, broken, last});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos, run.err.find("capscout-fleet: " + broken + ":6: expected ")) << run.err;
  EXPECT_NE(std::string::npos, run.err.find(broken + ": refused, nothing of it stored")) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("2 stored, 0 already in the store, 1 refused")) << run.out;

  const nlohmann::json list = FleetJson({"list", "--json", store_});
  ASSERT_EQ(2u, list["machines"].size());
  EXPECT_EQ("GOOD1", list["machines"][0]["machine"]);
  EXPECT_EQ("GOOD2", list["machines"][1]["machine"]);
}

// A file of many bad lines tells the first twenty and counts the rest, as the reader does.
TEST_P(AddTest, ManyBadLinesAreToldTwentyAndTheRestCounted) {
  std::string bad = BuildReport("BAD", {kFirst});
  // Each added line is one more problem, 25 in all: 20 are told, and the remaining 5 show up as
  // the count in the closing message.
  for (int i = 0; i < 25; ++i) bad += "#0  Vertex: x\r\n";
  const std::string broken = Write("broken.txt", bad);
  const Outcome run = Fleet({"add", store_, broken});
  EXPECT_EQ(2, run.status);
  size_t told = 0;
  for (size_t at = run.err.find(": expected "); at != std::string::npos;
       at = run.err.find(": expected ", at + 1)) {
    ++told;
  }
  EXPECT_EQ(20u, told) << run.err;
  EXPECT_NE(std::string::npos, run.err.find("capscout-fleet: " + broken + ": 5 more problems not shown\n"))
      << run.err;
  EXPECT_NE(std::string::npos, run.err.find(broken + ": refused, nothing of it stored")) << run.err;
}

TEST_P(AddTest, MachineAndDateComeFromTheOptionsOrFromTheReportAndItsFile) {
  const std::string report = Write("r.txt", BuildReport("DESK-7", {kFirst}));
  std::tm when{};
  // tm_year counts from 1900 and tm_mon from 0, so month 10 is November and the expected date is
  // 2026-11-02T03:04:05Z.
  when.tm_year = 2026 - 1900, when.tm_mon = 10, when.tm_mday = 2;
  when.tm_hour = 3, when.tm_min = 4, when.tm_sec = 5;
  // timegm takes the fields as UTC; mktime would shift them by the time zone of the computer
  // running the test. The second value is the modification time, which the add uses when no --date
  // is given.
  const utimbuf times{timegm(&when), timegm(&when)};
  ASSERT_EQ(0, utime(report.c_str(), &times));

  EXPECT_EQ(0, Fleet({"add", store_, report}).status);
  // 10:30 at two hours ahead of UTC is stored as 08:30Z. The options are tried here as separate
  // words and in the next add in the --name=value form.
  EXPECT_EQ(0, Fleet({"add", "--machine", "front-desk", "--date", "2026-12-01T10:30:00+02:00",
                      store_, report}).status);
  EXPECT_EQ(0, Fleet({"add", "--machine=lab", "--date=2026-12-03", store_, report}).status);

  const nlohmann::json list = FleetJson({"list", "--json", store_});
  // One file gives three entries because the machine name is part of what tells stored reports
  // apart. The computer name written in the report is kept beside it, unchanged.
  ASSERT_EQ(3u, list["machines"].size());
  EXPECT_EQ("DESK-7", list["machines"][0]["machine"]);
  EXPECT_EQ("2026-11-02T03:04:05Z", list["machines"][0]["current"]["date"]);
  EXPECT_EQ("front-desk", list["machines"][1]["machine"]);
  EXPECT_EQ("2026-12-01T08:30:00Z", list["machines"][1]["current"]["date"]);
  EXPECT_EQ("DESK-7", list["machines"][1]["current"]["computer"]);
  EXPECT_EQ("lab", list["machines"][2]["machine"]);
  EXPECT_EQ("2026-12-03T00:00:00Z", list["machines"][2]["current"]["date"]);

  // In turn: a month past 12, 29 February in a year that is no leap year, an hour past 23, a word,
  // and a zone without a time. Each has to be refused with the value quoted.
  for (const char* date : {"2026-13-01", "2026-02-29", "2026-12-01T25:00", "yesterday", "2026-12-01Z"}) {
    SCOPED_TRACE(date);
    const Outcome run = Fleet({"add", "--date", date, store_, report});
    EXPECT_EQ(2, run.status);
    EXPECT_NE(std::string::npos, run.err.find(std::string("'") + date + "' is not a ")) << run.err;
  }
}

TEST_P(AddTest, TheCurrentReportIsTheLatestByDateWhateverTheOrderOfAdding) {
  const std::string one = Write("one.txt", BuildReport("PC", {kFirst}));
  const std::string two = Write("two.txt", BuildReport("PC", {kSecond}));
  const std::string three = Write("three.txt", BuildReport("PC", {kFirst, kSecond}));
  // The dates are added in the order 2, 3, 1, so the latest is neither the first nor the last one
  // added. Taking the last added as current would give one.txt, taking the first would give
  // three.txt.
  EXPECT_EQ(0, Fleet({"add", "--date", "2026-12-02", store_, three}).status);
  EXPECT_EQ(0, Fleet({"add", "--date", "2026-12-03", store_, two}).status);
  EXPECT_EQ(0, Fleet({"add", "--date", "2026-12-01", store_, one}).status);

  const nlohmann::json list = FleetJson({"list", "--json", store_});
  ASSERT_EQ(1u, list["machines"].size());
  EXPECT_EQ(3, list["machines"][0]["reports"]);
  EXPECT_EQ("2026-12-03T00:00:00Z", list["machines"][0]["current"]["date"]);
  EXPECT_EQ(two, list["machines"][0]["current"]["source"]);
  const Outcome text = Fleet({"list", store_});
  // The 3 counts all reports of the machine, while the adapter shown belongs to the current one:
  // two.txt holds just the second card, which is therefore adapter 0.
  EXPECT_NE(std::string::npos, text.out.find("PC (!)   2026-12-03T00:00:00Z  3        0: 'Second Card' second.dll")) << text.out;
  EXPECT_NE(std::string::npos, text.out.find("1 machine, 3 reports")) << text.out;
}

TEST_P(AddTest, ASweepsResultsAreAFleetOfMachinesNamedAfterTheirConfigurations) {
  // Every configuration of a sweep runs on one computer: the folder names the machine.
  Write("sweep-results/default/DeviceDump.txt", BuildReport("VM", {kFirst}));
  // Both reports name the computer VM, so without --machine-from-folder they would fall together
  // under one machine.
  Write("sweep-results/vertex-shader-1/DeviceDump.txt", BuildReport("VM", {kSecond}));
  // A text file beside a report must not be taken for one; if it were, the add would refuse it and
  // end with 2.
  Write("sweep-results/default/message.txt", "Could not find any compatible Direct3D devices.\n");
  const Outcome run = Fleet({"add", "--machine-from-folder", store_, Path("sweep-results")});
  EXPECT_EQ(0, run.status) << run.err;
  const nlohmann::json list = FleetJson({"list", "--json", store_});
  ASSERT_EQ(2u, list["machines"].size());
  EXPECT_EQ("default", list["machines"][0]["machine"]);
  EXPECT_EQ("First Card", list["machines"][0]["current"]["adapters"][0]["description"]);
  EXPECT_EQ("vertex-shader-1", list["machines"][1]["machine"]);
  EXPECT_EQ("VM", list["machines"][1]["current"]["computer"]);
}

// A machine's folder is where its report is, however the path to it is spelled: '.', '..' and
// a trailing '/' are not folders of their own. Each case differs from the first in one spelling.
TEST_P(AddTest, TheFolderThatNamesAMachineIsWhereTheReportIsNotHowItsPathIsSpelled) {
  Write("lab/desk-7/DeviceDump.txt", BuildReport("VM", {kFirst}));
  // The folder x holds no report. It has to exist so that "x/.." can be resolved and so that one
  // case can run inside it.
  std::filesystem::create_directories(Path("lab/desk-7/x"));
  const struct {
    const char* in;  // the folder the add runs in, under the scratch folder
    const char* operand;
  } cases[] = {
      {"lab", "desk-7/DeviceDump.txt"},
      {"lab/desk-7", "DeviceDump.txt"},
      {"lab/desk-7", "./DeviceDump.txt"},
      {"lab/desk-7", "."},
      {"lab/desk-7", "x/../DeviceDump.txt"},
      {"lab/desk-7/x", ".."},
      {"lab", "desk-7/"},
      {"lab", "desk-7/."},
  };
  // The working folder belongs to the whole process, so it is put back right after each run,
  // before the checks and before the next case builds its path.
  const std::filesystem::path before = std::filesystem::current_path();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in) + ": " + c.operand);
    std::filesystem::current_path(Path(c.in));
    const Outcome run = Fleet({"add", "--machine-from-folder", "--date", "2026-12-01", store_, c.operand});
    std::filesystem::current_path(before);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("  desk-7  2026-12-01T00:00:00Z  ")) << run.out;
  }
  const nlohmann::json list = FleetJson({"list", "--json", store_});
  ASSERT_EQ(1u, list["machines"].size());
  EXPECT_EQ("desk-7", list["machines"][0]["machine"]);
  // All eight spellings add the same report under the same name and date, so only the first stores
  // anything.
  EXPECT_EQ(1, list["machines"][0]["reports"]);
}

TEST_P(AddTest, AReportSavedAgainAsUtf16IsTheSameReportAndAFileThatIsNoReportIsRefused) {
  const std::string report = BuildReport("PC", {kFirst});
  std::string utf16 = "\xFF\xFE";
  // Little-endian UTF-16 behind its byte order mark: each character is followed by a zero byte,
  // which is right for ASCII text only. The '\0' is appended as a char; as a string literal it
  // would add nothing.
  for (const char c : report) utf16 += std::string(1, c) + '\0';
  const std::string original = Write("original.txt", report);
  const std::string saved = Write("saved.txt", utf16);
  // The length 8 is given so that the signature is taken by count. The file is named directly, so
  // it is read and judged by its content instead of being skipped by a folder search.
  const std::string picture = Write("DeviceDump.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0'));
  EXPECT_EQ(0, Fleet({"add", "--date", "2026-12-01", store_, original}).status);
  // The saved file has other bytes and about twice the size, yet counts as already stored: reports
  // are compared by their text, not by how the file encodes it.
  const Outcome again = Fleet({"add", "--date", "2026-12-01", store_, saved});
  EXPECT_EQ(0, again.status) << again.err;
  EXPECT_NE(std::string::npos, again.out.find("0 stored, 1 already in the store")) << again.out;
  const Outcome refused = Fleet({"add", store_, picture});
  EXPECT_EQ(2, refused.status);
  EXPECT_NE(std::string::npos, refused.err.find(picture + ": not a report: this looks like ")) << refused.err;
}

// The store is made for the first report that is stored, not for an add that stores none.
TEST_P(AddTest, AnAddWhoseEveryReportIsRefusedMakesNoStore) {
  const std::string empty = Write("empty.txt", "");
  const std::string picture = Write("picture.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0'));
  const Outcome run = Fleet({"add", store_, empty, picture});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos, run.out.find("0 stored, 0 already in the store, 2 refused\n")) << run.out;
  // Asking list works for both kinds of store, where looking for a file would tell nothing about a
  // database on a server. Its refusal is the expected answer here.
  const Outcome list = Fleet({"list", store_});
  EXPECT_EQ(2, list.status) << list.out;
  // No file; no tables in the server's database.
  EXPECT_TRUE(list.err.find("no such store") != std::string::npos ||
              list.err.find("an empty database, not a store yet") != std::string::npos)
      << list.err;
  EXPECT_FALSE(std::filesystem::exists(Path("fleet.db")));
}

// Two candidate sets of one hash are two sets: the hash finds a set the adder knows, its lines
// decide. (Within one group, where the adder's memory answers, not the store.)
TEST_P(AddTest, CandidateSetsOfOneHashButOtherLinesStayTwo) {
  std::vector<fleet::NewReport> reports(2);
  const char* lines[] = {"#0  one\n", "#0  two\n"};
  for (size_t i = 0; i < reports.size(); ++i) {
    fleet::NewReport& report = reports[i];
    report.machine = report.computerName = "PC" + std::to_string(i);
    report.date = "2026-12-01T00:00:00Z";
    report.source = Path("r" + std::to_string(i) + ".txt");
    report.adapters = {{0, {"First Card", "first.dll", "\\\\.\\DISPLAY1"}}};
    // Both sets carry the hash 7. A lookup that trusted the hash alone would give PC1 the set of
    // PC0, and "#0  one" would be read back twice.
    report.candidates = {{0, lines[i], 7}};
  }
  {
    const std::unique_ptr<fleet::FleetStore> store = fleet::OpenStore(store_, true);
    // A group is opened, filled and then committed. Both reports have to be in the same group,
    // since a second group would be answered by another path than the adder's memory.
    store->BeginGroup();
    for (const fleet::NewReport& report : reports) store->AddToGroup(report);
    store->CommitGroup();
  }
  // The block above has closed the first store object, so what is read now comes from the store
  // itself and not from anything the adder still remembers.
  const std::unique_ptr<fleet::FleetStore> store = fleet::OpenStore(store_, false);
  std::vector<std::string> stored;
  for (const fleet::MachineEntry& machine : store->Machines()) {
    for (const fleet::Profile& profile : store->Profiles({machine.current.profile})) {
      // Checked before sets[0] is read, so a profile without a set fails the test instead of
      // reading past the end.
      ASSERT_EQ(1u, profile.sets.size());
      for (const fleet::StoredSet& set : store->CandidateSets({profile.sets[0].set})) stored.push_back(set.lines);
    }
  }
  EXPECT_EQ(std::vector<std::string>(std::begin(lines), std::end(lines)), stored);
}

// Every TEST_P of AddTest runs once for each store kind, so such a test must not assume that the
// store is a file. Tests that open or compare the file belong to SqliteFileTest.
INSTANTIATE_TEST_SUITE_P(Stores, AddTest, ::testing::ValuesIn(StoreKinds()), StoreKindName);

// What only an SQLite file can be: a file of a newer version, of something else, or missing.
class SqliteFileTest : public FleetTest {};

TEST_F(SqliteFileTest, AStoreOfANewerSchemaIsRefusedAndLeftAsItIs) {
  const std::string store = Path("fleet.db");
  const std::string report = Write("r.txt", BuildReport("PC", {kFirst}));
  ASSERT_EQ(0, Fleet({"add", store, report}).status);
  const std::string newer = std::to_string(fleet::kSchemaVersion + 1);
  Sql(store, ("UPDATE fleet_meta SET value = '" + newer + "' WHERE key = 'schema'").c_str());
  // Read after the schema number was raised, so the comparison below covers only what the tool's
  // own runs do to the file.
  const std::string before = Bytes(store);

  const std::string other = Write("other.txt", BuildReport("OTHER", {kSecond}));
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"add", store, other}, {"list", store}}) {
    SCOPED_TRACE(args[0]);
    const Outcome run = Fleet(args);
    EXPECT_EQ(2, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_NE(std::string::npos,
              run.err.find(store + ": written by a newer capscout-fleet (store schema " + newer +
                           ", this version knows " + std::to_string(fleet::kSchemaVersion) +
                           "); left as it is"))
        << run.err;
    EXPECT_EQ(before, Bytes(store));
    // With a write-ahead log, SQLite can put changes in the -wal file while the main file keeps
    // its bytes, so comparing the main file alone would miss them. An empty log is accepted.
    EXPECT_FALSE(std::filesystem::exists(store + "-wal") && std::filesystem::file_size(store + "-wal") > 0);
  }
}

// Any failure gives 0: a table that doesn't exist leaves the statement null, and stepping a null
// statement doesn't return a row. Expect a count above 0 to be sure the table was really read.
size_t Count(const std::string& store, const std::string& table) {
  sqlite3* db = nullptr;
  sqlite3_open(store.c_str(), &db);
  sqlite3_stmt* statement = nullptr;
  // A table name can't be bound as a parameter, so it is joined into the text.
  sqlite3_prepare_v2(db, ("SELECT count(*) FROM " + table).c_str(), -1, &statement, nullptr);
  const size_t rows = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

TEST_F(SqliteFileTest, ACandidateSetIsStoredOnceHoweverManyMachinesAndAdaptersHaveIt) {
  const std::string store = Path("fleet.db");
  std::vector<std::string> args = {"add", store};
  for (int i = 0; i < 10; ++i) {
    // Two of the same card: the second adapter's lines differ only in their ordinal.
    args.push_back(Write("r" + std::to_string(i) + ".txt", BuildReport("PC" + std::to_string(i), {kFirst, kFirst})));
  }
  args.push_back(Write("other.txt", BuildReport("OTHER", {kSecond})));
  ASSERT_EQ(0, Fleet(args).status);
  EXPECT_EQ(11u, Count(store, "reports"));
  EXPECT_EQ(11u, Count(store, "machines"));
  // Twenty adapters have the first card and share one set, because the ordinal is not part of what
  // is compared. The second card in OTHER brings the other set.
  EXPECT_EQ(2u, Count(store, "candidate_sets"));
  EXPECT_EQ(3u, Count(store, "adapters"));  // the second card's device name is DISPLAY2
  // The ten PCs have equal contents and share one profile; OTHER has its own.
  EXPECT_EQ(2u, Count(store, "profiles"));
}

TEST_F(SqliteFileTest, FilesThatAreNoStoreAreRefused) {
  const std::string report = Write("r.txt", BuildReport("PC", {kFirst}));
  // SQLite recognises a database by the first bytes of the file, and the message expected below is
  // its own wording for a file that fails this.
  const std::string notDatabase = Write("notes.db", "just some text, long enough to be read as a header........\n");
  const std::string otherDatabase = Path("other.db");
  // This is a valid database, so opening it succeeds. The add has to notice that the tables are
  // not a store's and must not add its own to them.
  Sql(otherDatabase, "CREATE TABLE things (name TEXT)");
  const std::string missing = Path("missing.db");
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"add", notDatabase, report}, notDatabase + ": file is not a database"},
      {{"add", otherDatabase, report}, otherDatabase + ": a database, but not a capscout-fleet store"},
      {{"list", missing}, missing + ": no such store"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    const Outcome run = Fleet(c.args);
    EXPECT_EQ(2, run.status);
    EXPECT_NE(std::string::npos, run.err.find(c.said)) << run.err;
  }
  // SQLite creates a missing file by default when it opens one, so a list that merely asked for
  // the store could leave an empty database behind.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

// -o as the reader has it: a command in trouble leaves the named file as it was, and a link
// is written through rather than replaced by a plain file (as root, /dev/full would be).
TEST_F(SqliteFileTest, OutputGoesToAFileOnlyWhenTheCommandWentWellAndThroughALink) {
  const std::string store = Path("fleet.db");
  ASSERT_EQ(0, Fleet({"add", store, Write("r.txt", BuildReport("PC", {kFirst}))}).status);
  const std::string kept = Write("pages/kept.html", "the page of yesterday\n");
  const Outcome missing = Fleet({"html", Path("missing.db"), "-o", kept});
  EXPECT_EQ(2, missing.status);
  // Opening the output before the store was known to be readable would already have emptied this
  // page.
  EXPECT_EQ("the page of yesterday\n", Bytes(kept));

  const std::string target = Write("pages/target.html", "");
  std::filesystem::create_symlink(target, Path("pages/link.html"));
  const Outcome page = Fleet({"html", store, "-o", Path("pages/link.html")});
  EXPECT_EQ(0, page.status) << page.err;
  // Writing a temporary file and renaming it over the given path would replace the link itself,
  // and the target would stay empty.
  EXPECT_TRUE(std::filesystem::is_symlink(Path("pages/link.html")));
  EXPECT_NE(std::string::npos, Bytes(target).find("<html")) << Bytes(target).substr(0, 200);
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(Path("pages"))) {
    (void)entry;
    ++entries;
  }
  // The three are kept.html, target.html and link.html, the link counting as an entry of its own.
  // A fourth would be something a command left behind.
  EXPECT_EQ(3u, entries) << "no temporary file is left beside the outputs";
}

}  // namespace

}  // namespace fleet_test
