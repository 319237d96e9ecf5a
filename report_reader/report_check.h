#pragma once

// `capscout-report check`: a report read for its requirement check, and the check's text and
// JSON (schema in docs/schemas.md).

#include <string>
#include <vector>

#include "report_reader/report_document.h"
#include "report_reader/report_json.h"
#include "requirements/candidate_set.h"
#include "requirements/requirement.h"
#include "requirements/requirement_match.h"

namespace report_reader {

// 2: REF candidates are left out unless type=REF is asked for (`candidates`, `meeting` and
// `devices[]` are of the candidates judged), and `referenceLeftOut` counts them.
constexpr int kCheckSchemaVersion = 2;

// What a check needs of a report: its adapters and its distinct candidates.
struct CheckReading : ReportSink {
  std::string computerName;
  std::vector<AdapterRecord> adapters;
  requirements::CandidateSet candidates;
  ReadProblems problems;

  void ComputerName(std::string_view name) override;
  void Adapter(size_t line, const report_grammar::AdapterLineFields& fields) override;
  void Candidate(size_t line, const report_grammar::CapsLineFields& fields) override;
  void Problem(size_t line, const std::string& expected) override;
};

struct CheckResult {
  std::string report;  // as it is named to the person
  requirements::RequirementList requirements;
  requirements::Verdict verdict;
};

CheckResult Check(const std::string& report, const requirements::RequirementList& requirements,
                  const CheckReading& reading);

std::string CheckText(const CheckResult& result, const CheckReading& reading);
Json CheckJson(const CheckResult& result, const CheckReading& reading);

}  // namespace report_reader
