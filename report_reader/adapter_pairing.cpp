#include "report_reader/adapter_pairing.h"

#include <deque>
#include <string>
#include <type_traits>

namespace report_reader {

namespace {

std::string Identity(const AdapterRecord& adapter) {
  // Lines holding NUL bytes are not read, so NUL cannot stand inside a field.
  std::string key = adapter.description;
  key += '\0';
  key += adapter.driver;
  key += '\0';
  key += adapter.deviceName;
  return key;
}

std::string IdentityAt(const AdapterRecord& adapter) {
  return Identity(adapter) + '\0' + std::to_string(adapter.ordinal);
}

// The second report's adapters under a key, in report order, taken from the front; those paired
// meanwhile under another key are passed over.
template <typename Key>
class Waiting {
 public:
  Waiting(const std::vector<AdapterRecord>& b, Key key) : key_(key) {
    for (size_t i = 0; i < b.size(); ++i) queues_[key_(b[i])].push_back(i);
  }
  // The first unpaired adapter under the key of `adapter`, or -1.
  long Take(const AdapterRecord& adapter, const std::vector<bool>& paired) {
    const auto found = queues_.find(key_(adapter));
    if (found == queues_.end()) return -1;
    std::deque<size_t>& queue = found->second;
    while (!queue.empty() && paired[queue.front()]) queue.pop_front();
    if (queue.empty()) return -1;
    const size_t taken = queue.front();
    queue.pop_front();
    return static_cast<long>(taken);
  }

 private:
  Key key_;
  std::unordered_map<std::decay_t<std::invoke_result_t<Key, const AdapterRecord&>>, std::deque<size_t>>
      queues_;
};

template <typename Key>
Waiting<Key> WaitingBy(const std::vector<AdapterRecord>& b, Key key) {
  return Waiting<Key>(b, key);
}

}  // namespace

AdapterPairing::AdapterPairing(const std::vector<AdapterRecord>& a,
                               const std::vector<AdapterRecord>& b) {
  constexpr long kNone = -1;
  std::vector<long> partner(a.size(), kNone);
  std::vector<bool> byIdentity(a.size(), false), pairedB(b.size(), false);
  auto pass = [&](auto waiting, bool identity) {
    for (size_t i = 0; i < a.size(); ++i) {
      if (partner[i] != kNone) continue;
      const long j = waiting.Take(a[i], pairedB);
      if (j == kNone) continue;
      partner[i] = j;
      byIdentity[i] = identity;
      pairedB[j] = true;
    }
  };
  // The same adapter where it was, then the same adapter moved, then what is at the same
  // ordinal.
  pass(WaitingBy(b, IdentityAt), true);
  pass(WaitingBy(b, Identity), true);
  pass(WaitingBy(b, [](const AdapterRecord& adapter) { return adapter.ordinal; }), false);

  for (size_t i = 0; i < a.size(); ++i) {
    const AdapterRecord* other = partner[i] == kNone ? nullptr : &b[partner[i]];
    pairs_.push_back({&a[i], other, byIdentity[i]});
    if (other) {
      aToB_.try_emplace(a[i].ordinal, other->ordinal);
      bToA_.try_emplace(other->ordinal, a[i].ordinal);
    }
  }
  for (size_t j = 0; j < b.size(); ++j) {
    if (!pairedB[j]) pairs_.push_back({nullptr, &b[j], false});
  }
}

namespace {

bool Place(const std::unordered_map<uint32_t, uint32_t>& mine,
           const std::unordered_map<uint32_t, uint32_t>& theirs, uint32_t ordinal, uint32_t& place) {
  const auto found = mine.find(ordinal);
  if (found != mine.end()) {
    place = found->second;
    return true;
  }
  if (theirs.count(ordinal)) return false;
  place = ordinal;
  return true;
}

}  // namespace

bool AdapterPairing::OrdinalInB(uint32_t ordinalA, uint32_t& ordinalB) const {
  return Place(aToB_, bToA_, ordinalA, ordinalB);
}

bool AdapterPairing::OrdinalInA(uint32_t ordinalB, uint32_t& ordinalA) const {
  return Place(bToA_, aToB_, ordinalB, ordinalA);
}

}  // namespace report_reader
