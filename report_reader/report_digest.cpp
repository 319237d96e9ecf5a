/*
 * Gathers a report, line by line, into adapters, problems and one group for each ordinal and
 * device type. Within a group, equal capabilities and equal cells are each stored once with a
 * count, in the order first seen. The hash maps hold positions in those lists rather than
 * pointers, so the lists can grow while reading. Pointers handed out by Find should be taken only
 * after the reading is done.
 */
#include "report_reader/report_digest.h"

namespace report_reader {

namespace {

uint64_t GroupKey(uint32_t ordinal, uint32_t deviceType) {
  // The ordinal takes the high half, so no two pairs share a key: ordinal 1 with type 2 is
  // 0x100000002.
  return (static_cast<uint64_t>(ordinal) << 32) | deviceType;
}

}  // namespace

Capabilities Capabilities::Of(const report_grammar::CapsLineFields& f) {
  Capabilities c;
  c.vertexShaderMajor = f.vertexShaderMajor;
  c.vertexShaderMinor = f.vertexShaderMinor;
  c.pixelShaderMajor = f.pixelShaderMajor;
  c.pixelShaderMinor = f.pixelShaderMinor;
  c.maxStreams = f.maxStreams;
  c.maxVertexShaderConst = f.maxVertexShaderConst;
  c.pow2 = f.pow2;
  c.squareOnly = f.squareOnly;
  c.mipmap = f.mipmap;
  c.maxTextureWidth = f.maxTextureWidth;
  c.maxTextureHeight = f.maxTextureHeight;
  return c;
}

bool Capabilities::operator==(const Capabilities& o) const {
  // Must cover every field that Of copies: a field left out would merge differing capabilities
  // under the first one seen.
  return vertexShaderMajor == o.vertexShaderMajor && vertexShaderMinor == o.vertexShaderMinor &&
         pixelShaderMajor == o.pixelShaderMajor && pixelShaderMinor == o.pixelShaderMinor &&
         maxStreams == o.maxStreams && maxVertexShaderConst == o.maxVertexShaderConst &&
         pow2 == o.pow2 && squareOnly == o.squareOnly && mipmap == o.mipmap &&
         maxTextureWidth == o.maxTextureWidth && maxTextureHeight == o.maxTextureHeight;
}

size_t Capabilities::Hash::operator()(const Capabilities& c) const {
  // Shader versions and flags are packed into one number: vertex and pixel shader 3.0 with no
  // flags give 0x03000300. Overlapping values would only cause collisions, which operator==
  // settles.
  uint64_t h = (uint64_t{c.vertexShaderMajor} << 24) | (uint64_t{c.vertexShaderMinor} << 16) |
               (uint64_t{c.pixelShaderMajor} << 8) | c.pixelShaderMinor |
               (uint64_t{c.pow2} << 32) | (uint64_t{c.squareOnly} << 33) | (uint64_t{c.mipmap} << 34);
  for (const uint32_t value : {c.maxStreams, c.maxVertexShaderConst, c.maxTextureWidth, c.maxTextureHeight}) {
    h = (h ^ value) * 0x100000001B3ull;  // FNV-style mixing
  }
  // Folds high bits into the low ones, which matter most for choosing a bucket and are all that
  // remain where size_t has 32 bits.
  return static_cast<size_t>(h ^ (h >> 29));
}

// Formats read from a report are table formats (all below 256) or none; the flags are the
// four word bits.
uint32_t Cell::Key() const {
  // The key stands for the whole cell in cellIndex_, with no comparison of the cell after it, so
  // different cells must have different keys. Formats 22 and 21 with flags 0x40 give 0x401516.
  return (static_cast<uint32_t>(adapterFormat) & 0xFF) |
         ((static_cast<uint32_t>(backBufferFormat) & 0xFF) << 8) | (behaviorFlags << 16);
}

size_t DeviceGroup::CountOf(const Cell& cell) const {
  const auto found = cellIndex_.find(cell.Key());
  // A cell the group never had counts 0, which lets a comparison ask for the other report's cells
  // directly.
  return found == cellIndex_.end() ? 0 : cells[found->second].second;
}

const DeviceGroup* ReportDigest::Find(uint32_t ordinal, uint32_t deviceType) const {
  const auto found = groupIndex_.find(GroupKey(ordinal, deviceType));
  return found == groupIndex_.end() ? nullptr : &groups[found->second];
}

void ReportDigest::ComputerName(std::string_view name) { computerName.assign(name); }

void ReportDigest::Adapter(size_t line, const report_grammar::AdapterLineFields& fields) {
  // The text is copied, and repeated lines for one ordinal are all kept.
  adapters.push_back({line, fields.ordinal, std::string(fields.description),
                      std::string(fields.driver), std::string(fields.deviceName)});
}

void ReportDigest::Problem(size_t line, const std::string& expected) {
  problems.Add(line, expected);
  if (line != lastProblemLine_) ++unreadLines;
  lastProblemLine_ = line;
}

// Candidates of one device type stand together, so the last group is nearly always the one.
DeviceGroup& ReportDigest::GroupFor(size_t line, const report_grammar::CapsLineFields& fields) {
  // The size check covers the first candidate, when there is no group yet. A group that is
  // returned to later is still found, through the index below.
  if (lastGroup_ < groups.size() && groups[lastGroup_].ordinal == fields.ordinal &&
      groups[lastGroup_].deviceType == fields.deviceType) {
    return groups[lastGroup_];
  }
  const auto inserted =
      groupIndex_.try_emplace(GroupKey(fields.ordinal, fields.deviceType), groups.size());
  if (inserted.second) {
    DeviceGroup group;
    group.ordinal = fields.ordinal;
    group.deviceType = fields.deviceType;
    group.firstLine = line;
    groups.push_back(std::move(group));
  }
  lastGroup_ = inserted.first->second;
  return groups[lastGroup_];
}

void ReportDigest::Candidate(size_t line, const report_grammar::CapsLineFields& fields) {
  ++candidates;
  // The reference is used only within this call, as a later new group may move the others.
  DeviceGroup& group = GroupFor(line, fields);
  ++group.candidates;

  const Capabilities capabilities = Capabilities::Of(fields);
  // Looks first at the capabilities of the group's previous candidate, and hashes only when they
  // differ or there are none yet.
  if (group.lastCapabilities_ >= group.capabilities.size() ||
      !(group.capabilities[group.lastCapabilities_].first == capabilities)) {
    const auto inserted =
        group.capabilitiesIndex_.try_emplace(capabilities, group.capabilities.size());
    // A new entry starts at 0 because the increment below counts this candidate too. The counts of
    // a group's capabilities therefore add up to its `candidates`, and so do those of its cells.
    if (inserted.second) group.capabilities.push_back({capabilities, 0});
    group.lastCapabilities_ = inserted.first->second;
  }
  ++group.capabilities[group.lastCapabilities_].second;

  const Cell cell{fields.adapterFormat, fields.backBufferFormat, fields.behaviorFlags};
  // Cells are counted, not just noted: the same line read twice leaves one cell with a count of 2,
  // which the comparison of two reports relies on.
  const auto inserted = group.cellIndex_.try_emplace(cell.Key(), group.cells.size());
  if (inserted.second) group.cells.push_back({cell, 0});
  ++group.cells[inserted.first->second].second;
}

}  // namespace report_reader
