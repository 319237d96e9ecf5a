#pragma once

// capscout-fleet coverage: what share of the fleet has each highest shader version, device
// type, display / back-buffer / vertex-processing cell, and adapter and driver.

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

Coverage ComputeCoverage(const FleetView& fleet);

std::string CoverageHeading(Counting counting, size_t total);
// "66.7%"
std::string Percent(size_t count, size_t total);
std::string BreakdownText(const Breakdown& breakdown, size_t total);
std::string CoverageText(const Coverage& coverage);
Json BreakdownJson(const Breakdown& breakdown, size_t total);
Json CoverageJson(const Coverage& coverage);

}  // namespace fleet
