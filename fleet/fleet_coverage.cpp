#include "fleet/fleet_coverage.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "fleet/fleet_table.h"
#include "report_reader/report_labels.h"

namespace fleet {

namespace {

constexpr size_t kBarWidth = 30;

// The values most common first; values of one count keep their order.
template <typename Key>
std::vector<Share> Shares(const std::map<Key, size_t>& counts,
                          std::string (*label)(const Key&), Json (*key)(const Key&)) {
  std::vector<std::pair<Key, size_t>> entries(counts.begin(), counts.end());
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  std::vector<Share> shares;
  for (const auto& entry : entries) shares.push_back({label(entry.first), key(entry.first), entry.second});
  return shares;
}

std::string ShaderLabel(const ShaderVersion& version) { return ShaderText(version); }
Json ShaderKey(const ShaderVersion& version) {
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
std::vector<Share> ShaderShares(const std::map<ShaderVersion, size_t>& counts) {
  std::vector<Share> shares;
  for (auto it = counts.rbegin(); it != counts.rend(); ++it) {
    shares.push_back({ShaderLabel(it->first), ShaderKey(it->first), it->second});
  }
  return shares;
}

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

// Counts each place once per profile, however many of its sets have it.
class OncePerProfile {
 public:
  explicit OncePerProfile(size_t places) : counts_(places, 0), seen_(places, 0) {}
  void Count(size_t place, size_t profile, size_t weight) {
    if (seen_[place] == profile + 1) return;
    seen_[place] = profile + 1;
    counts_[place] += weight;
  }
  size_t operator[](size_t place) const { return counts_[place]; }

 private:
  std::vector<size_t> counts_, seen_;
};

Coverage ComputeCoverage(const FleetView& fleet) {
  std::map<ShaderVersion, size_t> vertexShaders, pixelShaders;
  std::map<uint32_t, size_t> deviceTypes;
  OncePerProfile cellCounts(fleet.cells.size());
  for (size_t p = 0; p < fleet.profiles.size(); ++p) {
    const ProfileFacts& profile = fleet.profiles[p];
    vertexShaders[profile.vertexShader] += profile.weight;
    pixelShaders[profile.pixelShader] += profile.weight;
    std::vector<uint32_t> types;
    for (const auto& set : profile.sets) {
      types.insert(types.end(), set.second->deviceTypes.begin(), set.second->deviceTypes.end());
      for (const size_t cell : set.second->cells) cellCounts.Count(cell, p, profile.weight);
    }
    std::sort(types.begin(), types.end());
    types.erase(std::unique(types.begin(), types.end()), types.end());
    for (const uint32_t type : types) deviceTypes[type] += profile.weight;
  }
  std::map<CellKey, size_t> cells;
  for (size_t i = 0; i < fleet.cells.size(); ++i) cells[fleet.cells[i]] = cellCounts[i];
  std::map<AdapterDriver, size_t> adapters;
  std::vector<size_t> adapterCounts(fleet.adapterDrivers.size(), 0);
  for (const ProfileFacts& profile : fleet.profiles) {
    for (const size_t place : profile.adapterDrivers) adapterCounts[place] += profile.weight;
  }
  for (size_t i = 0; i < fleet.adapterDrivers.size(); ++i) adapters[fleet.adapterDrivers[i]] = adapterCounts[i];
  Coverage coverage;
  coverage.counting = fleet.counting;
  coverage.total = fleet.total;
  coverage.profiles = fleet.profiles.size();
  coverage.breakdowns = {
      {"highest vertex shader", "vertexShader", ShaderShares(vertexShaders)},
      {"highest pixel shader", "pixelShader", ShaderShares(pixelShaders)},
      {"device type", "deviceTypes", Shares<uint32_t>(deviceTypes, DeviceTypeLabel, DeviceTypeKey)},
      {"display / back buffer / vertex processing", "cells", Shares<CellKey>(cells, CellLabel, CellKeyJson)},
      {"adapter and driver", "adapters", Shares<AdapterDriver>(adapters, AdapterLabel, AdapterKey)},
  };
  return coverage;
}

std::string CoverageHeading(Counting counting, size_t total) {
  const bool one = total == 1;
  return counting == Counting::Machines
             ? std::to_string(total) + (one ? " machine" : " machines") +
                   ", each counted once, on its current report"
             : std::to_string(total) + (one ? " report" : " reports") +
                   ", every stored report counted";
}

std::string BreakdownText(const Breakdown& breakdown, size_t total) {
  Table table({breakdown.title, "count", "share", ""});
  for (const Share& share : breakdown.shares) {
    table.Row({share.label, std::to_string(share.count), Percent(share.count, total),
               Bar(share.count, total)});
  }
  return table.Text();
}

std::string CoverageText(const Coverage& coverage) {
  std::string text = CoverageHeading(coverage.counting, coverage.total) + "\n";
  for (const Breakdown& breakdown : coverage.breakdowns) {
    text += "\n" + BreakdownText(breakdown, coverage.total);
  }
  return text;
}

Json BreakdownJson(const Breakdown& breakdown, size_t total) {
  Json shares = Json::array();
  for (const Share& share : breakdown.shares) {
    Json entry = share.key;
    entry["count"] = share.count;
    entry["share"] = total == 0 ? 0.0 : static_cast<double>(share.count) / total;
    shares.push_back(entry);
  }
  return shares;
}

Json CoverageJson(const Coverage& coverage) {
  Json json = FleetDocument("coverage");
  json["counting"] = coverage.counting == Counting::Machines ? "machines" : "reports";
  json["total"] = coverage.total;
  json["profiles"] = coverage.profiles;
  for (const Breakdown& breakdown : coverage.breakdowns) {
    json[breakdown.name] = BreakdownJson(breakdown, coverage.total);
  }
  return json;
}

}  // namespace fleet
