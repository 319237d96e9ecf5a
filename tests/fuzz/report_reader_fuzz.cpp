// Fuzzes capscout-report's reading: arbitrary bytes never break it, a report read in pieces
// reads as it does whole, every report it accepts writes back to the same bytes, and every
// output it makes of it is well formed; a requirement check of it meets or explains the miss.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "report_reader/comparison_text.h"
#include "report_reader/report_compare.h"
#include "report_reader/report_digest.h"
#include "report_reader/report_document.h"
#include "report_reader/report_json.h"
#include "report_reader/report_summary.h"
#include "tests/fuzz/requirement_checks.h"

namespace {

using namespace report_reader;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "report_reader_fuzz: %s\n", what);
  std::abort();
}

bool SameProblems(const ReadProblems& a, const ReadProblems& b) {
  if (a.size() != b.size() || a.kept().size() != b.kept().size()) return false;
  for (size_t i = 0; i < a.kept().size(); ++i) {
    if (a[i].line != b[i].line || a[i].expected != b[i].expected) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const ReportDocument document = ReadDocument(bytes);

  // The same bytes in pieces whose sizes come from the bytes themselves.
  ReportDocument pieces;
  ReportScanner scanner(pieces);
  size_t at = 0;
  while (at < size) {
    const size_t piece = 1 + data[at] % 7;
    scanner.Feed(bytes.substr(at, piece));
    at += piece;
  }
  scanner.Finish();
  if (!SameProblems(document.problems, pieces.problems) ||
      document.candidates.size() != pieces.candidates.size() ||
      document.adapters.size() != pieces.adapters.size()) {
    Fail("a report read in pieces reads differently");
  }

  if (document.problems.empty() && WriteBack(document) != bytes) {
    Fail("an accepted report does not write back to its bytes");
  }

  ReportDigest digest;
  ScanReport(bytes, digest);
  if (digest.candidates != document.candidates.size()) Fail("the digest lost candidates");
  SummaryText(digest);
  const Comparison self = Compare(digest, digest, "a", "a");
  if (!self.Same()) Fail("a report differs from itself");
  ComparisonText(self);
  for (const std::string& text : {JsonText(ReportJson(document)), JsonText(ComparisonJson(self))}) {
    if (!nlohmann::json::accept(text)) Fail("a JSON output does not parse");
  }
  fuzz_checks::CheckRequirements(bytes, document);
  return 0;
}
