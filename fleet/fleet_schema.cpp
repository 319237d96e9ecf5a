/*
 * Holds the store's SQL text and the rules for what may go into it, without running a statement
 * itself. Column types come in through SchemaTypes, so the same statements can be built for
 * databases that name them differently. New and migrated stores draw the later report columns from
 * one shared list. Profile keys are written and read back here by a matching pair of functions,
 * and a key that does not parse completely is refused.
 */
#include "fleet/fleet_schema.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace fleet {

// Written to fleet_meta under 'kind' in a new store and compared by CheckedSchema, so changing it
// would make existing stores unrecognised.
const char kStoreKind[] = "capscout-fleet";

namespace {

// The columns each schema adds to reports: a new store has them all, an earlier one gets those
// of every later schema.
struct AddedColumns {
  int schema;
  std::vector<std::string> columns;
};

// Columns that are NOT NULL carry a default, because ALTER TABLE must have a value for the rows
// already there. `identity_change_from` may be null, which MachinesSelect takes as no change.
std::vector<AddedColumns> ReportColumnsAdded(const SchemaTypes& t) {
  const std::string ref = t.ref, bytes = t.bytes;
  return {
      {2,
       {"codepage TEXT NOT NULL DEFAULT ''", "note " + bytes + " NOT NULL DEFAULT ''",
        "identity_change_from " + ref + " REFERENCES reports (id)"}},
  };
}

// Every column is led by a comma, so the result follows an existing column in CREATE TABLE. Since
// 1 it holds the three columns of schema 2; since 2 it is empty.
std::string ReportColumnsSince(int schema, const SchemaTypes& t) {
  std::string columns;
  for (const AddedColumns& added : ReportColumnsAdded(t)) {
    if (added.schema <= schema) continue;
    for (const std::string& column : added.columns) columns += ", " + column;
  }
  return columns;
}

std::string SchemaVersionStatement(bool insert) {
  const std::string version = std::to_string(kSchemaVersion);
  return insert ? "INSERT INTO fleet_meta (key, value) VALUES ('schema', '" + version + "')"
                : "UPDATE fleet_meta SET value = '" + version + "' WHERE key = 'schema'";
}

}  // namespace

// From schema 1 this gives three ALTER TABLE statements and then the version update; from 2, the
// update alone. The version comes last, so it is not raised ahead of the columns it stands for.
std::vector<std::string> MigrationStatements(int from, const SchemaTypes& t) {
  std::vector<std::string> statements;
  for (const AddedColumns& added : ReportColumnsAdded(t)) {
    if (added.schema <= from) continue;
    for (const std::string& column : added.columns) {
      statements.push_back("ALTER TABLE reports ADD COLUMN " + column);
    }
  }
  statements.push_back(SchemaVersionStatement(false));
  return statements;
}

// Returns the store's schema number, or throws StoreError. The kind is checked along with the
// digits first, so a foreign database is not reported as a newer store.
int CheckedSchema(const std::string& shown, const std::string& kind, const std::string& schema) {
  if (kind != kStoreKind || schema.empty() || schema.find_first_not_of("0123456789") != std::string::npos) {
    throw StoreError(shown + ": a database, but not a capscout-fleet store");
  }
  // Drops leading zeros: "007" becomes "7", and "000" becomes empty, as the search then finds
  // nothing and `min` falls back to the size.
  const std::string digits = schema.substr(std::min(schema.find_first_not_of('0'), schema.size()));
  // The length test runs first, so stoi sees at most six digits after the "0" and cannot overflow.
  // That "0" lets an empty string read as 0.
  if (digits.size() > 6 || std::stoi("0" + digits) > kSchemaVersion) {
    throw StoreError(shown + ": written by a newer capscout-fleet (store schema " + digits +
                     ", this version knows " + std::to_string(kSchemaVersion) + "); left as it is");
  }
  return std::stoi("0" + digits);
}

// Throws NotStorable at the first limit passed, names before counts. A name of exactly
// kLongestName bytes, or exactly kMostAdapters adapters, still passes.
void CheckStorable(const NewReport& report) {
  std::vector<std::pair<const char*, const std::string*>> names = {{"machine name", &report.machine},
                                                                  {"computer name", &report.computerName}};
  for (const ReportAdapter& adapter : report.adapters) {
    names.push_back({"adapter description", &adapter.identity.description});
    names.push_back({"adapter driver", &adapter.identity.driver});
    names.push_back({"adapter device name", &adapter.identity.deviceName});
  }
  for (const auto& [what, name] : names) {
    if (name->size() <= kLongestName) continue;
    throw NotStorable(std::string("its ") + what + " is " + std::to_string(name->size()) +
                      " bytes long; a store keeps names of at most " + std::to_string(kLongestName) + " bytes");
  }
  // Candidate sets are counted too, since a report's lines may name more ordinals than its adapter
  // block lists; the message gives the larger number.
  if (report.adapters.size() > kMostAdapters || report.candidates.size() > kMostAdapters) {
    throw NotStorable("it has " + std::to_string(std::max(report.adapters.size(), report.candidates.size())) +
                      " adapters; a store keeps reports of at most " + std::to_string(kMostAdapters));
  }
}

