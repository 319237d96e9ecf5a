#pragma once

// Requirements against the fleet: each distinct profile is matched once, with the requirement
// library's matcher, and the verdict stands for every machine that has the profile.

#include <map>
#include <string>
#include <vector>

#include "fleet/fleet_view.h"
#include "requirements/requirement.h"
#include "requirements/requirement_match.h"

namespace fleet {

struct ProfileJudgement {
  const ProfileFacts* profile = nullptr;
  requirements::Verdict verdict;
  // Adapter ordinals with a candidate that meets every requirement.
  std::vector<uint32_t> meetingOrdinals;
  // When not met: the nearest candidate's device group and what it misses, in the report's terms.
  const requirements::GroupVerdict* nearest = nullptr;
};

// Keyed by profile id.
std::map<int64_t, ProfileJudgement> JudgeProfiles(const FleetView& fleet,
                                                  const requirements::RequirementList& list);

// A profile's adapter identity at `ordinal`: its first adapter line with it, or null.
const ReportAdapter* AdapterAt(const ProfileFacts& profile, uint32_t ordinal);

}  // namespace fleet
