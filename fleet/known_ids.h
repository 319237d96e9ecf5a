#pragma once

// The ids of shared rows (adapters, candidate sets, profiles) an adder has found or made during a
// batch, so that a report of known hardware costs no statement to find them. A miss is looked up
// in the store's rows as before, which finds a concurrent adder's rows rather than duplicating
// them. Such rows are never removed, so an id once committed stays good; an id of a row made in
// the group not yet committed is held apart and dropped with the report or group rolled back.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "fleet/fleet_store.h"

namespace fleet {

class KnownIds {
 public:
  enum Kind { kAdapter, kSet, kProfile, kKinds };

  static std::string AdapterKey(const AdapterIdentity& adapter);

  std::optional<int64_t> Find(Kind kind, const std::string& key) const;
  // A row found or made by the report being added.
  void Add(Kind kind, const std::string& key, int64_t id);
  // The same, for a key whose hash is known already (a candidate set's, which its reader
  // computed): the hash finds the entry, the key's bytes decide.
  std::optional<int64_t> Find(Kind kind, uint64_t hash, const std::string& key) const;
  void Add(Kind kind, uint64_t hash, const std::string& key, int64_t id);

  // The report is stored in the group (released), or rolled back alone.
  void ReportKept();
  void ReportUndone();
  // The group committed, or rolled back whole.
  void GroupCommitted();
  void GroupUndone();

 private:
  // Candidate sets' lines are kept up to this many bytes; past it, sets are looked up in the store.
  static constexpr size_t kKeptBytes = 64 << 20;
  struct Entry {
    Kind kind;
    uint64_t hash;
    std::string key;
  };
  struct Known {
    std::string key;
    int64_t id;
  };
  // The hash is the map's own: keys of one hash are told apart by their bytes.
  struct AsItIs {
    size_t operator()(uint64_t hash) const { return static_cast<size_t>(hash); }
  };
  using Ids = std::unordered_multimap<uint64_t, Known, AsItIs>;
  void Undo(std::vector<Entry>& entries);

  Ids ids_[kKinds];
  size_t bytes_ = 0;
  std::vector<Entry> report_, group_;  // what is not committed yet
};

}  // namespace fleet
