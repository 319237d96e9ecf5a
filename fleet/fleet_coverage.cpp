/*
 * Turns a fleet view into counts of how many machines or reports have each shader version, device
 * type, cell and adapter with driver, and renders those counts as text, JSON or CSV.
 * ComputeCoverage walks the profiles once, adds each one's weight to the tallies of the values it
 * has, and orders the tallies into breakdowns of shares. The renderers only read the resulting
 * Coverage. To list machine names they also need the map from NamesByProfile, built from the same
 * view, and a Coverage computed with withProfiles set; otherwise the shares hold no profiles to
 * look names up by.
 */
#include "fleet/fleet_coverage.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>

#include "fleet/fleet_table.h"
#include "report_reader/report_csv.h"
#include "report_reader/report_labels.h"

namespace fleet {

namespace {

constexpr size_t kBarWidth = 30;

// How many machines (or reports) have a value, and, when asked for, which profiles.
struct Tally {
  // A sum of profile weights, so it can be larger than the number of places in `profiles`.
  size_t count = 0;
  std::vector<size_t> profiles;  // places in FleetView::profiles
};

// The values most common first; values of one count keep their order.
template <typename Key>
std::vector<Share> Shares(const std::map<Key, Tally>& counts,
                          std::string (*label)(const Key&), Json (*key)(const Key&)) {
  // The map hands its entries over in key order, and the stable sort keeps that order among equal
  // counts, so the same data gives the same listing on every run.
  std::vector<std::pair<Key, Tally>> entries(counts.begin(), counts.end());
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.second.count > b.second.count; });
  std::vector<Share> shares;
  for (auto& entry : entries) {
    shares.push_back({label(entry.first), key(entry.first), entry.second.count,
                      std::move(entry.second.profiles)});
  }
  return shares;
}

std::string ShaderLabel(const ShaderVersion& version) { return ShaderText(version); }
Json ShaderKey(const ShaderVersion& version) {
  // A negative version becomes a JSON null, while the text label still comes from ShaderText.
  if (version < 0) return Json{{"version", nullptr}};
  return Json{{"version", ShaderText(version)}};
}

std::string DeviceTypeLabel(const uint32_t& type) { return report_reader::DeviceTypeLabel(type); }
Json DeviceTypeKey(const uint32_t& type) {
  return Json{{"deviceType", report_reader::DeviceTypeLabel(type)}, {"deviceTypeValue", type}};
}

std::string CellLabel(const CellKey& cell) {
  return report_reader::FormatLabel(static_cast<D3DFORMAT>(std::get<0>(cell))) + " / " +
         report_reader::FormatLabel(static_cast<D3DFORMAT>(std::get<1>(cell))) + " / " +
         report_reader::VertexProcessingLabel(std::get<2>(cell));
}
Json CellKeyJson(const CellKey& cell) {
  Json json;
  json["displayFormat"] = report_reader::FormatJson(static_cast<D3DFORMAT>(std::get<0>(cell)));
  json["backBufferFormat"] = report_reader::FormatJson(static_cast<D3DFORMAT>(std::get<1>(cell)));
  report_reader::PutVertexProcessing(json, std::get<2>(cell));
  return json;
}

using AdapterDriver = std::pair<std::string, std::string>;
std::string AdapterLabel(const AdapterDriver& adapter) {
  return "'" + adapter.first + "' " + adapter.second;
}
Json AdapterKey(const AdapterDriver& adapter) {
  Json json;
  report_reader::PutText(json, "description", adapter.first);
  report_reader::PutText(json, "driver", adapter.second);
  return json;
}

// Shader versions read best from the highest down.
std::vector<Share> ShaderShares(const std::map<ShaderVersion, Tally>& counts) {
  std::vector<Share> shares;
  // Walking the map backwards puts the highest version first whatever its count, and negative
  // versions last.
  for (auto it = counts.rbegin(); it != counts.rend(); ++it) {
    shares.push_back({ShaderLabel(it->first), ShaderKey(it->first), it->second.count, it->second.profiles});
  }
  return shares;
}

// Rounds to the nearest whole mark: 1 of 7 gives (30 + 3) / 7 = 4. A count above zero gets at
// least one mark, so 1 of 100, which rounds to 0, still shows in the table.
std::string Bar(size_t count, size_t total) {
  const size_t width = total == 0 ? 0 : (count * kBarWidth + total / 2) / total;
  return std::string(std::max<size_t>(width, count > 0 ? 1 : 0), '#');
}

}  // namespace

std::string Percent(size_t count, size_t total) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f%%", total == 0 ? 0.0 : 100.0 * count / total);
  return text;
}