// The order matters: a table comes after those it references. `machines.current_report` has no
// REFERENCES, because `reports` is created later and itself refers to `machines`. The hash index
// is not unique, so different candidate sets may share a hash. A report is unique by machine,
// date, computer name and profile; its source plays no part.
std::vector<std::string> SchemaStatements(const SchemaTypes& t) {
  const std::string key = t.key, ref = t.ref, bytes = t.bytes;
  return {
      "CREATE TABLE fleet_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
      "CREATE TABLE adapters (id " + key + ", description " + bytes +
          " NOT NULL, driver " + bytes + " NOT NULL, device_name " + bytes +
          " NOT NULL, UNIQUE (description, driver, device_name))",
      "CREATE TABLE candidate_sets (id " + key + ", hash " + ref + " NOT NULL, lines " + bytes +
          " NOT NULL)",
      "CREATE INDEX candidate_sets_by_hash ON candidate_sets (hash)",
      "CREATE TABLE profiles (id " + key +
          ", key TEXT NOT NULL UNIQUE, machines BIGINT NOT NULL DEFAULT 0,"
          " reports BIGINT NOT NULL DEFAULT 0)",
      "CREATE TABLE profile_adapters (profile_id " + ref + " NOT NULL REFERENCES profiles (id),"
          " position INTEGER NOT NULL, ordinal BIGINT NOT NULL, adapter_id " + ref +
          " NOT NULL REFERENCES adapters (id), PRIMARY KEY (profile_id, position))",
      "CREATE TABLE profile_sets (profile_id " + ref + " NOT NULL REFERENCES profiles (id),"
          " ordinal BIGINT NOT NULL, set_id " + ref +
          " NOT NULL REFERENCES candidate_sets (id), PRIMARY KEY (profile_id, ordinal))",
      "CREATE TABLE machines (id " + key + ", name " + bytes +
          " NOT NULL UNIQUE, current_report " + ref + ")",
      "CREATE TABLE reports (id " + key + ", machine_id " + ref +
          " NOT NULL REFERENCES machines (id), date TEXT NOT NULL, computer_name " + bytes +
          " NOT NULL, source " + bytes + " NOT NULL, profile_id " + ref +
          " NOT NULL REFERENCES profiles (id)" + ReportColumnsSince(1, t) +
          ", UNIQUE (machine_id, date, computer_name, profile_id))",
      "INSERT INTO fleet_meta (key, value) VALUES ('kind', '" + std::string(kStoreKind) + "')",
      SchemaVersionStatement(true),
  };
}

// Needs the aliases r and m in the query. Code that reads rows by position depends on this order;
// in MachinesSelect two counts come first, so these start at the third column.
const char kReportColumns[] =
    "r.id, m.name, r.date, r.computer_name, r.source, r.profile_id, r.codepage, r.note, r.identity_change_from";

// `rest` is appended as it is, so a clause such as " WHERE ..." must bring its own leading space.
std::string ReportsSelect(const std::string& rest) {
  return std::string("SELECT ") + kReportColumns + " FROM reports AS r JOIN machines AS m ON m.id = r.machine_id" + rest;
}

// The inner join drops a machine whose current_report is null or matches no report.
std::string MachinesSelect() {
  return std::string(
             "SELECT (SELECT count(*) FROM reports AS all_reports WHERE all_reports.machine_id = m.id),"
             " (SELECT count(*) FROM reports AS changed WHERE changed.machine_id = m.id"
             " AND changed.identity_change_from IS NOT NULL), ") +
         kReportColumns + " FROM machines AS m JOIN reports AS r ON r.id = m.current_report ORDER BY m.name";
}

// True when both profiles have adapters and share none: old {1, 2} against new {3} is a change,
// against {2, 3} it is not, and an empty side never is. Both arguments go in as SQL text, twice
// each, in the order report, profile, report, profile, which matters if they are placeholders.
std::string IdentityChangeQuery(const std::string& report, const std::string& profile) {
  const std::string old = "(SELECT profile_id FROM reports WHERE id = " + report + ")";
  return "SELECT EXISTS (SELECT 1 FROM profile_adapters WHERE profile_id = " + old + ")"
         " AND EXISTS (SELECT 1 FROM profile_adapters WHERE profile_id = " + profile + ")"
         " AND NOT EXISTS (SELECT 1 FROM profile_adapters AS a JOIN profile_adapters AS b"
         " ON b.adapter_id = a.adapter_id WHERE a.profile_id = " + old +
         " AND b.profile_id = " + profile + ")";
}

