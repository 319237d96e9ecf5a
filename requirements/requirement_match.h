#pragma once

// Requirements against a report's candidates: which candidates meet them all, where, and when
// none does, the nearest candidate of each adapter and device type and what it misses, in the
// report's own terms.
//
// The reference rasterizer (REF) is not the customer's card: a program that players run creates
// a HAL device, and REF exists on a PC only where a developer kit is installed (under Wine it
// mirrors HAL). So REF candidates are judged only when `type=REF` is asked for; otherwise they
// are left out, and the verdict says how many were.

#include <cstddef>
#include <string>
#include <vector>

#include "requirements/candidate_set.h"
#include "requirements/requirement.h"

namespace requirements {

struct Miss {
  size_t requirement = 0;    // its place in the list
  bool noneInGroup = false;  // no candidate of the device type meets this one requirement
  std::string text;          // "pixel shader 1.4, needs 2.0", "no candidate with back buffer A2R10G10B10"
};

// A display format, back-buffer format and vertex-processing kind whose candidates meet every
// requirement.
struct MetCell {
  D3DFORMAT adapterFormat = D3DFMT_UNKNOWN;
  D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
  uint32_t behaviorFlags = 0;
  size_t candidates = 0;
  bool maybe = false;  // met only if the report's format words stand for the format asked for
};

struct GroupVerdict {
  uint32_t ordinal = 0;
  uint32_t deviceType = 0;
  size_t candidates = 0;
  size_t meeting = 0;
  std::vector<MetCell> cells;          // in the order first seen
  std::vector<std::string> maybeNotes;  // why a cell only may meet, each once
  // When no candidate meets them: the one that misses the fewest (the first such in the
  // report) and what it misses, in the order of the requirements.
  DistinctCandidate nearest;
  std::vector<Miss> misses;
};

struct Verdict {
  bool met = false;     // some candidate meets every requirement
  bool surely = false;  // some candidate meets every one without a "may be"
  size_t candidates = 0;        // those judged
  size_t referenceLeftOut = 0;  // REF candidates not judged
  size_t meeting = 0;
  std::vector<GroupVerdict> groups;  // the device types judged, in report order
  // When not met: the requirements that the nearest candidate of the whole report misses (of
  // the device type whose nearest misses the fewest), by place in the list. A report without
  // candidates misses none of them in particular.
  std::vector<size_t> missed;
};

Verdict Match(const RequirementList& requirements, const CandidateSet& candidates);

// Whether REF candidates are judged against `requirements`: only when they ask for type=REF.
bool JudgesReference(const RequirementList& requirements);

// Why REF candidates were left out, as every answer that leaves them out tells it.
extern const char kReferenceLeftOutWhy[];

// How one candidate stands against one requirement.
Outcome Meets(const Requirement& requirement, const report_grammar::CapsLineFields& fields);

// "back buffer X8B8G8R8 may be: the report's words '8:8:8:8 ABGR' stand for A8B8G8R8 or
// X8B8G8R8"
std::string MaybeNote(const Requirement& requirement, const report_grammar::CapsLineFields& fields);

}  // namespace requirements
