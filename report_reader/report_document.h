#pragma once

// A whole report as read: every line's fields in report order, and the problems found.

#include <string>
#include <vector>

#include "report_reader/report_scan.h"
#include "report_reader/text_encoding.h"

namespace report_reader {

struct AdapterRecord {
  size_t line = 0;
  uint32_t ordinal = 0;
  std::string description, driver, deviceName;
};

struct CandidateRecord {
  size_t line = 0;
  report_grammar::CapsLineFields fields;
};

struct ReadProblem {
  size_t line = 0;
  std::string expected;
};

// The problems of a report: the first few kept to be shown, every one counted. A report of bad
// lines costs no more memory than a good one.
class ReadProblems {
 public:
  static constexpr size_t kKept = 20;

  void Add(size_t line, const std::string& expected);
  // Every problem found, kept or not.
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The first kKept problems.
  const std::vector<ReadProblem>& kept() const { return kept_; }
  const ReadProblem& operator[](size_t i) const { return kept_[i]; }

 private:
  std::vector<ReadProblem> kept_;
  size_t count_ = 0;
};

// "PROGRAM: FILE:LINE: expected ..." for each kept problem, then how many more were found.
void ReportProblems(const char* program, const std::string& file, const ReadProblems& problems,
                    std::string& err);

struct ReportDocument : ReportSink {
  std::string computerName;
  std::vector<AdapterRecord> adapters;
  // True once the empty line that ends the adapter block has been read.
  bool hasAdapterBlock = false;
  std::vector<CandidateRecord> candidates;
  ReadProblems problems;
  LineEnd lineEnd = LineEnd::Unknown;
  TextEncoding encoding = TextEncoding::Bytes;  // what the file came in, as its reader found

  void LineEndChosen(LineEnd end) override { lineEnd = end; }
  void ComputerName(std::string_view name) override;
  void Adapter(size_t line, const report_grammar::AdapterLineFields& fields) override;
  void AdapterBlockEnd(size_t line) override;
  void Candidate(size_t line, const report_grammar::CapsLineFields& fields) override;
  void Problem(size_t line, const std::string& expected) override;
};

// Reads a report held in memory.
ReportDocument ReadDocument(std::string_view bytes);

// The report's bytes as Capscout writes them for this document, with its line ends.
std::string WriteBack(const ReportDocument& document);

}  // namespace report_reader
