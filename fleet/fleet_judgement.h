#pragma once

// Requirements against the fleet: each distinct candidate set is matched once, with the
// requirement library's matcher, and each distinct profile is judged from its sets' verdicts;
// the judgement stands for every machine that has the profile.

#include <string>
#include <unordered_map>
#include <vector>

#include "fleet/fleet_view.h"
#include "requirements/requirement.h"
#include "requirements/requirement_match.h"

namespace fleet {

// A set's verdict and, when it is not met, its nearest group: the matcher's choice within it.
struct SetVerdict {
  requirements::Verdict verdict;
  const requirements::GroupVerdict* nearest = nullptr;
};

struct ProfileJudgement {
  const ProfileFacts* profile = nullptr;
  bool met = false;     // some candidate meets every requirement
  bool surely = false;  // some candidate meets every one without a "may be"
  bool referenceLeftOut = false;  // it has REF candidates, and they were not judged
  // Adapter ordinals with a candidate that meets every requirement.
  std::vector<uint32_t> meetingOrdinals;
  // When not met: the nearest candidate of the whole report (of the device type whose nearest
  // misses the fewest, the first such in report order; a group of its set's verdict), its
  // adapter ordinal, and the requirements it misses by place in the list. Null for a report
  // without candidates.
  const requirements::GroupVerdict* nearest = nullptr;
  uint32_t nearestOrdinal = 0;
  std::vector<size_t> missed;
};

// The fleet's profiles judged: one judgement each, beside FleetView::profiles (so by id), and
// the verdicts of the sets they refer to. Moved, never copied: the judgements point into it.
struct Judgements {
  Judgements() = default;
  Judgements(Judgements&&) = default;
  Judgements& operator=(Judgements&&) = default;
  Judgements(const Judgements&) = delete;
  Judgements& operator=(const Judgements&) = delete;

  // The judgement of the profile `id`, or null for one the fleet leaves out.
  const ProfileJudgement* Find(int64_t id) const;

  std::vector<ProfileJudgement> profiles;
  std::unordered_map<int64_t, SetVerdict> sets;  // by set id
};

Judgements JudgeProfiles(const FleetView& fleet, const requirements::RequirementList& list);

// A profile's adapter identity at `ordinal`: its first adapter line with it, or null.
const AdapterIdentity* AdapterAt(const ProfileFacts& profile, uint32_t ordinal);

}  // namespace fleet
