/*
 * Builds the in-memory fleet that queries work on. LoadFleet takes the store's profile counts,
 * drops those that weigh nothing, reads each candidate set they name once, then turns every
 * profile's set and adapter ids into pointers into the view. Repeated cells and driver pairs
 * become indexes into the view's lists. The sets and adapters must be in place before the profiles
 * are built, since the profiles point at them.
 */
#include "fleet/fleet_view.h"

#include <algorithm>
#include <unordered_map>

#include "report_reader/report_labels.h"

namespace fleet {

namespace {

// Packed this way, versions compare as plain numbers: 3.0 is 768, 2.1 is 513, and both exceed the
// -1 that stands for none.
ShaderVersion Version(uint8_t major, uint8_t minor) { return major * 256 + minor; }

// Hands out places to distinct values, in the order first seen.
template <typename Value>
class Places {
 public:
  explicit Places(std::vector<Value>& values) : values_(values) {}
  size_t Of(const Value& value) {
    // emplace inserts only a value not seen before. The size passed in is the index that the push
    // below then fills, so map and vector stay in step.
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

// The view's adapters by id, each given its (description, driver) pair's place when first asked
// for, in the order the profiles name them.
class AdapterPlaces {
 public:
  AdapterPlaces(const std::vector<StoredAdapter>& adapters, std::vector<std::pair<std::string, std::string>>& pairs)
      : pairs_(pairs) {
    // Keeps the addresses of the vector's elements, so the vector must not be resized while they
    // are in use.
    for (const StoredAdapter& adapter : adapters) byId_[adapter.id].identity = &adapter.identity;
  }
  AdapterLine Of(uint32_t ordinal, int64_t id) {
    const auto found = byId_.find(id);
    if (found == byId_.end()) {
      throw StoreMismatch("a profile names adapter " + std::to_string(id) + ", which the store does not hold");
    }
    Adapter& adapter = found->second;
    // Placing on first use keeps pairs that no counted profile names out of the view's list.
    if (!adapter.placed) {
      adapter.place = pairs_.Of({adapter.identity->description, adapter.identity->driver});
      adapter.placed = true;
    }
    return {ordinal, adapter.identity, adapter.place};
  }

 private:
  struct Adapter {
    const AdapterIdentity* identity = nullptr;
    size_t place = 0;
    bool placed = false;
  };
  std::unordered_map<int64_t, Adapter> byId_;
  Places<std::pair<std::string, std::string>> pairs_;
};

// Reads a stored set's lines back with the reader's grammar; they were written by it.
SetFacts ReadSet(const std::string& lines, Places<CellKey>& cells) {
  SetFacts facts;
  size_t start = 0;
  std::string expected;
  while (start < lines.size()) {
    // The last line may come without its LF.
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
  // Undoes Version: 768 splits into 3 and 0 again.
  return report_reader::ShaderVersion(static_cast<uint8_t>(version >> 8),
                                      static_cast<uint8_t>(version & 0xFF));
}

FleetView LoadFleet(FleetStore& store, Counting counting) {
  FleetView view;
  view.counting = counting;
  std::vector<ProfileUse> uses = store.ProfileUses();
  const auto weightOf = [counting](const ProfileUse& use) {
    return counting == Counting::Machines ? use.machines : use.reports;
  };
  // Counted by machines, a profile found only in older reports weighs 0 and goes, and with it the
  // sets that no other profile names.
  uses.erase(std::remove_if(uses.begin(), uses.end(), [&](const ProfileUse& use) { return weightOf(use) == 0; }),
             uses.end());
  if (uses.empty()) return view;
  // The store promises no order. Sorting by id fixes the order of the view's profiles, and with it
  // the places handed out to driver pairs below.
  std::sort(uses.begin(), uses.end(), [](const ProfileUse& a, const ProfileUse& b) { return a.profile < b.profile; });
  // Each set once, looked up by hash for every profile that has it.
  std::unordered_map<int64_t, const SetFacts*> setsById;
  std::vector<int64_t> setIds;
  for (const ProfileUse& use : uses) {
    for (const ProfileSet& set : use.sets) {
      // The first sight of an id enters it with a null pointer, filled once the sets are read;
      // later sights ask for nothing more.
      if (setsById.try_emplace(set.set, nullptr).second) setIds.push_back(set.set);
    }
  }
  Places<CellKey> cells(view.cells);
  // view.sets is a std::map, whose elements stay where they are as others are added, so the
  // pointers taken next remain valid.
  for (const StoredSet& set : store.CandidateSets(setIds)) view.sets[set.id] = ReadSet(set.lines, cells);
  // A set the store does not return reads as one without candidates.
  for (const int64_t id : setIds) setsById[id] = &view.sets[id];
  view.adapters = store.Adapters();
  AdapterPlaces adapters(view.adapters, view.adapterDrivers);
  view.profiles.reserve(uses.size());
  for (const ProfileUse& use : uses) {
    ProfileFacts facts;
    facts.id = use.profile;
    facts.weight = weightOf(use);
    view.total += facts.weight;
    facts.sets.reserve(use.sets.size());
    for (const ProfileSet& set : use.sets) {
      const SetFacts& stored = *setsById.at(set.set);
      facts.sets.push_back({set.ordinal, set.set, &stored});
      // The highest version over the profile's sets; it stays -1 when none of them has candidates.
      facts.vertexShader = std::max(facts.vertexShader, stored.vertexShader);
      facts.pixelShader = std::max(facts.pixelShader, stored.pixelShader);
    }
    facts.adapters.reserve(use.adapters.size());
    facts.adapterDrivers.reserve(use.adapters.size());
    for (const auto& [ordinal, id] : use.adapters) {
      facts.adapters.push_back(adapters.Of(ordinal, id));
      facts.adapterDrivers.push_back(facts.adapters.back().place);
    }
    // Two adapter lines that differ only in device name share a place, so the profile lists that
    // pair once.
    Distinct(facts.adapterDrivers);
    view.profiles.push_back(std::move(facts));
  }
  return view;
}

std::string ProfileNotCounted(const MachineEntry& machine) {
  return "the machine '" + machine.name +
         "' is on hardware that the store's kept counts leave out: the counts are off";
}

}  // namespace fleet
