// The store's schema across versions: a store of the previous schema is brought up to this one
// when it is opened, by a query as by an add, and keeps every report it had.

#include <string>
#include <utility>
#include <vector>

#include "fleet/fleet_schema.h"
#include "tests/fleet/fleet_fixture.h"

namespace fleet_test {

namespace {

const Card kDesk = {"Desk Card", "desk.dll", 0x200, 0x200};
const Card kOther = {"Other Card", "other.dll", 0x300, 0x300};

// Turns a store of this version back into one of schema 1: reports without the columns schema 2
// added. SQLite drops no column that references another table, so its table is made again as
// schema 1 made it.
void MakeSchemaOne(const std::string& store) {
  const bool server = store.rfind("postgresql://", 0) == 0;
  StoreSql(store, server ? "ALTER TABLE reports DROP COLUMN codepage, DROP COLUMN note,"
                           " DROP COLUMN identity_change_from"
                         : "CREATE TABLE reports_one (id INTEGER PRIMARY KEY, machine_id INTEGER NOT NULL"
                           " REFERENCES machines (id), date TEXT NOT NULL, computer_name BLOB NOT NULL,"
                           " source BLOB NOT NULL, profile_id INTEGER NOT NULL REFERENCES profiles (id),"
                           " UNIQUE (machine_id, date, computer_name, profile_id));"
                           "INSERT INTO reports_one SELECT id, machine_id, date, computer_name, source,"
                           " profile_id FROM reports;"
                           "DROP TABLE reports; ALTER TABLE reports_one RENAME TO reports");
  StoreSql(store, "UPDATE fleet_meta SET value = '1' WHERE key = 'schema'");
}

using SchemaTest = FleetStoreTest;

TEST_P(SchemaTest, AStoreOfThePreviousSchemaIsMigratedOnOpenAndKeepsItsReports) {
  ASSERT_EQ(0, Fleet({"add", "--date", "2026-12-01", store_, Write("a.txt", BuildReport("DESK", {kDesk}))}).status);
  MakeSchemaOne(store_);

  // A query opens it first.
  const nlohmann::json list = FleetJson({"list", "--json", store_});
  ASSERT_EQ(1u, list["machines"].size());
  EXPECT_EQ("2026-12-01T00:00:00Z", list["machines"][0]["current"]["date"]);
  EXPECT_EQ(std::to_string(fleet::kSchemaVersion), StoreSql(store_, "SELECT value FROM fleet_meta WHERE key = 'schema'"));

  // What schema 2 keeps is kept from now on: another card under the same name is an identity
  // change; the report from before the migration has no code page.
  const Outcome run = Fleet({"add", "--date", "2026-12-02", store_, Write("b.txt", BuildReport("DESK", {kOther}))});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ("1\n2", StoreSql(store_, "SELECT id FROM reports WHERE codepage = '' ORDER BY id"));
  EXPECT_EQ("1", StoreSql(store_, "SELECT identity_change_from FROM reports WHERE id = 2"));
  EXPECT_EQ(2u, FleetJson({"history", "--json", store_, "DESK"})["reports"].size());
}

INSTANTIATE_TEST_SUITE_P(Stores, SchemaTest, ::testing::ValuesIn(StoreKinds()), StoreKindName);

// The fleet's questions read each profile's hardware back from its key: exactly the ids it was
// written from, and no text ProfileKey would not have written.
TEST(ProfileKeyTest, ReadsBackTheIdsItWasWrittenFromAndNothingElse) {
  using Adapters = std::vector<std::pair<uint32_t, int64_t>>;
  using Sets = std::vector<fleet::ProfileSet>;
  const struct {
    Adapters adapters;
    Sets sets;
  } written[] = {
      {{}, {}},
      {{{0, 7}}, {}},
      {{}, {{0, 12}}},
      {{{0, 3}, {1, 3}, {0, 9}}, {{0, 5}, {2, 10}}},
      {{{4294967295u, 9223372036854775807}}, {{63, 1}}},
  };
  for (const auto& w : written) {
    const std::string key = fleet::ProfileKey(w.adapters, w.sets);
    SCOPED_TRACE(key);
    Adapters adapters = {{9, 9}};
    Sets sets = {{9, 9}};
    ASSERT_TRUE(fleet::ReadProfileKey(key, adapters, sets));
    EXPECT_EQ(w.adapters, adapters);
    ASSERT_EQ(w.sets.size(), sets.size());
    for (size_t i = 0; i < sets.size(); ++i) {
      EXPECT_EQ(w.sets[i].ordinal, sets[i].ordinal);
      EXPECT_EQ(w.sets[i].set, sets[i].set);
    }
  }
  for (const std::string key : {"a0:1", "a0:1  ", " a0:1 ", "a01:1 ", "a0:01 ", "a0:-1 ", "a-0:1 ", "a0:+1 ",
                                "s0:1 a0:1 ", "a0 1 ", "a:1 ", "a0: ", "b0:1 ", "a4294967296:1 ",
                                "a0:9223372036854775808 "}) {
    SCOPED_TRACE(key);
    Adapters adapters;
    Sets sets;
    EXPECT_FALSE(fleet::ReadProfileKey(key, adapters, sets));
  }
}

}  // namespace

}  // namespace fleet_test
