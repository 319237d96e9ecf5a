#pragma once

#include <string>

#include "report_reader/report_digest.h"

namespace report_reader {

// The summary a person reads: adapters, then per adapter and device type its capabilities and
// a grid of display format against back-buffer format.
std::string SummaryText(const ReportDigest& digest);

// Capability lines of one device type: name, then the value as text, one entry per distinct
// value (a report normally has one). Shared with the comparison.
struct CapabilityRow {
  const char* name;
  std::string value;
};
std::vector<CapabilityRow> CapabilityRows(const DeviceGroup& group);

// The grid's rows (display formats) and columns (back-buffer formats) over some device groups
// (null ones are passed over), in the order first seen.
struct GridAxes {
  std::vector<D3DFORMAT> rows, columns;
};
GridAxes GridAxesOf(const std::vector<const DeviceGroup*>& groups);

// What a grid cell shows: the kinds' letters in the enumeration's order, a space and the
// number of candidates ("PHS 6"); empty when the group has none there or is null.
std::string GridCellValue(const DeviceGroup* group, D3DFORMAT display, D3DFORMAT backBuffer);

}  // namespace report_reader
