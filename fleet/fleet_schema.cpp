#include "fleet/fleet_schema.h"

namespace fleet {

const char kStoreKind[] = "capscout-fleet";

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
          " NOT NULL REFERENCES profiles (id),"
          " UNIQUE (machine_id, date, computer_name, profile_id))",
      "INSERT INTO fleet_meta (key, value) VALUES ('kind', '" + std::string(kStoreKind) + "')",
      "INSERT INTO fleet_meta (key, value) VALUES ('schema', '" +
          std::to_string(kSchemaVersion) + "')",
  };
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
