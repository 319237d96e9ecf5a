#pragma once

// capscout-fleet coverage with requirements, and capscout-fleet machines: how many machines meet
// them (by adapter and driver), how many miss each requirement, and which machines those are.

#include <string>
#include <vector>

#include "fleet/fleet_json.h"
#include "fleet/fleet_judgement.h"

namespace fleet {

struct AdapterMeeting {
  std::string description, driver;
  size_t with = 0;     // machines (or reports) with this adapter and driver
  size_t meeting = 0;  // of them, those where this adapter meets the requirements
};

struct RequirementCoverage {
  Counting counting = Counting::Machines;
  requirements::RequirementList requirements;
  size_t total = 0;
  size_t profiles = 0;  // distinct hardware among them, each matched once
  size_t meeting = 0;
  size_t surely = 0;                    // of those meeting, without a "may be"
  std::vector<AdapterMeeting> adapters;  // most common first
  std::vector<size_t> missing;           // per requirement: those whose nearest candidate misses it
  size_t missingWithoutCandidates = 0;   // machines with no candidate to judge at all
  size_t referenceLeftOut = 0;          // machines whose REF candidates were not judged
};

// "REF candidates left out on 3 machines (why).\n", or nothing when none were.
std::string ReferenceLeftOutLine(size_t count, Counting counting);

RequirementCoverage ComputeRequirementCoverage(const FleetView& fleet, const Judgements& judgements,
                                               const requirements::RequirementList& list);
std::string RequirementCoverageText(const RequirementCoverage& coverage);
Json RequirementCoverageJson(const RequirementCoverage& coverage);
// One row a count (kind, requirement, adapterDescription, adapterDriver, count, total, share):
// the kinds meet, meetSurely, miss, adapter (meeting on it, of those with it),
// missedRequirement, noCandidate and referenceLeftOut.
std::string RequirementCoverageCsv(const RequirementCoverage& coverage);

// One machine against the requirements.
struct MachineVerdict {
  const MachineEntry* machine = nullptr;
  const ProfileJudgement* judgement = nullptr;
};

// "adapter 0 'Beta 20' beta.dll, HAL: vertex shader 2.0, needs 3.0; ..."
std::string MissText(const ProfileJudgement& judgement);
// "adapter 0 'Alpha 900' alpha.dll", for each adapter that meets them.
std::string MeetsOnText(const ProfileJudgement& judgement);

std::string MachinesText(const std::vector<MachineVerdict>& machines,
                         const requirements::RequirementList& list);
Json MachinesJson(const std::vector<MachineVerdict>& machines,
                  const requirements::RequirementList& list);
// One row a machine: machine, date, meets and surely (1 or 0), missed (the requirements its
// nearest candidate misses, space-separated) and where (MeetsOnText or MissText).
std::string MachinesCsv(const std::vector<MachineVerdict>& machines,
                        const requirements::RequirementList& list);

}  // namespace fleet
