#pragma once

// The fleet as its queries see it: each distinct profile once, with how many machines (or
// reports) have it, and each distinct candidate set once, read with the reader's grammar and
// summed up. Nothing here grows with the number of machines. Profiles point into their view's
// sets and adapters: a view is moved, never copied.

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "fleet/fleet_store.h"
#include "report_language/report_grammar.h"

namespace fleet {

// What the fleet's counts are of.
enum class Counting { Machines, Reports };

// A shader version as major * 256 + minor; -1 for none.
using ShaderVersion = int;

// A display format, a back-buffer format and a vertex-processing kind.
using CellKey = std::tuple<uint32_t, uint32_t, uint32_t>;

// A candidate set, read once however many profiles refer to it.
struct SetFacts {
  std::vector<report_grammar::CapsLineFields> candidates;
  ShaderVersion vertexShader = -1, pixelShader = -1;
  std::vector<uint32_t> deviceTypes;  // distinct, ascending
  std::vector<size_t> cells;          // distinct, places in FleetView::cells
};

// One candidate set of a profile: its adapter ordinal, its id in the store, and the set.
struct ProfileSetFacts {
  uint32_t ordinal = 0;
  int64_t id = 0;
  const SetFacts* facts = nullptr;
};

// One adapter line of a profile: its ordinal, its identity (one of FleetView::adapters), and
// the place of its (description, driver) pair in FleetView::adapterDrivers.
struct AdapterLine {
  uint32_t ordinal = 0;
  const AdapterIdentity* identity = nullptr;
  size_t place = 0;
};

struct ProfileFacts {
  int64_t id = 0;
  size_t weight = 0;  // machines whose current report has it, or reports that have it
  std::vector<AdapterLine> adapters;   // in report order
  std::vector<ProfileSetFacts> sets;   // by ordinal
  // Over every set of the profile.
  ShaderVersion vertexShader = -1, pixelShader = -1;
  // Its adapters' (description, driver) pairs, distinct, as places in FleetView::adapterDrivers,
  // ascending.
  std::vector<size_t> adapterDrivers;
};

struct FleetView {
  Counting counting = Counting::Machines;
  size_t total = 0;  // machines, or reports
  std::map<int64_t, SetFacts> sets;
  std::vector<StoredAdapter> adapters;  // the store's adapter identities, which profiles point to
  std::vector<ProfileFacts> profiles;  // those with a weight, by id: the distinct hardware counted
  // Every distinct cell of the sets, and every adapter description and driver of the profiles,
  // each once: the sets and profiles refer to them by place.
  std::vector<CellKey> cells;
  std::vector<std::pair<std::string, std::string>> adapterDrivers;
};

FleetView LoadFleet(FleetStore& store, Counting counting);

// What a StoreMismatch says of a machine whose current report has a profile the fleet's kept
// counts leave out.
std::string ProfileNotCounted(const MachineEntry& machine);

std::string ShaderText(ShaderVersion version);

}  // namespace fleet