// This is 64-bit FNV-1a. The result is stored with each set, so another formula would no longer
// match the hashes already in a store.
uint64_t CandidateSetHash(const std::string& lines) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : lines) {
    // Without the cast, a byte of 0x80 or more would be sign-extended where char is signed, and
    // the hash would differ between platforms.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

namespace {

// A profile's key is "a<ordinal>:<adapter id> " for each adapter line, then "s<ordinal>:<set id> "
// for each set.
constexpr char kAdapterTag = 'a', kSetTag = 's';

void AppendKeyEntry(std::string& key, char tag, uint32_t ordinal, int64_t id) {
  key += tag + std::to_string(ordinal) + ":" + std::to_string(id) + " ";
}

// A number as std::to_string writes it, from `at` up to `stop`: digits, no leading zero.
template <typename Number>
bool ReadKeyNumber(std::string_view key, size_t& at, char stop, Number& number) {
  const char* const start = key.data() + at;
  const auto read = std::from_chars(start, key.data() + key.size(), number);
  // from_chars alone would take "-5" for a signed number and also "07", neither of which belongs
  // in a key, so the first character and the leading zero are checked here. The end of the key is
  // tested before the stop character is read.
  if (read.ec != std::errc() || !std::isdigit(static_cast<unsigned char>(*start)) ||
      (*start == '0' && read.ptr - start > 1) || read.ptr == key.data() + key.size() || *read.ptr != stop) {
    return false;
  }
  at = static_cast<size_t>(read.ptr + 1 - key.data());
  return true;
}

// The entry AppendKeyEntry writes, from `at`; the same bytes, so that the key read back is the
// key that was written.
bool ReadKeyEntry(std::string_view key, size_t& at, char tag, uint32_t& ordinal, int64_t& id) {
  // Works on a copy, so a failed read leaves `at` at the entry's start and the caller can try
  // another tag there. `ordinal` and `id` may already have been overwritten by then.
  size_t next = at + 1;
  if (at >= key.size() || key[at] != tag || !ReadKeyNumber(key, next, ':', ordinal) ||
      !ReadKeyNumber(key, next, ' ', id)) {
    return false;
  }
  at = next;
  return true;
}

}  // namespace

// Adapter (0, 12) with set (0, 7) gives "a0:12 s0:7 ". Entries keep the order given, so the same
// hardware listed in another order makes a different key.
std::string ProfileKey(const std::vector<std::pair<uint32_t, int64_t>>& adapters,
                       const std::vector<ProfileSet>& sets) {
  std::string key;
  for (const auto& adapter : adapters) AppendKeyEntry(key, kAdapterTag, adapter.first, adapter.second);
  for (const ProfileSet& set : sets) AppendKeyEntry(key, kSetTag, set.ordinal, set.set);
  return key;
}

// Undoes ProfileKey. On false the vectors may hold the entries read before the failure, so use
// them only on true.
bool ReadProfileKey(std::string_view key, std::vector<std::pair<uint32_t, int64_t>>& adapters,
                    std::vector<ProfileSet>& sets) {
  adapters.clear();
  sets.clear();
  // An entry ends with each space: room for them all in one allocation each.
  const size_t entries = static_cast<size_t>(std::count(key.begin(), key.end(), ' '));
  adapters.reserve(entries);
  sets.reserve(entries);
  size_t at = 0;
  uint32_t ordinal = 0;
  int64_t id = 0;
  while (ReadKeyEntry(key, at, kAdapterTag, ordinal, id)) adapters.push_back({ordinal, id});
  while (ReadKeyEntry(key, at, kSetTag, ordinal, id)) sets.push_back({ordinal, id});
  // Reading stops at the first entry that fits neither loop, such as an adapter after a set, and
  // leaves `at` short of the end. An empty key reads back as no adapters and no sets.
  return at == key.size();
}

// Builds the row's counts first and then fills its adapters and sets from the key, so no join with
// profile_adapters or profile_sets is needed.
ProfileUse ProfileUseRow(int64_t id, int64_t machines, int64_t reports, std::string_view key) {
  ProfileUse use{id, static_cast<size_t>(machines), static_cast<size_t>(reports), {}, {}};
  if (!ReadProfileKey(key, use.adapters, use.sets)) {
    throw StoreMismatch("the key of profile " + std::to_string(id) + " does not read back: '" + std::string(key) + "'");
  }
  return use;
}

}  // namespace fleet
