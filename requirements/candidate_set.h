#pragma once

// The candidates of a report, kept once per distinct line per adapter and device type, with
// how many times each stands in the report: everything a requirement can ask of a candidate,
// and nothing else. A fleet store keeps such a set once for every machine that shares it.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "report_language/report_grammar.h"

namespace requirements {

struct DistinctCandidate {
  report_grammar::CapsLineFields fields;
  size_t count = 0;      // lines in the report with these fields
  size_t firstLine = 0;  // the first of them (0 when not read from a report)
};

struct CandidateGroup {
  uint32_t ordinal = 0;
  uint32_t deviceType = 0;
  size_t candidates = 0;
  std::vector<DistinctCandidate> distinct;  // in the order first seen
};

class CandidateSet {
 public:
  // One candidate line (or `count` equal ones).
  void Add(const report_grammar::CapsLineFields& fields, size_t line = 0, size_t count = 1);

  const std::vector<CandidateGroup>& groups() const { return groups_; }
  size_t candidates() const { return candidates_; }

 private:
  struct FieldsHash {
    size_t operator()(const report_grammar::CapsLineFields& fields) const;
  };

  CandidateGroup& GroupFor(const report_grammar::CapsLineFields& fields);

  std::vector<CandidateGroup> groups_;
  std::vector<std::unordered_map<report_grammar::CapsLineFields, size_t, FieldsHash>> distinctIndex_;  // beside groups_
  std::unordered_map<uint64_t, size_t> groupIndex_;
  size_t lastGroup_ = 0;
  size_t lastDistinct_ = 0;  // in the last group
  size_t candidates_ = 0;
};

}  // namespace requirements
