#include "fleet/known_ids.h"

namespace fleet {

std::string KnownIds::AdapterKey(const AdapterIdentity& adapter) {
  // Each piece with its length first: the three cannot run into each other.
  std::string key;
  for (const std::string* piece : {&adapter.description, &adapter.driver, &adapter.deviceName}) {
    key += std::to_string(piece->size()) + ":" + *piece;
  }
  return key;
}

std::optional<int64_t> KnownIds::Find(Kind kind, const std::string& key) const {
  const auto found = ids_[kind].find(key);
  if (found == ids_[kind].end()) return std::nullopt;
  return found->second;
}

void KnownIds::Add(Kind kind, const std::string& key, int64_t id) {
  if (bytes_ + key.size() > kKeptBytes) return;
  if (!ids_[kind].emplace(key, id).second) return;
  bytes_ += key.size();
  report_.push_back({kind, key});
}

void KnownIds::ReportKept() {
  group_.insert(group_.end(), report_.begin(), report_.end());
  report_.clear();
}

void KnownIds::Undo(std::vector<Entry>& entries) {
  for (const Entry& entry : entries) {
    ids_[entry.kind].erase(entry.key);
    bytes_ -= entry.key.size();
  }
  entries.clear();
}

void KnownIds::ReportUndone() { Undo(report_); }

void KnownIds::GroupCommitted() {
  report_.clear();
  group_.clear();
}

void KnownIds::GroupUndone() {
  Undo(report_);
  Undo(group_);
}

}  // namespace fleet
