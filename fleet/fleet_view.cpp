#include "fleet/fleet_view.h"

#include <algorithm>

#include "report_reader/report_labels.h"

namespace fleet {

namespace {

ShaderVersion Version(uint8_t major, uint8_t minor) { return major * 256 + minor; }

// Hands out places to distinct values, in the order first seen.
template <typename Value>
class Places {
 public:
  explicit Places(std::vector<Value>& values) : values_(values) {}
  size_t Of(const Value& value) {
    const auto found = places_.emplace(value, values_.size());
    if (found.second) values_.push_back(value);
    return found.first->second;
  }

 private:
  std::vector<Value>& values_;
  std::map<Value, size_t> places_;
};

void Distinct(std::vector<size_t>& places) {
  std::sort(places.begin(), places.end());
  places.erase(std::unique(places.begin(), places.end()), places.end());
}

// Reads a stored set's lines back with the reader's grammar; they were written by it.
SetFacts ReadSet(const std::string& lines, Places<CellKey>& cells) {
  SetFacts facts;
  size_t start = 0;
  std::string expected;
  while (start < lines.size()) {
    size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    report_grammar::CapsLineFields fields;
    if (!report_grammar::ReadCapsLine(std::string_view(lines).substr(start, end - start), fields,
                                      expected)) {
      throw StoreMismatch("a stored candidate line does not read back: expected " + expected);
    }
    facts.vertexShader =
        std::max(facts.vertexShader, Version(fields.vertexShaderMajor, fields.vertexShaderMinor));
    facts.pixelShader =
        std::max(facts.pixelShader, Version(fields.pixelShaderMajor, fields.pixelShaderMinor));
    facts.deviceTypes.push_back(fields.deviceType);
    facts.cells.push_back(cells.Of({fields.adapterFormat, fields.backBufferFormat, fields.behaviorFlags}));
    facts.candidates.push_back(fields);
    start = end + 1;
  }
  std::sort(facts.deviceTypes.begin(), facts.deviceTypes.end());
  facts.deviceTypes.erase(std::unique(facts.deviceTypes.begin(), facts.deviceTypes.end()),
                          facts.deviceTypes.end());
  Distinct(facts.cells);
  return facts;
}

}  // namespace

std::string ShaderText(ShaderVersion version) {
  if (version < 0) return "none";
  return report_reader::ShaderVersion(static_cast<uint8_t>(version >> 8),
                                      static_cast<uint8_t>(version & 0xFF));
}

FleetView LoadFleet(FleetStore& store, Counting counting) {
  FleetView view;
  view.counting = counting;
  std::map<int64_t, size_t> weights;
  std::vector<int64_t> ids;
  for (const ProfileUse& use : store.ProfileUses()) {
    const size_t weight = counting == Counting::Machines ? use.machines : use.reports;
    if (weight == 0) continue;
    weights[use.profile] = weight;
    ids.push_back(use.profile);
    view.total += weight;
  }
  if (ids.empty()) return view;
  std::vector<Profile> profiles = store.Profiles(ids);
  std::vector<int64_t> setIds;
  for (const Profile& profile : profiles) {
    for (const ProfileSet& set : profile.sets) {
      if (view.sets.emplace(set.set, SetFacts{}).second) setIds.push_back(set.set);
    }
  }
  Places<CellKey> cells(view.cells);
  for (const StoredSet& set : store.CandidateSets(setIds)) view.sets[set.id] = ReadSet(set.lines, cells);

  Places<std::pair<std::string, std::string>> adapterDrivers(view.adapterDrivers);

  for (Profile& profile : profiles) {
    ProfileFacts facts;
    facts.id = profile.id;
    facts.weight = weights[profile.id];
    for (const ProfileSet& set : profile.sets) {
      const SetFacts& stored = view.sets.at(set.set);
      facts.sets.push_back({set.ordinal, &stored});
      facts.setIds.push_back(set.set);
      facts.vertexShader = std::max(facts.vertexShader, stored.vertexShader);
      facts.pixelShader = std::max(facts.pixelShader, stored.pixelShader);
    }
    for (const ReportAdapter& adapter : profile.adapters) {
      facts.adapterPlaces.push_back(
          adapterDrivers.Of({adapter.identity.description, adapter.identity.driver}));
    }
    facts.adapterDrivers = facts.adapterPlaces;
    Distinct(facts.adapterDrivers);
    facts.adapters = std::move(profile.adapters);
    view.profiles.push_back(std::move(facts));
  }
  return view;
}

std::string ProfileNotCounted(const MachineEntry& machine) {
  return "the machine '" + machine.name +
         "' is on hardware that the store's kept counts leave out: the counts are off";
}

}  // namespace fleet
