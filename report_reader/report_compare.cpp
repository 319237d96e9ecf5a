#include "report_reader/report_compare.h"

#include <algorithm>

#include "report_reader/report_labels.h"
#include "report_reader/report_summary.h"

namespace report_reader {

namespace {

bool SameAdapter(const AdapterRecord& a, const AdapterRecord& b) {
  return a.description == b.description && a.driver == b.driver && a.deviceName == b.deviceName;
}

// What one report has of a cell beyond the other's count.
std::vector<CellCount> Surplus(const DeviceGroup* mine, const DeviceGroup* theirs) {
  std::vector<CellCount> surplus;
  if (mine == nullptr) return surplus;
  for (const auto& entry : mine->cells) {
    const size_t other = theirs ? theirs->CountOf(entry.first) : 0;
    if (entry.second > other) surplus.push_back({entry.first, entry.second - other});
  }
  return surplus;
}

std::vector<CapabilityChange> Changes(const DeviceGroup& a, const DeviceGroup& b) {
  std::vector<CapabilityChange> changes;
  const std::vector<CapabilityRow> rowsA = CapabilityRows(a), rowsB = CapabilityRows(b);
  for (size_t i = 0; i < rowsA.size() && i < rowsB.size(); ++i) {
    if (rowsA[i].value != rowsB[i].value) changes.push_back({rowsA[i].name, rowsA[i].value, rowsB[i].value});
  }
  return changes;
}

std::string AdapterText(const AdapterRecord& adapter) {
  return "'" + adapter.description + "'  " + adapter.driver + "  \"" + adapter.deviceName + "\"";
}

std::string DeviceTitle(uint32_t ordinal, uint32_t deviceType) {
  return "Adapter " + std::to_string(ordinal) + ", " + DeviceTypeLabel(deviceType);
}

std::string Candidates(size_t count) {
  return std::to_string(count) + (count == 1 ? " candidate" : " candidates");
}

std::string CellText(const Cell& cell) {
  return FormatLabel(cell.adapterFormat) + " / " + FormatLabel(cell.backBufferFormat) + "  " +
         VertexProcessingLabel(cell.behaviorFlags);
}

void CellsText(std::string& out, const char* title, const std::vector<CellCount>& cells) {
  if (cells.empty()) return;
  size_t total = 0;
  for (const CellCount& cell : cells) total += cell.count;
  out += "  only in " + std::string(title) + ": " + Candidates(total) + "\n";
  for (const CellCount& cell : cells) {
    out += "    " + CellText(cell.cell) + "  x" + std::to_string(cell.count) + "\n";
  }
}

Json CellsJson(const std::vector<CellCount>& cells) {
  Json json = Json::array();
  for (const CellCount& cell : cells) {
    Json entry;
    entry["displayFormat"] = FormatJson(cell.cell.adapterFormat);
    entry["backBufferFormat"] = FormatJson(cell.cell.backBufferFormat);
    PutVertexProcessing(entry, cell.cell.behaviorFlags);
    entry["count"] = cell.count;
    json.push_back(entry);
  }
  return json;
}

Json SideJson(const AdapterRecord* adapter) {
  return adapter ? AdapterJson(*adapter) : Json(nullptr);
}

}  // namespace

bool AdapterComparison::Same() const { return a && b && SameAdapter(*a, *b); }

bool Comparison::Same() const {
  if (!ComputerSame()) return false;
  for (const AdapterComparison& adapter : adapters) {
    if (!adapter.Same()) return false;
  }
  for (const DeviceComparison& device : devices) {
    if (!device.Same()) return false;
  }
  return true;
}

Comparison Compare(const ReportDigest& a, const ReportDigest& b, std::string nameA,
                   std::string nameB) {
  Comparison comparison;
  comparison.nameA = std::move(nameA);
  comparison.nameB = std::move(nameB);
  comparison.a = &a;
  comparison.b = &b;

  // Adapter lines pair up by ordinal, the n-th line of an ordinal with the other's n-th.
  auto occurrence = [](const ReportDigest& digest, const AdapterRecord& adapter) {
    size_t n = 0;
    for (const AdapterRecord* other = &digest.adapters[0]; other != &adapter; ++other) {
      n += other->ordinal == adapter.ordinal;
    }
    return n;
  };
  for (const AdapterRecord& adapter : a.adapters) {
    comparison.adapters.push_back(
        {adapter.ordinal, &adapter, b.FindAdapter(adapter.ordinal, occurrence(a, adapter))});
  }
  for (const AdapterRecord& adapter : b.adapters) {
    if (a.FindAdapter(adapter.ordinal, occurrence(b, adapter)) == nullptr) {
      comparison.adapters.push_back({adapter.ordinal, nullptr, &adapter});
    }
  }

  auto add = [&](uint32_t ordinal, uint32_t type, const DeviceGroup* ga, const DeviceGroup* gb) {
    DeviceComparison device;
    device.ordinal = ordinal;
    device.deviceType = type;
    device.a = ga;
    device.b = gb;
    if (ga && gb) device.changes = Changes(*ga, *gb);
    device.onlyInA = Surplus(ga, gb);
    device.onlyInB = Surplus(gb, ga);
    comparison.devices.push_back(std::move(device));
  };
  for (const DeviceGroup& group : a.groups) {
    add(group.ordinal, group.deviceType, &group, b.Find(group.ordinal, group.deviceType));
  }
  for (const DeviceGroup& group : b.groups) {
    if (a.Find(group.ordinal, group.deviceType) == nullptr) add(group.ordinal, group.deviceType, nullptr, &group);
  }
  return comparison;
}

std::string ComparisonText(const Comparison& c) {
  std::string out = "A: " + c.nameA + "\nB: " + c.nameB + "\n\n";
  if (c.ComputerSame()) {
    out += "Computer: " + c.a->computerName + " (the same in both)\n";
  } else {
    out += "Computer: " + c.a->computerName + " -> " + c.b->computerName + "\n";
  }
  for (const AdapterComparison& adapter : c.adapters) {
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
    out += "\n" + DeviceTitle(device.ordinal, device.deviceType) + ": ";
    if (!device.a || !device.b) {
      out += std::string("only in ") + (device.a ? "A" : "B") + " (" +
             Candidates((device.a ? device.a : device.b)->candidates) + ")\n";
      continue;
    }
    if (device.Same()) {
      out += Candidates(device.a->candidates) + ", the same in both\n";
      continue;
    }
    out += Candidates(device.a->candidates) + " in A, " + std::to_string(device.b->candidates) +
           " in B\n";
    for (const CapabilityChange& change : device.changes) {
      std::string name = change.name;
      name.resize(std::max<size_t>(name.size(), 24), ' ');
      out += "  " + name + " " + change.a + " -> " + change.b + "\n";
    }
    CellsText(out, "A", device.onlyInA);
    CellsText(out, "B", device.onlyInB);
  }
  out += c.Same() ? "\nThe reports are the same.\n" : "\nThe reports differ.\n";
  return out;
}

Json ComparisonJson(const Comparison& c) {
  Json json;
  json["schema"] = "capscout-report-comparison";
  json["schemaVersion"] = kJsonSchemaVersion;
  json["a"] = c.nameA;
  json["b"] = c.nameB;
  json["same"] = c.Same();
  Json computer;
  PutText(computer, "a", c.a->computerName);
  PutText(computer, "b", c.b->computerName);
  computer["same"] = c.ComputerSame();
  json["computer"] = computer;
  json["adapters"] = Json::array();
  for (const AdapterComparison& adapter : c.adapters) {
    json["adapters"].push_back(Json{{"ordinal", adapter.ordinal},
                                    {"same", adapter.Same()},
                                    {"a", SideJson(adapter.a)},
                                    {"b", SideJson(adapter.b)}});
  }
  json["devices"] = Json::array();
  for (const DeviceComparison& device : c.devices) {
    Json entry;
    entry["ordinal"] = device.ordinal;
    entry["deviceType"] = DeviceTypeLabel(device.deviceType);
    entry["deviceTypeValue"] = device.deviceType;
    entry["same"] = device.Same();
    entry["candidatesA"] = device.a ? device.a->candidates : 0;
    entry["candidatesB"] = device.b ? device.b->candidates : 0;
    entry["changes"] = Json::array();
    for (const CapabilityChange& change : device.changes) {
      entry["changes"].push_back(Json{{"capability", change.name}, {"a", change.a}, {"b", change.b}});
    }
    entry["onlyInA"] = CellsJson(device.onlyInA);
    entry["onlyInB"] = CellsJson(device.onlyInB);
    json["devices"].push_back(entry);
  }
  return json;
}

}  // namespace report_reader
