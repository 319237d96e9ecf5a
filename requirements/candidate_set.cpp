/*
 * Folds equal candidate lines into one entry with a count, grouped by adapter and device type. Add
 * finds the group, then the entry in it, and raises the totals of entry, group and set together.
 * Both searches try the place used last before they turn to a hash index. The indexes hold
 * positions, not pointers, so they stay right when the vectors grow.
 */
#include "requirements/candidate_set.h"

namespace requirements {

namespace {

// The ordinal takes the upper half, so no two pairs share a key: adapter 1 with type 2 is
// 0x100000002.
uint64_t GroupKey(uint32_t ordinal, uint32_t deviceType) {
  return (static_cast<uint64_t>(ordinal) << 32) | deviceType;
}

}  // namespace

size_t CandidateSet::FieldsHash::operator()(const report_grammar::CapsLineFields& f) const {
  const uint64_t values[] = {
      uint64_t{f.vertexShaderMajor} | uint64_t{f.vertexShaderMinor} << 8 |
          uint64_t{f.pixelShaderMajor} << 16 | uint64_t{f.pixelShaderMinor} << 24 |
          uint64_t{f.pow2} << 32 | uint64_t{f.squareOnly} << 33 | uint64_t{f.mipmap} << 34,
      uint64_t{f.behaviorFlags} << 32 | static_cast<uint32_t>(f.adapterFormat),
      uint64_t{f.maxStreams} << 32 | static_cast<uint32_t>(f.backBufferFormat),
      uint64_t{f.maxVertexShaderConst} << 32 | f.maxTextureWidth,
      uint64_t{f.maxTextureHeight} << 32 | f.ordinal,
  };
  uint64_t h = 0;
  for (const uint64_t value : values) h = (h ^ value) * 0x100000001B3ull + (h >> 29);
  return static_cast<size_t>(h);
}

// Candidates of one device type stand together, so the last group is nearly always the one.
CandidateGroup& CandidateSet::GroupFor(const report_grammar::CapsLineFields& fields) {
  // The bound matters for an empty set, where lastGroup_ is 0 and there is no group yet.
  if (lastGroup_ < groups_.size() && groups_[lastGroup_].ordinal == fields.ordinal &&
      groups_[lastGroup_].deviceType == fields.deviceType) {
    return groups_[lastGroup_];
  }
  const auto inserted =
      groupIndex_.try_emplace(GroupKey(fields.ordinal, fields.deviceType), groups_.size());
  if (inserted.second) {
    CandidateGroup group;
    group.ordinal = fields.ordinal;
    group.deviceType = fields.deviceType;
    groups_.push_back(std::move(group));
    // lastGroup_ indexes both vectors, so they must grow together.
    distinctIndex_.emplace_back();
  }
  lastGroup_ = inserted.first->second;
  // Set past the end, because a position from the group before means nothing in this one; Add then
  // goes to the index.
  lastDistinct_ = groups_[lastGroup_].distinct.size();
  return groups_[lastGroup_];
}

void CandidateSet::Add(const report_grammar::CapsLineFields& fields, size_t line, size_t count) {
  CandidateGroup& group = GroupFor(fields);
  candidates_ += count;
  group.candidates += count;
  // A windowed and a fullscreen candidate that agree stand one after the other.
  if (lastDistinct_ < group.distinct.size() && group.distinct[lastDistinct_].fields == fields) {
    group.distinct[lastDistinct_].count += count;
    return;
  }
  const auto inserted = distinctIndex_[lastGroup_].try_emplace(fields, group.distinct.size());
  // Entered with a count of 0, since the line that adds `count` below serves new and known entries
  // alike. A known entry keeps its first line number.
  if (inserted.second) group.distinct.push_back({fields, 0, line});
  lastDistinct_ = inserted.first->second;
  group.distinct[lastDistinct_].count += count;
}

}  // namespace requirements
