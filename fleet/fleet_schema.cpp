#include "fleet/fleet_schema.h"

#include <algorithm>

namespace fleet {

const char kStoreKind[] = "capscout-fleet";

namespace {

// The columns each schema adds to reports: a new store has them all, an earlier one gets those
// of every later schema.
struct AddedColumns {
  int schema;
  std::vector<std::string> columns;
};

std::vector<AddedColumns> ReportColumnsAdded(const SchemaTypes& t) {
  const std::string ref = t.ref, bytes = t.bytes;
  return {
      {2,
       {"codepage TEXT NOT NULL DEFAULT ''", "note " + bytes + " NOT NULL DEFAULT ''",
        "identity_change_from " + ref + " REFERENCES reports (id)"}},
  };
}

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

int CheckedSchema(const std::string& shown, const std::string& kind, const std::string& schema) {
  if (kind != kStoreKind || schema.empty() || schema.find_first_not_of("0123456789") != std::string::npos) {
    throw StoreError(shown + ": a database, but not a capscout-fleet store");
  }
  const std::string digits = schema.substr(std::min(schema.find_first_not_of('0'), schema.size()));
  if (digits.size() > 6 || std::stoi("0" + digits) > kSchemaVersion) {
    throw StoreError(shown + ": written by a newer capscout-fleet (store schema " + digits +
                     ", this version knows " + std::to_string(kSchemaVersion) + "); left as it is");
  }
  return std::stoi("0" + digits);
}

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
  if (report.adapters.size() > kMostAdapters || report.candidates.size() > kMostAdapters) {
    throw NotStorable("it has " + std::to_string(std::max(report.adapters.size(), report.candidates.size())) +
                      " adapters; a store keeps reports of at most " + std::to_string(kMostAdapters));
  }
}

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

std::string IdentityChangeQuery(const std::string& report, const std::string& profile) {
  const std::string old = "(SELECT profile_id FROM reports WHERE id = " + report + ")";
  return "SELECT EXISTS (SELECT 1 FROM profile_adapters WHERE profile_id = " + old + ")"
         " AND EXISTS (SELECT 1 FROM profile_adapters WHERE profile_id = " + profile + ")"
         " AND NOT EXISTS (SELECT 1 FROM profile_adapters AS a JOIN profile_adapters AS b"
         " ON b.adapter_id = a.adapter_id WHERE a.profile_id = " + old +
         " AND b.profile_id = " + profile + ")";
}

uint64_t CandidateSetHash(const std::string& lines) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : lines) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

std::string ProfileKey(const std::vector<std::pair<uint32_t, int64_t>>& adapters,
                       const std::vector<ProfileSet>& sets) {
  std::string key;
  for (const auto& adapter : adapters) {
    key += "a" + std::to_string(adapter.first) + ":" + std::to_string(adapter.second) + " ";
  }
  for (const ProfileSet& set : sets) {
    key += "s" + std::to_string(set.ordinal) + ":" + std::to_string(set.set) + " ";
  }
  return key;
}

}  // namespace fleet
