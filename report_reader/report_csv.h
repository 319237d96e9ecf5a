#pragma once

// Reports as CSV (RFC 4180): a header row, then one row a candidate with its report's file,
// computer and adapter and every field of its line in a column of its own, so that many
// machines' reports fit a spreadsheet or a data frame. Numbers are written as numbers,
// formats by name, flags as 0 or 1; rows end in CRLF. Text is UTF-8, each ill-formed piece of
// a name shown as U+FFFD as in the JSON.
//
// The few rules of RFC 4180's quoting are all a writer needs (a field holding a comma, a quote,
// CR or LF is quoted, its quotes doubled); Debian's CSV libraries are a C parser and writer
// without a Windows build (libcsv) and a header-only reader (libfccp), neither of which fits a
// writer built in both lanes.

#include <string>
#include <string_view>
#include <unordered_map>

#include "report_reader/output.h"
#include "report_reader/report_document.h"

namespace report_reader {

// The header row, CRLF included.
std::string CsvHeader();

// One field as RFC 4180 writes it.
std::string CsvField(std::string_view text);

// Writes a row for each candidate to `out` as the report is read.
class CsvRows : public ReportSink {
 public:
  CsvRows(std::string file, Output& out) : file_(std::move(file)), out_(out) {}

  void ComputerName(std::string_view name) override { computer_.assign(name); }
  void Adapter(size_t line, const report_grammar::AdapterLineFields& fields) override;
  void Candidate(size_t line, const report_grammar::CapsLineFields& fields) override;
  void Problem(size_t line, const std::string& expected) override { problems.Add(line, expected); }

  size_t rows() const { return rows_; }
  ReadProblems problems;

 private:
  std::string file_, computer_;
  std::unordered_map<uint32_t, AdapterRecord> adapters_;  // the first line of each ordinal
  Output& out_;
  std::string row_;
  size_t rows_ = 0;
};

}  // namespace report_reader
