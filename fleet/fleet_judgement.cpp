/*
 * Matches a requirement list against the fleet's candidate sets, then derives a judgement for each
 * profile from the verdicts of its sets. JudgeProfiles has to fill the map of sets first, as the
 * judgements keep pointers into the verdicts there and into the FleetView, which must therefore
 * outlive them.
 */
#include "fleet/fleet_judgement.h"

#include <algorithm>

#include "requirements/candidate_set.h"

namespace fleet {

namespace {

void MatchSet(const SetFacts& set, const requirements::RequirementList& list, SetVerdict& result) {
  requirements::CandidateSet candidates;
  for (const report_grammar::CapsLineFields& fields : set.candidates) candidates.Add(fields);
  result.verdict = requirements::Match(list, candidates);
  if (result.verdict.met) return;
  for (const requirements::GroupVerdict& group : result.verdict.groups) {
    // The strict comparison keeps the first of equals. The pointer leads into this result's own
    // groups, so the result must not be copied afterwards.
    if (result.nearest == nullptr || group.misses.size() < result.nearest->misses.size()) {
      result.nearest = &group;
    }
  }
}

}  // namespace

const AdapterIdentity* AdapterAt(const ProfileFacts& profile, uint32_t ordinal) {
  for (const AdapterLine& adapter : profile.adapters) {
    if (adapter.ordinal == ordinal) return adapter.identity;
  }
  return nullptr;
}

const ProfileJudgement* Judgements::Find(int64_t id) const {
  // The binary search needs the profiles in ascending order of id, which JudgeProfiles takes over
  // from the FleetView.
  const auto found = std::lower_bound(profiles.begin(), profiles.end(), id,
                                      [](const ProfileJudgement& j, int64_t id) { return j.profile->id < id; });
  return found != profiles.end() && found->profile->id == id ? &*found : nullptr;
}

// A report's groups stand adapter by adapter, and a profile's sets by ordinal: the first set
// whose nearest misses the fewest holds the report's nearest, as matching the whole report finds.
Judgements JudgeProfiles(const FleetView& fleet, const requirements::RequirementList& list) {
  Judgements judgements;
  for (const auto& entry : fleet.sets) MatchSet(entry.second, list, judgements.sets[entry.first]);

  judgements.profiles.resize(fleet.profiles.size());
  for (size_t p = 0; p < fleet.profiles.size(); ++p) {
    const ProfileFacts& profile = fleet.profiles[p];
    ProfileJudgement& judgement = judgements.profiles[p];
    judgement.profile = &profile;
    const requirements::GroupVerdict* nearest = nullptr;
    for (size_t i = 0; i < profile.sets.size(); ++i) {
      const uint32_t ordinal = profile.sets[i].ordinal;
      const SetVerdict& set = judgements.sets.at(profile.sets[i].id);
      judgement.referenceLeftOut = judgement.referenceLeftOut || set.verdict.referenceLeftOut > 0;
      if (set.verdict.met) {
        judgement.met = true;
        judgement.surely = judgement.surely || set.verdict.surely;
        judgement.meetingOrdinals.push_back(ordinal);
      } else if (set.nearest != nullptr &&
                 (nearest == nullptr || set.nearest->misses.size() < nearest->misses.size())) {
        // With sets at ordinals 0, 1 and 2 whose nearest groups miss 3, 1 and 1 requirements,
        // ordinal 1 is kept.
        nearest = set.nearest;
        judgement.nearestOrdinal = ordinal;
      }
    }
    // One set that meets the list outweighs a near miss on another adapter. The loop may have set
    // nearestOrdinal even so, so it counts only when `nearest` is not null.
    if (!judgement.met && nearest != nullptr) {
      judgement.nearest = nearest;
      for (const requirements::Miss& miss : nearest->misses) judgement.missed.push_back(miss.requirement);
    }
  }
  return judgements;
}

}  // namespace fleet
