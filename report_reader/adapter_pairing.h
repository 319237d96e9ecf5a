#pragma once

// Which adapter of one report is which adapter of another. A customer who plugs a second
// monitor into the other card finds the same two adapters under swapped ordinals, so adapters
// pair by identity (description, driver and device name) first, and only those left by
// ordinal; an adapter whose identity changed at the same ordinal is then a change, not a move.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "report_reader/report_document.h"

namespace report_reader {

struct AdapterPair {
  const AdapterRecord* a = nullptr;  // null when only the second report has it
  const AdapterRecord* b = nullptr;  // null when only the first report has it
  bool byIdentity = false;

  // Paired by identity under another ordinal.
  bool Moved() const { return a && b && byIdentity && a->ordinal != b->ordinal; }
};

class AdapterPairing {
 public:
  // The pairs in the first report's order, then what only the second report has. Linear in
  // the number of adapter lines.
  AdapterPairing(const std::vector<AdapterRecord>& a, const std::vector<AdapterRecord>& b);

  const std::vector<AdapterPair>& pairs() const { return pairs_; }

  // Where the other report keeps what one report holds under `ordinal`: the partner's ordinal,
  // or, for an ordinal without a partner, the same ordinal unless the other report's adapter
  // there is paired elsewhere. False when it has no place.
  bool OrdinalInB(uint32_t ordinalA, uint32_t& ordinalB) const;
  bool OrdinalInA(uint32_t ordinalB, uint32_t& ordinalA) const;

 private:
  std::vector<AdapterPair> pairs_;
  std::unordered_map<uint32_t, uint32_t> aToB_, bToA_;
};

}  // namespace report_reader
