#pragma once

// Requirements against the fleet: each distinct candidate set is matched once, with the
// requirement library's matcher, and each distinct profile is judged from its sets' verdicts;
// the judgement stands for every machine that has the profile.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fleet/fleet_view.h"
#include "requirements/requirement.h"
#include "requirements/requirement_match.h"

namespace fleet {

struct ProfileJudgement {
  const ProfileFacts* profile = nullptr;
  bool met = false;     // some candidate meets every requirement
  bool surely = false;  // some candidate meets every one without a "may be"
  bool referenceLeftOut = false;  // it has REF candidates, and they were not judged
  // Adapter ordinals with a candidate that meets every requirement.
  std::vector<uint32_t> meetingOrdinals;
  // When not met: the nearest candidate of the whole report (of the device type whose nearest
  // misses the fewest, the first such in report order), its adapter ordinal, and the
  // requirements it misses by place in the list. None for a report without candidates.
  std::optional<requirements::GroupVerdict> nearest;
  uint32_t nearestOrdinal = 0;
  std::vector<size_t> missed;
};

// Keyed by profile id.
std::map<int64_t, ProfileJudgement> JudgeProfiles(const FleetView& fleet,
                                                  const requirements::RequirementList& list);

// A profile's adapter identity at `ordinal`: its first adapter line with it, or null.
const ReportAdapter* AdapterAt(const ProfileFacts& profile, uint32_t ordinal);

}  // namespace fleet
