#pragma once

// What a summary or a comparison needs of a report, kept once per distinct value: per adapter
// and device type its capabilities and how many candidates each display format, back-buffer
// format and vertex-processing kind has. Candidate lines themselves are not kept.

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "report_reader/report_document.h"

namespace report_reader {

// What one device type reports once for all its candidates.
struct Capabilities {
  uint8_t vertexShaderMajor = 0, vertexShaderMinor = 0;
  uint8_t pixelShaderMajor = 0, pixelShaderMinor = 0;
  uint32_t maxStreams = 0, maxVertexShaderConst = 0;
  bool pow2 = false, squareOnly = false, mipmap = false;
  uint32_t maxTextureWidth = 0, maxTextureHeight = 0;

  static Capabilities Of(const report_grammar::CapsLineFields& fields);
  bool operator==(const Capabilities& other) const;
  struct Hash {
    size_t operator()(const Capabilities& capabilities) const;
  };
};

// A display format, a back-buffer format and a vertex-processing kind.
struct Cell {
  D3DFORMAT adapterFormat = D3DFMT_UNKNOWN;
  D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
  uint32_t behaviorFlags = 0;

  uint32_t Key() const;
  bool operator==(const Cell& other) const { return Key() == other.Key(); }
};

struct DeviceGroup {
  uint32_t ordinal = 0;
  uint32_t deviceType = 0;
  size_t candidates = 0;
  size_t firstLine = 0;
  // Distinct values with their candidate counts, in the order first seen.
  std::vector<std::pair<Capabilities, size_t>> capabilities;
  std::vector<std::pair<Cell, size_t>> cells;

  size_t CountOf(const Cell& cell) const;

 private:
  friend struct ReportDigest;
  std::unordered_map<uint32_t, size_t> cellIndex_;
  std::unordered_map<Capabilities, size_t, Capabilities::Hash> capabilitiesIndex_;
  size_t lastCapabilities_ = 0;
};

struct ReportDigest : ReportSink {
  std::string computerName;
  std::vector<AdapterRecord> adapters;
  std::vector<DeviceGroup> groups;  // in report order
  ReadProblems problems;
  size_t unreadLines = 0;  // lines with a problem, each counted once
  size_t candidates = 0;

  const DeviceGroup* Find(uint32_t ordinal, uint32_t deviceType) const;

  void ComputerName(std::string_view name) override;
  void Adapter(size_t line, const report_grammar::AdapterLineFields& fields) override;
  void Candidate(size_t line, const report_grammar::CapsLineFields& fields) override;
  void Problem(size_t line, const std::string& expected) override;

 private:
  DeviceGroup& GroupFor(size_t line, const report_grammar::CapsLineFields& fields);
  std::unordered_map<uint64_t, size_t> groupIndex_;
  size_t lastGroup_ = 0;
  size_t lastProblemLine_ = 0;  // problems come in line order
};

}  // namespace report_reader
