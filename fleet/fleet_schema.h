#pragma once

// The store's tables, the same in every store. The statements are written in the SQL that SQLite
// and PostgreSQL share; a store changes only the types of its keys where the two differ.
//
//   fleet_meta        key / value: "schema" holds kSchemaVersion
//   adapters          one row per distinct adapter identity (description, driver, device name)
//   candidate_sets    one row per distinct candidate set: its lines, found through their hash
//   profiles          one row per distinct report hardware: its key (adapter and set ids), and
//                     how many machines' current reports and how many reports have it
//   profile_adapters  a profile's adapter lines, in report order
//   profile_sets      a profile's candidate sets, by ordinal
//   machines          one row per machine: its name and its current report
//   reports           machine, date, computer name, source file and profile; unique on the four
//                     that make it the same report. Since schema 2 also: the code page its bytes
//                     were read in ('' when read as they are), the note a manifest gave it, and
//                     the machine's current report when it was added if the two share no
//                     adapter (NULL otherwise)

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fleet/fleet_store.h"

namespace fleet {

// The schema this version writes. A store with a higher number is refused and never altered; a
// store of an earlier schema is brought up to this one when it is opened, in one transaction
// (MigrationStatements): its reports keep what they had, with no code page, no note and no
// identity change told, which earlier versions did not look for.
constexpr int kSchemaVersion = 2;

// The text held in fleet_meta under "kind", so a database of something else is not taken for a
// store.
extern const char kStoreKind[];

struct SchemaTypes {
  const char* key;     // a row's own key: "INTEGER PRIMARY KEY" (SQLite), "BIGSERIAL PRIMARY KEY"
  const char* ref;     // a reference to a key: "INTEGER", "BIGINT"
  const char* bytes;   // report text, which need not be UTF-8: "BLOB", "BYTEA"
};

// The schema version of a store whose fleet_meta holds `kind` and `schema` (as read, empty when
// not there). Throws StoreError, its message starting with `shown`, for a database of something
// else, and for a store written by a newer version, however many digits its number has.
int CheckedSchema(const std::string& shown, const std::string& kind, const std::string& schema);

// The longest name, in bytes, that a store keeps: a machine's, a computer's, and an adapter's
// description, driver and device name. A server indexes them (an adapter's three in one index
// row, of at most 2704 bytes), so every store keeps the same; a Windows adapter's description
// and driver are at most 511 bytes, a computer name 255.
constexpr size_t kLongestName = 800;
// The most adapter lines and candidate sets a stored report has (its hardware's key is indexed).
constexpr size_t kMostAdapters = 64;

// Throws NotStorable, saying why, for a report that no store keeps as it is.
void CheckStorable(const NewReport& report);

// The statements that create the schema, in order.
std::vector<std::string> SchemaStatements(const SchemaTypes& types);

// The statements that bring a store of schema `from` (1 up to kSchemaVersion - 1) to
// kSchemaVersion, the last of them writing the new version.
std::vector<std::string> MigrationStatements(int from, const SchemaTypes& types);

// One row, one column, true when the report `report` (a machine's current one) and the profile
// `profile` both list adapters and share none of them; the arguments are the store's parameter
// markers.
std::string IdentityChangeQuery(const std::string& report, const std::string& profile);

// A report's columns, in the order both stores' ReportRow reads them, from reports AS r and
// machines AS m.
extern const char kReportColumns[];
// SELECT of those columns from every report joined to its machine, then `rest` (a WHERE, an
// ORDER BY) in the store's own parameter markers.
std::string ReportsSelect(const std::string& rest);
// The machines, each with its count of reports and of identity changes, then its current
// report's columns, by name.
std::string MachinesSelect();

// FNV-1a over the lines, 64 bits: finds a candidate set; the lines themselves decide.
uint64_t CandidateSetHash(const std::string& lines);

// The text that identifies a profile: its adapter ids by position and ordinal, its set ids by
// ordinal.
std::string ProfileKey(const std::vector<std::pair<uint32_t, int64_t>>& adapters,
                       const std::vector<ProfileSet>& sets);
// The ids back from a profile's key, so that a question about the whole fleet reads each
// profile's hardware from its one row; false for text that ProfileKey would not have written.
bool ReadProfileKey(std::string_view key, std::vector<std::pair<uint32_t, int64_t>>& adapters,
                    std::vector<ProfileSet>& sets);
// A row of profiles (id, machines, reports, key) as ProfileUses gives it: StoreMismatch for a key
// that does not read back.
ProfileUse ProfileUseRow(int64_t id, int64_t machines, int64_t reports, std::string_view key);

}  // namespace fleet
