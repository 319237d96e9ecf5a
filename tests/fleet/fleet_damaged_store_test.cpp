// A store altered or damaged behind the tool's back: a table changed, kept counts that are off,
// a schema number of many digits. Every command says what is wrong with the store, exit 2, on
// both stores; none crashes or aborts.
#include "fleet/fleet_schema.h"
#include "tests/fleet/fleet_fixture.h"

namespace fleet_test {

namespace {

// Adds sound reports, alters the store's tables through Sql, then runs commands on the result and
// matches exit status and message. The add has to come first, as it creates the tables that Sql
// changes. The damage ranges from a renamed column, through a count and a key that disagree with
// other rows, to the schema number in fleet_meta. Where a test has several cases, each overwrites
// the value the one before it left.
const Card kFirst = {"First Card", "first.dll", 0x300, 0x300};
const Card kSecond = {"Second Card", "second.dll", 0x200, 0x200, true};

using DamagedStoreTest = FleetStoreTest;

TEST_P(DamagedStoreTest, AStatementThatNoLongerPreparesIsTroubleNamingTheStore) {
  ASSERT_EQ(0, Fleet({"add", store_, Write("a.txt", BuildReport("A", {kFirst}))}).status);
  // The data stays as it was; only SQL that names current_report stops preparing.
  Sql("ALTER TABLE machines RENAME COLUMN current_report TO current_one");
  const std::string b = Write("b.txt", BuildReport("B", {kSecond}));
  Outcome run = Fleet({"add", store_, b, Write("c.txt", BuildReport("C", {kFirst}))});
  EXPECT_EQ(2, run.status);
  EXPECT_NE(std::string::npos, run.err.find(b + ": not stored: " + store_ + ": ")) << run.err;
  // The first failure does not end the add: the second report is tried and counted as refused too.
  EXPECT_NE(std::string::npos, run.out.find("0 stored, 0 already in the store, 2 refused")) << run.out;
  run = Fleet({"list", store_});
  EXPECT_EQ(2, run.status);
  // A query has no report to blame, so the store follows the program's name directly, where add
  // puts the report's path before it.
  EXPECT_NE(std::string::npos, run.err.find("capscout-fleet: " + store_ + ": ")) << run.err;
}

TEST_P(DamagedStoreTest, KeptCountsThatAreOffAreTroubleNotAnAbort) {
  ASSERT_EQ(0, Fleet({"add", store_, Write("a.txt", BuildReport("A", {kFirst})),
                      Write("b.txt", BuildReport("B", {kSecond}))}).status);
  // A's report was added first, so the lowest profile id is A's. Its count now says 0 while A's
  // own row still points at that profile, and the commands have to notice that the two disagree.
  Sql("UPDATE profiles SET machines = 0 WHERE id = (SELECT min(id) FROM profiles)");
  const std::vector<std::string> queries[] = {
      {"machines", store_, "vs>=2.0"},
      {"machines", "--json", store_, "vs>=2.0"},
      {"html", store_, "vs>=2.0", "-o", Path("page.html")},
      {"coverage", "--list-machines", store_},
  };
  for (const std::vector<std::string>& query : queries) {
    SCOPED_TRACE(query[0] + " " + query[1]);
    const Outcome run = Fleet(query);
    EXPECT_EQ(2, run.status);
    // The message is matched whole and standard output must be empty, so a part of an answer
    // printed before the trouble would fail here, for --json as well.
    EXPECT_EQ("capscout-fleet: " + store_ + ": the machine 'A' is on hardware that the store's kept "
              "counts leave out: the counts are off\n", run.err);
    EXPECT_EQ("", run.out);
  }
}

TEST_P(DamagedStoreTest, AProfileKeyThatDoesNotReadBackOrNamesNoAdapterIsTroubleNotAnotherAnswer) {
  ASSERT_EQ(0, Fleet({"add", store_, Write("a.txt", BuildReport("A", {kFirst})),
                      Write("b.txt", BuildReport("B", {kSecond}))}).status);
  const std::string first = StoreSql(store_, "SELECT min(id) FROM profiles");
  // One above the highest id is an adapter the store cannot hold: with 2 as the highest, the
  // second key is 'a0:3 '.
  const std::string absent = std::to_string(std::stoll(StoreSql(store_, "SELECT max(id) FROM adapters")) + 1);
  // The keys have the same form but fail at different steps: the leading zero in 01 stops the
  // first at reading, while the second reads well and fails when its adapter is looked up.
  const struct {
    std::string key, says;
  } cases[] = {
      {"a0:01 ", "the key of profile " + first + " does not read back: 'a0:01 '"},
      {"a0:" + absent + " ", "a profile names adapter " + absent + ", which the store does not hold"},
  };
  const std::vector<std::string> queries[] = {
      {"coverage", store_},
      {"coverage", store_, "vs>=2.0"},
      {"machines", store_, "vs>=2.0"},
      {"html", store_, "vs>=2.0", "-o", Path("page.html")},
  };
  for (const auto& c : cases) {
    Sql("UPDATE profiles SET key = '" + c.key + "' WHERE id = " + first);
    for (const std::vector<std::string>& query : queries) {
      SCOPED_TRACE(c.key + ": " + query[0] + " " + query.back());
      const Outcome run = Fleet(query);
      EXPECT_EQ(2, run.status);
      EXPECT_EQ("capscout-fleet: " + store_ + ": " + c.says + "\n", run.err);
      EXPECT_EQ("", run.out);
    }
  }
}

TEST_P(DamagedStoreTest, ASchemaNumberIsReadWhateverItsLength) {
  ASSERT_EQ(0, Fleet({"add", store_, Write("a.txt", BuildReport("A", {kFirst}))}).status);
  const std::string current = std::to_string(fleet::kSchemaVersion);
  const std::string newer = std::to_string(fleet::kSchemaVersion + 1);
  // Closes the parenthesis that each message below opens before the store's own number.
  const std::string knows = ", this version knows " + current + ")";
  // Were kSchemaVersion 3, 0003 would be accepted as 3, and twenty zeros before a 4 would be
  // reported as plain 4. The number of 24 digits is too large for a 64-bit integer, yet must be
  // told digit for digit. A value such as 1.5 is no schema number, so the database is not taken
  // for a store at all.
  const struct {
    std::string schema;
    std::string says;  // empty: the store is read as this version's
  } cases[] = {
      {"000" + current, ""},
      {newer, "written by a newer capscout-fleet (store schema " + newer + knows},
      {"1234567", "written by a newer capscout-fleet (store schema 1234567" + knows},
      {"00000000000000000000" + newer, "written by a newer capscout-fleet (store schema " + newer + knows},
      {"123456789012345678901234", "written by a newer capscout-fleet (store schema 123456789012345678901234" + knows},
      {"1.5", "a database, but not a capscout-fleet store"},
      {"", "a database, but not a capscout-fleet store"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    Sql("UPDATE fleet_meta SET value = '" + c.schema + "' WHERE key = 'schema'");
    for (const char* command : {"list", "add"}) {
      std::vector<std::string> args = {command, store_};
      // This is the report stored above, so under an accepted schema the add meets a report it
      // already has and still exits 0.
      if (args[0] == "add") args.push_back(Path("a.txt"));
      const Outcome run = Fleet(args);
      if (c.says.empty()) {
        EXPECT_EQ(0, run.status) << run.err;
      } else {
        EXPECT_EQ(2, run.status);
        EXPECT_NE(std::string::npos, run.err.find(store_ + ": " + c.says)) << run.err;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, DamagedStoreTest, ::testing::ValuesIn(StoreKinds()), StoreKindName);

}  // namespace

}  // namespace fleet_test
