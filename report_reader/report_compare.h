#pragma once

// What differs between reports, computed here once and written by the writers of each form
// (comparison_text, report_json, report_page).
//
// Two reports: the computer name, the adapters, per adapter and device type the capabilities
// that changed, and the candidates (display format, back-buffer format, vertex processing) that
// only one report has. Candidates are compared as multisets: the same line twice counts twice.
//
// Several reports against the first, the baseline: per adapter and device type every report's
// capability values and grid cells, each with how it stands against the baseline's.

#include <optional>
#include <string>
#include <vector>

#include "report_reader/report_digest.h"
#include "report_reader/report_summary.h"

namespace report_reader {

struct CapabilityChange {
  std::string name, a, b;
};

struct CellCount {
  Cell cell;
  size_t count = 0;
};

struct DeviceComparison {
  uint32_t ordinal = 0, deviceType = 0;  // the ordinal in A, or in B when only B has it
  uint32_t ordinalB = 0;                 // the ordinal in B, when B has it
  const DeviceGroup* a = nullptr;  // null when only B has it
  const DeviceGroup* b = nullptr;  // null when only A has it
  std::vector<CapabilityChange> changes;
  std::vector<CellCount> onlyInA, onlyInB;

  // Its adapter moved: the device type is compared with its partner's under another ordinal.
  bool Moved() const { return a && b && ordinal != ordinalB; }
  bool Same() const { return a && b && changes.empty() && onlyInA.empty() && onlyInB.empty(); }
};

struct AdapterComparison {
  uint32_t ordinal = 0;  // in A, or in B when only B has it
  const AdapterRecord* a = nullptr;
  const AdapterRecord* b = nullptr;
  bool moved = false;  // the same adapter under another ordinal ("adapter 0 in A is adapter 1 in B")
  // The same identity under the same ordinal.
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

// How a report's value stands against the baseline's; an empty value is none.
enum class Change { None, Gained, Lost, Changed };
Change ChangeOf(const std::string& baseline, const std::string& value);

// One report's value, empty when it has none, and its change (None for the baseline itself).
struct ComparedValue {
  std::string value;
  Change change = Change::None;
};

// A capability or a grid cell across the reports, the baseline first.
struct ComparedRow {
  std::string name;
  std::vector<ComparedValue> values;
};

struct ComparedDevice {
  // The baseline's ordinal for the adapter, or, for a device type of an adapter that has no
  // partner in the baseline, that report's own (`owner`).
  uint32_t ordinal = 0, deviceType = 0;
  std::optional<size_t> owner;
  // Each report's own ordinal for the adapter, where it has this device type: an adapter that
  // moved shows under the baseline's ordinal with its own beside it.
  std::vector<std::optional<uint32_t>> ordinals;
  std::vector<ComparedRow> capabilities;  // CapabilityRows, then "candidates"
  GridAxes axes;                          // over every report's group
  // The grid's cells row by row, axes.columns.size() of them per row; each cell's name is
  // empty.
  std::vector<ComparedRow> cells;

  const ComparedRow& GridCell(size_t row, size_t column) const {
    return cells[row * axes.columns.size() + column];
  }
};

// Adapters and device types in the order first seen over the reports; each report's adapters
// are paired with the baseline's as a comparison of two reports pairs them.
std::vector<ComparedDevice> CompareWithBaseline(const std::vector<const ReportDigest*>& digests);

}  // namespace report_reader
