#include "fleet/fleet_judgement.h"

#include "requirements/candidate_set.h"

namespace fleet {

namespace {

// A set's verdict and, when it is not met, its nearest group: the matcher's choice within it.
struct SetVerdict {
  requirements::Verdict verdict;
  const requirements::GroupVerdict* nearest = nullptr;
};

void MatchSet(const SetFacts& set, const requirements::RequirementList& list, SetVerdict& result) {
  requirements::CandidateSet candidates;
  for (const report_grammar::CapsLineFields& fields : set.candidates) candidates.Add(fields);
  result.verdict = requirements::Match(list, candidates);
  if (result.verdict.met) return;
  for (const requirements::GroupVerdict& group : result.verdict.groups) {
    if (result.nearest == nullptr || group.misses.size() < result.nearest->misses.size()) {
      result.nearest = &group;
    }
  }
}

}  // namespace

const ReportAdapter* AdapterAt(const ProfileFacts& profile, uint32_t ordinal) {
  for (const ReportAdapter& adapter : profile.adapters) {
    if (adapter.ordinal == ordinal) return &adapter;
  }
  return nullptr;
}

// A report's groups stand adapter by adapter, and a profile's sets by ordinal: the first set
// whose nearest misses the fewest holds the report's nearest, as matching the whole report finds.
std::map<int64_t, ProfileJudgement> JudgeProfiles(const FleetView& fleet,
                                                  const requirements::RequirementList& list) {
  std::map<int64_t, SetVerdict> sets;
  for (const auto& entry : fleet.sets) MatchSet(entry.second, list, sets[entry.first]);

  std::map<int64_t, ProfileJudgement> judgements;
  for (const ProfileFacts& profile : fleet.profiles) {
    ProfileJudgement& judgement = judgements[profile.id];
    judgement.profile = &profile;
    const requirements::GroupVerdict* nearest = nullptr;
    for (size_t i = 0; i < profile.sets.size(); ++i) {
      const uint32_t ordinal = profile.sets[i].first;
      const SetVerdict& set = sets.at(profile.setIds[i]);
      judgement.referenceLeftOut = judgement.referenceLeftOut || set.verdict.referenceLeftOut > 0;
      if (set.verdict.met) {
        judgement.met = true;
        judgement.surely = judgement.surely || set.verdict.surely;
        judgement.meetingOrdinals.push_back(ordinal);
      } else if (set.nearest != nullptr &&
                 (nearest == nullptr || set.nearest->misses.size() < nearest->misses.size())) {
        nearest = set.nearest;
        judgement.nearestOrdinal = ordinal;
      }
    }
    if (!judgement.met && nearest != nullptr) {
      judgement.nearest = *nearest;
      for (const requirements::Miss& miss : nearest->misses) judgement.missed.push_back(miss.requirement);
    }
  }
  return judgements;
}

}  // namespace fleet