// The share as a plain fraction for CSV, in the shortest digits that read back as the same double:
// 2 of 8 gives 0.25. to_chars ignores the locale, so a decimal comma can't split the field.
std::string ShareFraction(size_t count, size_t total) {
  char text[32];
  const double share = total == 0 ? 0.0 : static_cast<double>(count) / total;
  const auto end = std::to_chars(text, text + sizeof(text), share).ptr;
  return std::string(text, end);
}

namespace {

// Adds a profile's weight to a value's tally, once per profile however many of its sets or
// adapters have the value.
class Tallies {
 public:
  Tallies(const FleetView& fleet, bool withProfiles) : fleet_(fleet), withProfiles_(withProfiles) {}
  // `seen` belongs to one tally and holds the last profile added plus one, so that 0 means none
  // yet. If profile 0 has a cell in two sets, the first call finds 0, adds the weight and stores
  // 1; the second finds 1 and returns. Only the last profile is remembered, so all calls for one
  // profile must come before those for the next.
  void Add(Tally& tally, size_t& seen, size_t profile) const {
    if (seen == profile + 1) return;
    seen = profile + 1;
    tally.count += fleet_.profiles[profile].weight;
    if (withProfiles_) tally.profiles.push_back(profile);
  }

 private:
  const FleetView& fleet_;
  bool withProfiles_;
};

// Pairs keys[i] with tallies[i] and moves the tally out, so `tallies` must be as long as `keys`
// and is spent afterwards. Keys must be distinct, since a repeated one would replace the earlier
// tally. The map also puts the values in key order, which Shares then keeps for ties.
template <typename Key>
std::map<Key, Tally> ByKey(const std::vector<Key>& keys, std::vector<Tally>& tallies) {
  std::map<Key, Tally> byKey;
  for (size_t i = 0; i < keys.size(); ++i) byKey[keys[i]] = std::move(tallies[i]);
  return byKey;
}

}  // namespace

Coverage ComputeCoverage(const FleetView& fleet, bool withProfiles) {
  const Tallies tallies(fleet, withProfiles);
  std::map<ShaderVersion, Tally> vertexShaders, pixelShaders;
  std::map<uint32_t, Tally> deviceTypes;
  std::map<uint32_t, size_t> typeSeen;
  std::vector<Tally> cells(fleet.cells.size()), adapters(fleet.adapterDrivers.size());
  std::vector<size_t> cellSeen(cells.size(), 0), adapterSeen(adapters.size(), 0);
  for (size_t p = 0; p < fleet.profiles.size(); ++p) {
    const ProfileFacts& profile = fleet.profiles[p];
    // A profile has one vertex and one pixel shader version, so a local marker will do. It must be
    // reset between the two, or the pixel shader would pass for already counted.
    size_t once = 0;
    tallies.Add(vertexShaders[profile.vertexShader], once, p);
    once = 0;
    tallies.Add(pixelShaders[profile.pixelShader], once, p);
    for (const ProfileSetFacts& set : profile.sets) {
      for (const uint32_t type : set.facts->deviceTypes) tallies.Add(deviceTypes[type], typeSeen[type], p);
      for (const size_t cell : set.facts->cells) tallies.Add(cells[cell], cellSeen[cell], p);
    }
    for (const size_t place : profile.adapterDrivers) tallies.Add(adapters[place], adapterSeen[place], p);
  }
  Coverage coverage;
  coverage.counting = fleet.counting;
  coverage.total = fleet.total;
  coverage.profiles = fleet.profiles.size();
  // The name is the key in JSON and CSV, the title the heading in text. A profile adds to one row
  // of each shader breakdown but may add to several rows of the others, whose shares can therefore
  // sum to more than 100%.
  coverage.breakdowns = {
      {"highest vertex shader", "vertexShader", ShaderShares(vertexShaders)},
      {"highest pixel shader", "pixelShader", ShaderShares(pixelShaders)},
      {"device type", "deviceTypes", Shares<uint32_t>(deviceTypes, DeviceTypeLabel, DeviceTypeKey)},
      {"display / back buffer / vertex processing", "cells",
       Shares<CellKey>(ByKey(fleet.cells, cells), CellLabel, CellKeyJson)},
      {"adapter and driver", "adapters",
       Shares<AdapterDriver>(ByKey(fleet.adapterDrivers, adapters), AdapterLabel, AdapterKey)},
  };
  return coverage;
}

// The result is keyed by a profile's place in fleet.profiles, not by its id, because places are
// what the shares carry.
MachineNames NamesByProfile(const FleetView& fleet, const std::vector<MachineEntry>& machines) {
  std::map<int64_t, size_t> places;
  for (size_t i = 0; i < fleet.profiles.size(); ++i) places[fleet.profiles[i].id] = i;
  MachineNames names;
  for (const MachineEntry& machine : machines) {
    const auto found = places.find(machine.current.profile);
    // Counted nowhere, it would be left out of every list and the lists shorter than the counts.
    if (found == places.end()) throw StoreMismatch(ProfileNotCounted(machine));
    names[found->second].push_back(machine.name);
  }
  return names;
}

