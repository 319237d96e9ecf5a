/*
 * Writes a finished Comparison out as plain text; the comparing itself is already done, and the
 * code here only chooses the wording. ComparisonText goes from the report names to the computer,
 * the adapters, the devices and a closing verdict, appending to one string, while the small
 * helpers word a single adapter, device or candidate group. Both reports must be present, as their
 * computer names are read without a null check.
 */
#include "report_reader/comparison_text.h"

#include <algorithm>

#include "report_reader/report_labels.h"

namespace report_reader {

namespace {

std::string AdapterText(const AdapterRecord& adapter) {
  return "'" + adapter.description + "'  " + adapter.driver + "  \"" + adapter.deviceName + "\"";
}

// With ordinal 0 and ordinalB 1 a moved device begins "Adapter 0 (adapter 1 in B), "; the type's
// label follows.
std::string DeviceTitle(const DeviceComparison& device) {
  const std::string moved = device.Moved() ? " (adapter " + std::to_string(device.ordinalB) + " in B)" : "";
  return "Adapter " + std::to_string(device.ordinal) + moved + ", " + DeviceTypeLabel(device.deviceType);
}

std::string Candidates(size_t count) {
  return std::to_string(count) + (count == 1 ? " candidate" : " candidates");
}

std::string CellText(const Cell& cell) {
  return FormatLabel(cell.adapterFormat) + " / " + FormatLabel(cell.backBufferFormat) + "  " +
         VertexProcessingLabel(cell.behaviorFlags);
}

// The heading counts candidates, not cells: two cells with counts 3 and 2 give "5 candidates"
// above lines ending in x3 and x2. An empty list writes no heading.
void CellsText(std::string& out, const char* title, const std::vector<CellCount>& cells) {
  if (cells.empty()) return;
  size_t total = 0;
  for (const CellCount& cell : cells) total += cell.count;
  out += "  only in " + std::string(title) + ": " + Candidates(total) + "\n";
  for (const CellCount& cell : cells) {
    out += "    " + CellText(cell.cell) + "  x" + std::to_string(cell.count) + "\n";
  }
}

}  // namespace

std::string ComparisonText(const Comparison& c) {
  std::string out = "A: " + c.nameA + "\nB: " + c.nameB + "\n\n";
  if (c.ComputerSame()) {
    out += "Computer: " + c.a->computerName + " (the same in both)\n";
  } else {
    out += "Computer: " + c.a->computerName + " -> " + c.b->computerName + "\n";
  }
  for (const AdapterComparison& adapter : c.adapters) {
    // Tested before the other cases because a moved adapter has two ordinals to name, while the
    // lines below print one. Both sides must be set here.
    if (adapter.moved) {
      out += "Adapter " + std::to_string(adapter.a->ordinal) + " in A is adapter " +
             std::to_string(adapter.b->ordinal) + " in B: " + AdapterText(*adapter.a) + "\n";
      continue;
    }
    out += "Adapter " + std::to_string(adapter.ordinal) + ": ";
    if (adapter.Same()) {
      out += AdapterText(*adapter.a) + " (the same in both)\n";
    } else if (adapter.a && adapter.b) {
      out += AdapterText(*adapter.a) + " -> " + AdapterText(*adapter.b) + "\n";
    } else {
      out += std::string("only in ") + (adapter.a ? "A: " : "B: ") +
             AdapterText(adapter.a ? *adapter.a : *adapter.b) + "\n";
    }
  }
  if (c.devices.empty()) out += "\nNeither report has a candidate.\n";

  for (const DeviceComparison& device : c.devices) {
    out += "\n" + DeviceTitle(device) + ": ";
    // A device with one side missing has nothing to be compared with, so it gets its count alone,
    // and the code below can read both sides.
    if (!device.a || !device.b) {
      out += std::string("only in ") + (device.a ? "A" : "B") + " (" +
             Candidates((device.a ? device.a : device.b)->candidates) + ")\n";
      continue;
    }
    if (device.Same()) {
      out += Candidates(device.a->candidates) + ", the same in both\n";
      continue;
    }
    // The two counts can be equal here, since the difference may lie in the capabilities or in
    // which candidates they are.
    out += Candidates(device.a->candidates) + " in A, " + std::to_string(device.b->candidates) +
           " in B\n";
    for (const CapabilityChange& change : device.changes) {
      std::string name = change.name;
      // Pads the name to 24 characters so the values line up; the max keeps a longer name from
      // being cut.
      name.resize(std::max<size_t>(name.size(), 24), ' ');
      out += "  " + name + " " + change.a + " -> " + change.b + "\n";
    }
    CellsText(out, "A", device.onlyInA);
    CellsText(out, "B", device.onlyInB);
  }
  out += c.Same() ? "\nThe reports are the same.\n" : "\nThe reports differ.\n";
  return out;
}

}  // namespace report_reader
