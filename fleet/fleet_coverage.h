#pragma once

// capscout-fleet coverage: what share of the fleet has each highest shader version, device
// type, display / back-buffer / vertex-processing cell, and adapter and driver.

#include <map>
#include <string>
#include <vector>

#include "fleet/fleet_json.h"
#include "fleet/fleet_view.h"

namespace fleet {

// How many machines (or reports) have one value, and the value as a document's fields.
struct Share {
  std::string label;
  Json key;
  size_t count = 0;
  std::vector<size_t> profiles;  // places in FleetView::profiles, when asked for
};

struct Breakdown {
  const char* title;  // for a person
  const char* name;   // in the document
  std::vector<Share> shares;  // most common first
};

struct Coverage {
  Counting counting = Counting::Machines;
  size_t total = 0;
  size_t profiles = 0;  // distinct hardware among them
  std::vector<Breakdown> breakdowns;
};

// With `withProfiles`, each share keeps the profiles behind it, for the list of its machines.
Coverage ComputeCoverage(const FleetView& fleet, bool withProfiles = false);

// The machines whose current report has each profile, by place in FleetView::profiles.
using MachineNames = std::map<size_t, std::vector<std::string>>;
MachineNames NamesByProfile(const FleetView& fleet, const std::vector<MachineEntry>& machines);
// The machines behind a share, by name.
std::vector<std::string> MachinesOf(const Share& share, const MachineNames& names);

std::string CoverageHeading(Counting counting, size_t total);
// "66.7%"
std::string Percent(size_t count, size_t total);
// "0.6666666666666666": a share as the documents write it, a fraction of one.
std::string ShareFraction(size_t count, size_t total);
// With `names`, each share is followed by its machines.
std::string BreakdownText(const Breakdown& breakdown, size_t total, const MachineNames* names = nullptr);
std::string CoverageText(const Coverage& coverage, const MachineNames* names = nullptr);
Json BreakdownJson(const Breakdown& breakdown, size_t total, const MachineNames* names = nullptr);
Json CoverageJson(const Coverage& coverage, const MachineNames* names = nullptr);
// One row a share (breakdown, value, count, total, share); with `names`, one a share and machine.
std::string CoverageCsv(const Coverage& coverage, const MachineNames* names = nullptr);

}  // namespace fleet
