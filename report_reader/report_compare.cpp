/*
 * Compares reports through their digests, in two forms. Compare sets two reports side by side: it
 * pairs their adapters, walks A's device groups looking for each one's partner in B, then adds the
 * groups of B that no one claimed. CompareWithBaseline files the groups of several reports under
 * the first report's adapter ordinals, then CompareDevice turns each entry into rows of values
 * with their changes. Comparison keeps pointers into the digests it was given, so those must
 * outlive it and stay unmodified.
 */
#include "report_reader/report_compare.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_set>

#include "report_reader/adapter_pairing.h"

namespace report_reader {

namespace {

// Leaves out the ordinal and the line: whether the adapter sits elsewhere is told by `moved`.
bool SameAdapter(const AdapterRecord& a, const AdapterRecord& b) {
  return a.description == b.description && a.driver == b.driver && a.deviceName == b.deviceName;
}

// What one report has of a cell beyond the other's count.
std::vector<CellCount> Surplus(const DeviceGroup* mine, const DeviceGroup* theirs) {
  // Called twice with the sides swapped, so each side lists only its own excess. With 3 of a cell
  // here and 1 there the surplus is 2, and the other direction gives nothing. A null `theirs`
  // counts as 0 everywhere, so the whole group is surplus; a null `mine` has none.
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
  // Rows are matched by position and named from A, which relies on CapabilityRows giving both
  // groups the same rows in the same order.
  const std::vector<CapabilityRow> rowsA = CapabilityRows(a), rowsB = CapabilityRows(b);
  for (size_t i = 0; i < rowsA.size() && i < rowsB.size(); ++i) {
    if (rowsA[i].value != rowsB[i].value) changes.push_back({rowsA[i].name, rowsA[i].value, rowsB[i].value});
  }
  return changes;
}

// The values a report shows for one device type: its capability rows and its candidates; empty
// when it has none there.
std::vector<CapabilityRow> CapabilityValues(const DeviceGroup* group) {
  std::vector<CapabilityRow> rows;
  if (group) {
    rows = CapabilityRows(*group);
    rows.push_back({"candidates", std::to_string(group->candidates)});
  }
  return rows;
}

// The baseline's value first, with no change, then every other report's against it.
ComparedRow AgainstBaseline(std::string name, const std::vector<std::string>& values) {
  ComparedRow row{std::move(name), {}};
  for (size_t i = 0; i < values.size(); ++i) {
    row.values.push_back({values[i], i == 0 ? Change::None : ChangeOf(values[0], values[i])});
  }
  return row;
}

ComparedDevice CompareDevice(ComparedDevice device, const std::vector<const DeviceGroup*>& groups) {
  // One list per report, in report order. A list is empty only for a null group, since a present
  // group has at least its "candidates" row.
  std::vector<std::vector<CapabilityRow>> rows;
  for (const DeviceGroup* group : groups) rows.push_back(CapabilityValues(group));
  // Row names come from the first report that has this device type. The result is dereferenced
  // unchecked, so `groups` must hold at least one non-null group; CompareWithBaseline creates an
  // entry only when it has a group to put in it.
  const std::vector<CapabilityRow>& names =
      *std::find_if(rows.begin(), rows.end(), [](const auto& r) { return !r.empty(); });
  for (size_t r = 0; r < names.size(); ++r) {
    std::vector<std::string> values;
    // Non-empty lists must have as many rows as `names`, as they are indexed alike. A report
    // without the device type gives an empty value, which ChangeOf reads as none.
    for (const std::vector<CapabilityRow>& list : rows) values.push_back(list.empty() ? "" : list[r].value);
    device.capabilities.push_back(AgainstBaseline(names[r].name, values));
  }

  device.axes = GridAxesOf(groups);
  // Rows outside, columns inside: GridCell finds a cell by this order. With 2 columns, row 1
  // column 0 is cells[2].
  for (D3DFORMAT row : device.axes.rows) {
    for (D3DFORMAT column : device.axes.columns) {
      std::vector<std::string> values;
      for (const DeviceGroup* group : groups) values.push_back(GridCellValue(group, row, column));
      device.cells.push_back(AgainstBaseline("", values));
    }
  }
  return device;
}

}  // namespace

bool AdapterComparison::Same() const { return a && b && !moved && SameAdapter(*a, *b); }

bool Comparison::Same() const {
  // ComputerSame dereferences both digests, so `a` and `b` must be set, as Compare does.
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

  const AdapterPairing pairing(a.adapters, b.adapters);
  for (const AdapterPair& pair : pairing.pairs()) {
    // A pair may lack one side, but not both. The ordinal is A's where there is one.
    comparison.adapters.push_back({(pair.a ? pair.a : pair.b)->ordinal, pair.a, pair.b, pair.Moved()});
  }

  // Device types are compared with their adapter's partner's.
  auto add = [&](uint32_t ordinal, uint32_t ordinalB, uint32_t type, const DeviceGroup* ga,
                 const DeviceGroup* gb) {
    DeviceComparison device;
    device.ordinal = ordinal;
    device.ordinalB = ordinalB;
    device.deviceType = type;
    device.a = ga;
    device.b = gb;
    if (ga && gb) device.changes = Changes(*ga, *gb);
    device.onlyInA = Surplus(ga, gb);
    device.onlyInB = Surplus(gb, ga);
    comparison.devices.push_back(std::move(device));
  };
  // Groups of B already matched, by address. It keeps one group of B from being compared twice and
  // tells the second loop which are left.
  std::unordered_set<const DeviceGroup*> partnered;
  for (const DeviceGroup& group : a.groups) {
    uint32_t ordinalB = 0;
    const DeviceGroup* partner =
        pairing.OrdinalInB(group.ordinal, ordinalB) ? b.Find(ordinalB, group.deviceType) : nullptr;
    if (partner && !partnered.insert(partner).second) partner = nullptr;  // a repeated adapter line
    add(group.ordinal, partner ? ordinalB : 0, group.deviceType, &group, partner);
  }
  for (const DeviceGroup& group : b.groups) {
    // With no partner in A, both ordinals are B's own.
    if (!partnered.count(&group)) add(group.ordinal, group.ordinal, group.deviceType, nullptr, &group);
  }
  return comparison;
}

Change ChangeOf(const std::string& baseline, const std::string& value) {
  // Equality goes first, so two empty values are no change. After it at most one side is empty: ""
  // to "16" is Gained, "16" to "" is Lost, "8" to "16" is Changed.
  if (baseline == value) return Change::None;
  if (baseline.empty()) return Change::Gained;
  if (value.empty()) return Change::Lost;
  return Change::Changed;
}

std::vector<ComparedDevice> CompareWithBaseline(const std::vector<const ReportDigest*>& digests) {
  // The groups are kept beside the device, one slot a report, until all reports are read; only
  // then are the grid's axes over all of them known.
  struct Entry {
    ComparedDevice device;
    std::vector<const DeviceGroup*> groups;
  };
  std::vector<Entry> entries;
  // (ordinal, device type, owner + 1 or 0 for the baseline's ordinals) -> entry
  std::map<std::tuple<uint32_t, uint32_t, size_t>, size_t> index;
  for (size_t i = 0; i < digests.size(); ++i) {
    // The baseline is not paired with itself; its groups keep their own ordinals. With no digests
    // the loop does not run and digests[0] is never touched.
    const std::optional<AdapterPairing> pairing =
        i == 0 ? std::nullopt : std::make_optional<AdapterPairing>(digests[0]->adapters, digests[i]->adapters);
    for (const DeviceGroup& group : digests[i]->groups) {
      uint32_t ordinal = group.ordinal;
      std::optional<size_t> owner;
      // A paired adapter takes the baseline's ordinal. One without a partner keeps its own and is
      // marked with its report.
      if (pairing && !pairing->OrdinalInA(group.ordinal, ordinal)) {
        ordinal = group.ordinal;
        owner = i;
      }
      // The owner keeps unpaired adapters apart from baseline ones of the same number. For report
      // 2, adapter 1 without a partner has owner part 3, while the baseline's adapter 1 has 0.
      // Unpaired adapters of two different reports also stay separate. The map holds positions,
      // which remain right as `entries` grows.
      const auto inserted =
          index.try_emplace(std::make_tuple(ordinal, group.deviceType, owner ? *owner + 1 : 0), entries.size());
      if (inserted.second) {
        Entry entry;
        entry.device.ordinal = ordinal;
        entry.device.deviceType = group.deviceType;
        entry.device.owner = owner;
        entry.device.ordinals.resize(digests.size());
        // Null marks a report without this device type, the baseline included when the entry has
        // an owner.
        entry.groups.resize(digests.size(), nullptr);
        entries.push_back(std::move(entry));
      }
      Entry& entry = entries[inserted.first->second];
      entry.groups[i] = &group;
      entry.device.ordinals[i] = group.ordinal;
    }
  }
  std::vector<ComparedDevice> devices;
  for (Entry& entry : entries) devices.push_back(CompareDevice(std::move(entry.device), entry.groups));
  return devices;
}

}  // namespace report_reader
