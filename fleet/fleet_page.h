#pragma once

// capscout-fleet html: one self-contained page of the fleet (no script, nothing fetched): a
// contents list, the coverage with bars, and with requirements the verdict, the share that meets
// them by month (an inline SVG chart), the machines that miss them grouped by what they miss and
// by adapter and driver, each with why, and the machines that meet them (folded). Each part is a
// section of its own, drawn by a function of its own, for a caller that frames its own page.

#include <string>
#include <vector>

#include "fleet/fleet_coverage.h"
#include "fleet/fleet_meeting.h"
#include "fleet/fleet_timeline.h"

namespace fleet {

struct FleetPage {
  std::string store;  // as given on the command line
  Coverage coverage;
  // With requirements only.
  const RequirementCoverage* requirements = nullptr;
  std::vector<MachineVerdict> missing;  // the machines that miss them
  std::vector<MachineVerdict> meeting;  // and those that meet them
  std::vector<MonthShare> overTime;     // the share that meets them, by month
  // When not empty, this HTML stands in the place of the machines' sections (their groups, who
  // misses and why, who meets): a page that lists them elsewhere, as reading every machine to
  // find them costs more than the rest of the page.
  std::string missingElsewhere;
  // When not empty, each share of a breakdown links to the machines behind it: this page's
  // address, with ShareAnchor for the share.
  std::string shareLinks;
};

// The name of one share of a breakdown (its row), the same on every page that shows it.
std::string ShareAnchor(const Breakdown& breakdown, size_t index);

std::string FleetPageHtml(const FleetPage& page);
// The page's sections (contents, requirements, then each breakdown) and its style sheet, for a
// page that frames them itself.
std::string FleetPageSections(const FleetPage& page);
std::string FleetPageStyle();

// The sections one by one: <nav id="contents">, then <section id="..."> each.
std::string ContentsNav(const FleetPage& page);
std::string VerdictSection(const RequirementCoverage& coverage);                            // #requirements
std::string OverTimeSection(const std::vector<MonthShare>& months, Counting counting);      // #over-time
std::string AdaptersMeetingSection(const RequirementCoverage& coverage);                    // #adapters-meeting
std::string MissedRequirementsSection(const RequirementCoverage& coverage);                 // #missed-requirements
std::string MissingGroupsSection(const std::vector<MachineVerdict>& missing,
                                 const requirements::RequirementList& list);               // #missing-groups
std::string MissingMachinesSection(const std::vector<MachineVerdict>& missing);             // #missing-machines
std::string MeetingMachinesSection(const std::vector<MachineVerdict>& meeting);             // #meeting-machines
std::string BreakdownSection(const Breakdown& breakdown, size_t total,
                             const std::string& shareLinks = "");                          // #<breakdown name>

}  // namespace fleet
