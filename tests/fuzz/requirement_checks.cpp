/*
 * Runs a requirement check over one fuzz input and aborts with a message on standard error as soon
 * as two results contradict each other. CheckRequirements first reads the raw bytes as
 * requirements text, then draws a small set from the word table with the input's last bytes and
 * checks the report against that set. The verdict is compared with a count made here over the
 * document's candidates, so the bytes and the document passed in must belong to the same input.
 * Nothing is kept between calls, so one input gives the same set each time.
 */
#include "tests/fuzz/requirement_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "report_reader/report_check.h"
#include "requirements/requirement_reader.h"

namespace fuzz_checks {

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "report_reader_fuzz: %s\n", what);
  std::abort();
}

// Requirements of every kind, with values on either side of what reports usually hold.
const char* const kWords[] = {
    "type=HAL",       "type=REF",           "type=SW",          "vp=pure",
    "vp=hardware",    "vp=mixed",           "vp=software",      "vs>=1.1",
    "vs>=3.0",        "ps>=2.0",            "ps>=3.1",          "streams>=16",
    "vsconst>=256",   "display=X8R8G8B8",   "display=R5G6B5",   "backbuffer=A8R8G8B8",
    "backbuffer=X8B8G8R8", "backbuffer=A2R10G10B10", "texture>=2048", "texture>=8192x4096",
    "mipmaps",        "nonpow2",            "nonsquare",
};
constexpr size_t kWordCount = sizeof(kWords) / sizeof(kWords[0]);

// One to four words, picked by bytes from the end of the input, so that most of a report's
// mutations keep the set and a few change it.
requirements::RequirementList RequirementsFrom(std::string_view bytes) {
  requirements::RequirementList list;
  // The size modulo 4 sets the count: 10 bytes give 1 + 2 = 3 words, and an empty input still
  // gives one.
  const size_t count = 1 + bytes.size() % 4;
  for (size_t i = 0; i < count; ++i) {
    const unsigned char pick = i < bytes.size() ? static_cast<unsigned char>(bytes[bytes.size() - 1 - i]) : 0;
    requirements::Requirement requirement;
    std::string why;
    // The i * 7 keeps equal end bytes from drawing one word over and over: with 23 words, four
    // newlines (10) give the indexes 10, 17, 1 and 8.
    if (!requirements::ReadRequirement(kWords[(pick + i * 7) % kWordCount], requirement, why)) {
      Fail("a requirement word of the table is refused");
    }
    list.push_back(requirement);
  }
  return list;
}

bool MeetsAll(const requirements::RequirementList& list, const report_grammar::CapsLineFields& fields) {
  for (const requirements::Requirement& requirement : list) {
    // Only Missed rules a candidate out; any other outcome lets it through.
    if (requirements::Meets(requirement, fields) == requirements::Outcome::Missed) return false;
  }
  return true;
}

void CheckReadingAsRequirements(std::string_view bytes) {
  requirements::RequirementList list;
  requirements::RequirementProblems problems;
  requirements::ReadRequirementsText(bytes, list, problems);
  for (const requirements::Requirement& requirement : list) {
    requirements::Requirement again;
    std::string why;
    // The text is compared on its own as well, so the check does not depend on what == covers.
    if (!requirements::ReadRequirement(requirement.text, again, why) || !(again == requirement) ||
        again.text != requirement.text) {
      Fail("a requirement does not read back from its own text");
    }
  }
  // size() counts every bad requirement, while kept() stops growing at kKept.
  if (problems.kept().size() != std::min(problems.size(), requirements::RequirementProblems::kKept)) {
    Fail("bad requirements are kept beyond those shown, or lost among them");
  }
  for (const requirements::RequirementProblem& problem : problems.kept()) {
    if (problem.line == 0 || problem.why.empty()) Fail("a bad requirement has no line or reason");
  }
}

}  // namespace

void CheckRequirements(std::string_view bytes, const report_reader::ReportDocument& document) {
  CheckReadingAsRequirements(bytes);

  const requirements::RequirementList list = RequirementsFrom(bytes);
  // The bytes are scanned again into the form Check takes; the document serves only the separate
  // count below.
  report_reader::CheckReading reading;
  report_reader::ScanReport(bytes, reading);
  const report_reader::CheckResult result = report_reader::Check("fuzz", list, reading);
  const requirements::Verdict& verdict = result.verdict;

  // REF candidates are judged only when type=REF is asked for.
  const bool reference = requirements::JudgesReference(list);
  size_t meeting = 0, judged = 0;
  for (const report_reader::CandidateRecord& candidate : document.candidates) {
    if (candidate.fields.deviceType == D3DDEVTYPE_REF && !reference) continue;
    ++judged;
    if (MeetsAll(list, candidate.fields)) ++meeting;
  }
  // Five candidates, two of them REF, without type=REF asked for must give 3 judged and 2 left
  // out.
  if (verdict.candidates != judged || verdict.candidates + verdict.referenceLeftOut != document.candidates.size()) {
    Fail("the check lost candidates");
  }
  // One candidate that meets the whole list is enough for the report to meet it.
  if (verdict.meeting != meeting || verdict.met != (meeting > 0)) {
    Fail("the check and a line-by-line count disagree");
  }
  for (const requirements::GroupVerdict& group : verdict.groups) {
    if (group.meeting == 0 && group.misses.empty()) Fail("a device type meets nothing and says not why");
    if (group.meeting != 0 && !group.misses.empty()) Fail("a device type that meets tells misses");
    for (const requirements::Miss& miss : group.misses) {
      if (miss.text.empty() || miss.requirement >= list.size()) Fail("a miss has no text or requirement");
    }
  }
  // A report with no judged candidate is not met either, but owes no reason here.
  if (!verdict.met && verdict.candidates > 0 && verdict.missed.empty()) Fail("a report misses and says not why");

  report_reader::CheckText(result, reading);
  if (!nlohmann::json::accept(report_reader::JsonText(report_reader::CheckJson(result, reading)))) {
    Fail("the check's JSON does not parse");
  }
}

}  // namespace fuzz_checks