std::string CoverageHeading(Counting counting, size_t total) {
  const bool one = total == 1;
  return counting == Counting::Machines
             ? std::to_string(total) + (one ? " machine" : " machines") +
                   ", each counted once, on its current report"
             : std::to_string(total) + (one ? " report" : " reports") +
                   ", every stored report counted";
}

std::string BreakdownText(const Breakdown& breakdown, size_t total, const MachineNames* names) {
  Table table({breakdown.title, "count", "share", ""});
  for (const Share& share : breakdown.shares) {
    table.Row({share.label, std::to_string(share.count), Percent(share.count, total),
               Bar(share.count, total)});
  }
  if (names == nullptr) return table.Text();
  // Each row, then the machines behind it.
  const std::string rows = table.Text();
  // The table is laid out whole first, so the names don't affect its column widths, and then cut
  // up again. This relies on one heading line followed by one line per share, in the same order.
  std::string text;
  size_t start = rows.find('\n') + 1;
  text += rows.substr(0, start);
  for (const Share& share : breakdown.shares) {
    const size_t end = rows.find('\n', start) + 1;
    text += rows.substr(start, end - start);
    start = end;
    std::string line;
    for (const std::string& name : MachinesOf(share, *names)) line += (line.empty() ? "" : ", ") + name;
    text += "    " + line + "\n";
  }
  return text;
}

// Merges the names of all the share's profiles into one sorted list. A profile without an entry in
// `names` adds nothing.
std::vector<std::string> MachinesOf(const Share& share, const MachineNames& names) {
  std::vector<std::string> machines;
  for (const size_t profile : share.profiles) {
    const auto found = names.find(profile);
    if (found != names.end()) machines.insert(machines.end(), found->second.begin(), found->second.end());
  }
  std::sort(machines.begin(), machines.end());
  return machines;
}

std::string CoverageText(const Coverage& coverage, const MachineNames* names) {
  std::string text = CoverageHeading(coverage.counting, coverage.total) + "\n";
  for (const Breakdown& breakdown : coverage.breakdowns) {
    text += "\n" + BreakdownText(breakdown, coverage.total, names);
  }
  return text;
}

Json BreakdownJson(const Breakdown& breakdown, size_t total, const MachineNames* names) {
  Json shares = Json::array();
  for (const Share& share : breakdown.shares) {
    Json entry = share.key;
    entry["count"] = share.count;
    // Left unrounded, unlike the percentage in the text table.
    entry["share"] = total == 0 ? 0.0 : static_cast<double>(share.count) / total;
    if (names != nullptr) entry["machines"] = MachinesOf(share, *names);
    shares.push_back(entry);
  }
  return shares;
}

Json CoverageJson(const Coverage& coverage, const MachineNames* names) {
  Json json = FleetDocument("coverage");
  json["counting"] = coverage.counting == Counting::Machines ? "machines" : "reports";
  json["total"] = coverage.total;
  json["profiles"] = coverage.profiles;
  for (const Breakdown& breakdown : coverage.breakdowns) {
    // Each breakdown sits beside the fields above, so its name must differ from theirs or it would
    // overwrite them.
    json[breakdown.name] = BreakdownJson(breakdown, coverage.total, names);
  }
  return json;
}

// Without names, each share is one row. With names, it is one row per machine with the share's
// full count repeated, so a share of three machines gives three rows that each say 3, and the
// count column must not be summed. A share with no machine names then gives no row.
std::string CoverageCsv(const Coverage& coverage, const MachineNames* names) {
  std::vector<std::string> header = {"breakdown", "value", "count", "total", "share"};
  if (names != nullptr) header.push_back("machine");
  std::string csv = report_reader::CsvRow(header);
  for (const Breakdown& breakdown : coverage.breakdowns) {
    for (const Share& share : breakdown.shares) {
      std::vector<std::string> row = {breakdown.name, share.label, std::to_string(share.count),
                                      std::to_string(coverage.total), ShareFraction(share.count, coverage.total)};
      if (names == nullptr) {
        csv += report_reader::CsvRow(row);
        continue;
      }
      // Opens the machine column once; the loop overwrites it for each name.
      row.emplace_back();
      for (const std::string& machine : MachinesOf(share, *names)) {
        row.back() = machine;
        csv += report_reader::CsvRow(row);
      }
    }
  }
  return csv;
}

}  // namespace fleet
