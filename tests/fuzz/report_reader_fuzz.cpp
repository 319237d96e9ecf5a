// Fuzzes capscout-report's reading: arbitrary bytes never break it, a report read in pieces
// reads as it does whole, every report it accepts writes back to the same bytes (its lines'
// end blanks read away), and every output it makes of it is well formed; a requirement check
// of it meets or explains the miss. The decoders too: how a file is recognised never breaks, a
// decoder reads in pieces as it does whole, and UTF-16 becomes well-formed UTF-8.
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
#include "report_reader/report_csv.h"
#include "report_reader/report_recognition.h"
#include "report_reader/report_json_stream.h"
#include "report_reader/report_summary.h"
#include "tests/fuzz/requirement_checks.h"
#include "report_reader/text_bytes.h"
#include "report_reader/text_encoding.h"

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

// The bytes as the reader takes them: every line's end blanks (spaces and tabs before the CR
// of a CRLF or before the LF) gone.
std::string WithoutEndBlanks(std::string_view bytes) {
  std::string out;
  while (!bytes.empty()) {
    const size_t newline = bytes.find('\n');
    std::string_view line = bytes.substr(0, newline);
    const bool crlf = newline != std::string_view::npos && !line.empty() && line.back() == '\r';
    if (crlf) line.remove_suffix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    out.append(line);
    if (newline == std::string_view::npos) break;
    out += crlf ? "\r\n" : "\n";
    bytes.remove_prefix(newline + 1);
  }
  return out;
}

void FuzzDecoders(const uint8_t* data, std::string_view bytes) {
  const Recognition recognition = Recognise(bytes.substr(0, kRecognitionBytes));
  if (!recognition.notAReport.empty()) return;
  const std::string_view body = bytes.substr(recognition.markLength);
  std::string whole, pieces;
  TextDecoder all(recognition.encoding), some(recognition.encoding);
  all.Feed(body, whole);
  all.Finish(whole);
  for (size_t at = 0; at < body.size();) {
    const size_t piece = 1 + data[at] % 5;
    some.Feed(body.substr(at, piece), pieces);
    at += piece;
  }
  some.Finish(pieces);
  if (whole != pieces) Fail("a decoder reads differently in pieces");
  const bool utf16 = recognition.encoding == TextEncoding::Utf16Le ||
                     recognition.encoding == TextEncoding::Utf16Be;
  if (utf16 && !IsUtf8(whole)) Fail("UTF-16 decodes to ill-formed UTF-8");
  if (!utf16 && whole != body) Fail("bytes that need no decoding changed");
  const ReportDocument document = ReadDocument(whole);
  if (document.problems.empty() && WriteBack(document) != WithoutEndBlanks(whole)) {
    Fail("an accepted decoded report does not write back to its text");
  }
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

  if (document.problems.empty() && WriteBack(document) != WithoutEndBlanks(bytes)) {
    Fail("an accepted report does not write back to its bytes");
  }
  StringOutput csv;
  CsvRows rows("report.txt", csv);
  ScanReport(bytes, rows);
  if (rows.rows() != document.candidates.size()) Fail("the CSV lost candidates");

  ReportDigest digest;
  ScanReport(bytes, digest);
  if (digest.candidates != document.candidates.size()) Fail("the digest lost candidates");
  SummaryText(digest);
  const Comparison self = Compare(digest, digest, "a", "a");
  if (!self.Same()) Fail("a report differs from itself");
  ComparisonText(self);
  StringOutput streamed;
  const TextEncoding encoding = TextEncoding::Bytes;
  ReportJsonStream stream(streamed, encoding);
  ScanReport(bytes, stream);
  stream.Finish();
  for (const std::string& text : {streamed.text, JsonText(ComparisonJson(self))}) {
    if (!nlohmann::json::accept(text)) Fail("a JSON output does not parse");
  }
  const nlohmann::json parsed = nlohmann::json::parse(streamed.text);
  if (parsed["candidates"].size() != document.candidates.size()) Fail("the JSON lost candidates");
  fuzz_checks::CheckRequirements(bytes, document);
  FuzzDecoders(data, bytes);
  return 0;
}
