#pragma once

// capscout-fleet html: one self-contained page of the fleet (no script, nothing fetched): the
// coverage with bars, and with requirements their breakdown and the machines that miss them.

#include <string>
#include <vector>

#include "fleet/fleet_coverage.h"
#include "fleet/fleet_meeting.h"

namespace fleet {

struct FleetPage {
  std::string store;  // as given on the command line
  Coverage coverage;
  // With requirements only.
  const RequirementCoverage* requirements = nullptr;
  std::vector<MachineVerdict> missing;  // the machines that miss them
  // When not empty, this HTML stands in the place of their table: a page that lists them
  // elsewhere, as reading every machine to find them costs more than the rest of the page.
  std::string missingElsewhere;
};

std::string FleetPageHtml(const FleetPage& page);
// The page's sections (requirements, then each breakdown) and its style sheet, for a page that
// frames them itself.
std::string FleetPageSections(const FleetPage& page);
std::string FleetPageStyle();

}  // namespace fleet
