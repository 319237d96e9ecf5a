#include "fleet/fleet_judgement.h"

#include <algorithm>

#include "requirements/candidate_set.h"

namespace fleet {

const ReportAdapter* AdapterAt(const ProfileFacts& profile, uint32_t ordinal) {
  for (const ReportAdapter& adapter : profile.adapters) {
    if (adapter.ordinal == ordinal) return &adapter;
  }
  return nullptr;
}

std::map<int64_t, ProfileJudgement> JudgeProfiles(const FleetView& fleet,
                                                  const requirements::RequirementList& list) {
  std::map<int64_t, ProfileJudgement> judgements;
  for (const ProfileFacts& profile : fleet.profiles) {
    requirements::CandidateSet candidates;
    for (const auto& set : profile.sets) {
      for (report_grammar::CapsLineFields fields : set.second->candidates) {
        fields.ordinal = set.first;
        candidates.Add(fields);
      }
    }
    ProfileJudgement& judgement = judgements[profile.id];
    judgement.profile = &profile;
    judgement.verdict = requirements::Match(list, candidates);
    for (const requirements::GroupVerdict& group : judgement.verdict.groups) {
      std::vector<uint32_t>& ordinals = judgement.meetingOrdinals;
      if (group.meeting > 0 &&
          std::find(ordinals.begin(), ordinals.end(), group.ordinal) == ordinals.end()) {
        judgement.meetingOrdinals.push_back(group.ordinal);
      }
      // The matcher's nearest: the first group whose nearest misses the fewest.
      if (!judgement.verdict.met && group.meeting == 0 &&
          (judgement.nearest == nullptr || group.misses.size() < judgement.nearest->misses.size())) {
        judgement.nearest = &group;
      }
    }
  }
  return judgements;
}

}  // namespace fleet
