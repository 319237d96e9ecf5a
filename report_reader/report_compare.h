#pragma once

// What differs between two reports, in the terms of the summary: the computer name, the
// adapters, per adapter and device type the capabilities that changed, and the candidates
// (display format, back-buffer format, vertex processing) that only one report has. Candidates
// are compared as multisets: the same line twice counts twice.

#include <string>
#include <vector>

#include "report_reader/report_digest.h"
#include "report_reader/report_json.h"

namespace report_reader {

struct CapabilityChange {
  std::string name, a, b;
};

struct CellCount {
  Cell cell;
  size_t count = 0;
};

struct DeviceComparison {
  uint32_t ordinal = 0, deviceType = 0;
  const DeviceGroup* a = nullptr;  // null when only B has it
  const DeviceGroup* b = nullptr;  // null when only A has it
  std::vector<CapabilityChange> changes;
  std::vector<CellCount> onlyInA, onlyInB;

  bool Same() const { return a && b && changes.empty() && onlyInA.empty() && onlyInB.empty(); }
};

struct AdapterComparison {
  uint32_t ordinal = 0;
  const AdapterRecord* a = nullptr;
  const AdapterRecord* b = nullptr;
  bool Same() const;
};

struct Comparison {
  std::string nameA, nameB;
  const ReportDigest* a = nullptr;
  const ReportDigest* b = nullptr;
  std::vector<AdapterComparison> adapters;
  std::vector<DeviceComparison> devices;

  bool ComputerSame() const { return a->computerName == b->computerName; }
  bool Same() const;
};

Comparison Compare(const ReportDigest& a, const ReportDigest& b, std::string nameA,
                   std::string nameB);

std::string ComparisonText(const Comparison& comparison);
Json ComparisonJson(const Comparison& comparison);

}  // namespace report_reader
