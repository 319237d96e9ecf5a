/*
 * Remembers the ids of keys already met, by kind, found by hash and then confirmed by the key
 * itself. What the current report adds is logged apart from what the group's earlier reports
 * added: ReportKept moves the first log into the second, and the undo calls take logged entries
 * out again, so that ids from undone work are not handed out.
 */
#include "fleet/known_ids.h"

#include <functional>

namespace fleet {

std::string KnownIds::AdapterKey(const AdapterIdentity& adapter) {
  // Each piece with its length first: the three cannot run into each other.
  std::string key;
  // ("ab", "c", "") gives "2:ab1:c0:", while ("a", "bc", "") gives "1:a2:bc0:".
  for (const std::string* piece : {&adapter.description, &adapter.driver, &adapter.deviceName}) {
    key += std::to_string(piece->size()) + ":" + *piece;
  }
  return key;
}

namespace {

uint64_t HashOf(const std::string& key) { return std::hash<std::string>()(key); }

}  // namespace

std::optional<int64_t> KnownIds::Find(Kind kind, const std::string& key) const {
  return Find(kind, HashOf(key), key);
}

void KnownIds::Add(Kind kind, const std::string& key, int64_t id) { Add(kind, HashOf(key), key, id); }

std::optional<int64_t> KnownIds::Find(Kind kind, uint64_t hash, const std::string& key) const {
  const auto [first, last] = ids_[kind].equal_range(hash);
  for (auto it = first; it != last; ++it) {
    if (it->second.key == key) return it->second.id;
  }
  return std::nullopt;
}

void KnownIds::Add(Kind kind, uint64_t hash, const std::string& key, int64_t id) {
  // Past the limit a key is simply not kept. A key already known is not logged again, so undoing
  // this report leaves the earlier entry alone.
  if (bytes_ + key.size() > kKeptBytes || Find(kind, hash, key)) return;
  ids_[kind].emplace(hash, Known{key, id});
  bytes_ += key.size();
  report_.push_back({kind, hash, key});
}

void KnownIds::ReportKept() {
  group_.insert(group_.end(), report_.begin(), report_.end());
  report_.clear();
}

void KnownIds::Undo(std::vector<Entry>& entries) {
  for (const Entry& entry : entries) {
    Ids& ids = ids_[entry.kind];
    const auto [first, last] = ids.equal_range(entry.hash);
    for (auto it = first; it != last; ++it) {
      if (it->second.key != entry.key) continue;
      // Erasing invalidates the iterator, so the walk must stop here; Add keeps one entry a key.
      ids.erase(it);
      bytes_ -= entry.key.size();
      break;
    }
  }
  entries.clear();
}

void KnownIds::ReportUndone() { Undo(report_); }

void KnownIds::GroupCommitted() {
  // The entries stay known; only the record for undoing them goes.
  report_.clear();
  group_.clear();
}

void KnownIds::GroupUndone() {
  Undo(report_);
  Undo(group_);
}

}  // namespace fleet
