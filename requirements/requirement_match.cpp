/*
 * Judges a set of candidates against a list of requirements and explains the result. Match goes
 * through the groups, and MatchGroup gives each candidate a Standing, with one outcome per
 * requirement. A candidate without a miss meets the list, even if some outcomes are Maybe; such a
 * candidate adds notes and does not make the verdict sure. In a group where nothing meets, the
 * candidate with the fewest misses supplies the reasons. Outcomes, table rows and misses all refer
 * to a requirement by its position in the list.
 */
#include "requirements/requirement_match.h"

#include <algorithm>
#include <unordered_map>

#include "requirements/format_names.h"
#include "requirements/requirement_words.h"

namespace requirements {

namespace {

struct Standing {
  std::vector<Outcome> outcomes;  // one per requirement
  size_t misses = 0;
  bool maybe = false;
};

// The requirements with their rows of the table, looked up once for a whole match.
struct Asked {
  // A reference, not a copy: the list must outlive this object.
  const RequirementList& requirements;
  std::vector<const RequirementWord*> words;

  explicit Asked(const RequirementList& list) : requirements(list) {
    for (const Requirement& requirement : list) words.push_back(&WordOf(requirement.kind));
  }
};

void StandingOf(const Asked& asked, const report_grammar::CapsLineFields& fields, Standing& standing) {
  // The caller passes the same Standing again and again, so all three fields start afresh while
  // the vector keeps its memory.
  standing.outcomes.clear();
  standing.misses = 0;
  standing.maybe = false;
  for (size_t r = 0; r < asked.requirements.size(); ++r) {
    const Outcome outcome = asked.words[r]->meets(asked.requirements[r], fields);
    standing.outcomes.push_back(outcome);
    if (outcome == Outcome::Missed) ++standing.misses;
    if (outcome == Outcome::Maybe) standing.maybe = true;
  }
}

// The flags overlap the bits of the formats, so different cells can have equal keys. The key only
// narrows the search, and AddCell compares the fields themselves.
uint64_t CellKey(const report_grammar::CapsLineFields& f) {
  return (uint64_t{static_cast<uint32_t>(f.adapterFormat)} << 32 | static_cast<uint32_t>(f.backBufferFormat)) ^
         (uint64_t{f.behaviorFlags} << 24);
}

// Candidates that differ only in what the device type reports share their cell.
void AddCell(GroupVerdict& group, std::unordered_map<uint64_t, size_t>& cellIndex,
             const DistinctCandidate& candidate, bool maybe) {
  const report_grammar::CapsLineFields& f = candidate.fields;
  const auto found = cellIndex.find(CellKey(f));
  if (found != cellIndex.end()) {
    // The index holds the first cell with this key. Another cell with the same key can only stand
    // after it, so the search runs from there to the end.
    for (size_t i = found->second; i < group.cells.size(); ++i) {
      MetCell& cell = group.cells[i];
      if (cell.adapterFormat == f.adapterFormat && cell.backBufferFormat == f.backBufferFormat &&
          cell.behaviorFlags == f.behaviorFlags) {
        cell.candidates += candidate.count;
        // One sure candidate makes the cell sure: a Maybe and a Met together leave `maybe` false.
        cell.maybe = cell.maybe && maybe;
        return;
      }
    }
  }
  // If the key is already taken by a different cell, emplace changes nothing, and the index keeps
  // pointing at the first.
  cellIndex.emplace(CellKey(f), group.cells.size());
  group.cells.push_back({f.adapterFormat, f.backBufferFormat, f.behaviorFlags, candidate.count, maybe});
}

void AddMaybeNotes(GroupVerdict& group, const RequirementList& requirements, const Standing& standing,
                   const report_grammar::CapsLineFields& fields) {
  for (size_t r = 0; r < requirements.size(); ++r) {
    if (standing.outcomes[r] != Outcome::Maybe) continue;
    std::string note = MaybeNote(requirements[r], fields);
    // Many candidates can give the same note; it is kept once, in the order first seen.
    if (std::find(group.maybeNotes.begin(), group.maybeNotes.end(), note) == group.maybeNotes.end()) {
      group.maybeNotes.push_back(std::move(note));
    }
  }
}

std::vector<Miss> MissesOf(const RequirementList& requirements, const Standing& standing,
                           const report_grammar::CapsLineFields& fields,
                           const std::vector<bool>& metInGroup) {
  std::vector<Miss> misses;
  for (size_t r = 0; r < requirements.size(); ++r) {
    if (standing.outcomes[r] != Outcome::Missed) continue;
    const RequirementWord& word = WordOf(requirements[r].kind);
    Miss miss;
    miss.requirement = r;
    // This speaks of the whole group, not just the nearest candidate, so metInGroup must be
    // complete before this function is called.
    miss.noneInGroup = !metInGroup[r];
    // The general wording is used only for a row marked `cell` that no candidate in the group
    // meets. Otherwise the text sets what the nearest candidate has against what is needed.
    miss.text = word.cell && miss.noneInGroup
                    ? "no candidate with " + std::string(word.subject) + " " + word.needs(requirements[r])
                    : word.has(fields) + ", needs " + word.needs(requirements[r]);
    misses.push_back(std::move(miss));
  }
  return misses;
}

GroupVerdict MatchGroup(const Asked& asked, const CandidateGroup& group, bool& surely) {
  const RequirementList& requirements = asked.requirements;
  GroupVerdict verdict;
  verdict.ordinal = group.ordinal;
  verdict.deviceType = group.deviceType;
  verdict.candidates = group.candidates;
  std::vector<bool> metInGroup(requirements.size(), false);
  std::unordered_map<uint64_t, size_t> cellIndex;
  const DistinctCandidate* nearest = nullptr;
  Standing nearestStanding, standing;
  for (const DistinctCandidate& candidate : group.distinct) {
    StandingOf(asked, candidate.fields, standing);
    for (size_t r = 0; r < requirements.size(); ++r) {
      // A Maybe counts as met here.
      if (standing.outcomes[r] != Outcome::Missed) metInGroup[r] = true;
    }
    if (standing.misses == 0) {
      // Counts lines, not distinct entries: an entry that stands twice in the report adds 2.
      verdict.meeting += candidate.count;
      AddCell(verdict, cellIndex, candidate, standing.maybe);
      AddMaybeNotes(verdict, requirements, standing, candidate.fields);
      surely = surely || !standing.maybe;
    } else if (nearest == nullptr || standing.misses < nearestStanding.misses) {
      // Only fewer misses replace the nearest, so among equals the first seen stays: with 2, 1 and
      // 1 misses the second candidate is kept. The standing is copied because the next turn
      // overwrites it.
      nearest = &candidate;
      nearestStanding = standing;
    }
  }
  // A nearest candidate may have been noted before one that meets; it is then dropped.
  if (verdict.meeting == 0 && nearest != nullptr) {
    verdict.nearest = *nearest;
    verdict.misses = MissesOf(requirements, nearestStanding, nearest->fields, metInGroup);
  }
  return verdict;
}

}  // namespace

Outcome Meets(const Requirement& requirement, const report_grammar::CapsLineFields& fields) {
  return WordOf(requirement.kind).meets(requirement, fields);
}

std::string MaybeNote(const Requirement& requirement, const report_grammar::CapsLineFields& fields) {
  const RequirementWord& word = WordOf(requirement.kind);
  // Every kind but DisplayFormat is read as the back buffer, so this is meant for the two format
  // requirements.
  const D3DFORMAT lineFormat =
      requirement.kind == RequirementKind::DisplayFormat ? fields.adapterFormat : fields.backBufferFormat;
  std::string formats = FormatLabelOf(lineFormat);
  // The text put in has no slash, so searching again from the same place moves on: "A/B" becomes
  // "A or B".
  for (size_t at = formats.find('/'); at != std::string::npos; at = formats.find('/', at)) {
    formats.replace(at, 1, " or ");
  }
  return std::string(word.subject) + " " + word.needs(requirement) + " may be: the report's words '" +
         FormatWordsText(lineFormat) + "' stand for " + formats;
}

const char kReferenceLeftOutWhy[] =
    "the reference rasterizer is on a PC only with a developer kit, not the card players have; "
    "give type=REF to judge it";

bool JudgesReference(const RequirementList& requirements) {
  return std::any_of(requirements.begin(), requirements.end(), [](const Requirement& r) {
    return r.kind == RequirementKind::DeviceType && r.first == D3DDEVTYPE_REF;
  });
}

Verdict Match(const RequirementList& requirements, const CandidateSet& candidates) {
  Verdict verdict;
  size_t fewest = 0;
  bool anyNearest = false;
  const Asked asked(requirements);
  const bool reference = JudgesReference(requirements);
  for (const CandidateGroup& group : candidates.groups()) {
    if (group.deviceType == D3DDEVTYPE_REF && !reference) {
      // These candidates are counted apart and get no group verdict, so they appear neither in
      // `candidates` nor among the reasons.
      verdict.referenceLeftOut += group.candidates;
      continue;
    }
    verdict.candidates += group.candidates;
    // `surely` is handed on from group to group and is only ever raised, so one sure candidate
    // anywhere settles it.
    verdict.groups.push_back(MatchGroup(asked, group, verdict.surely));
    const GroupVerdict& matched = verdict.groups.back();
    verdict.meeting += matched.meeting;
    // The reasons for the whole verdict come from the group that is closest, and the earlier group
    // wins a tie.
    if (matched.meeting == 0 && (!anyNearest || matched.misses.size() < fewest)) {
      anyNearest = true;
      fewest = matched.misses.size();
      verdict.missed.clear();
      for (const Miss& miss : matched.misses) verdict.missed.push_back(miss.requirement);
    }
  }
  verdict.met = verdict.meeting > 0;
  // An earlier group may have left its misses here before a later one met the list.
  if (verdict.met) verdict.missed.clear();
  return verdict;
}

}  // namespace requirements
