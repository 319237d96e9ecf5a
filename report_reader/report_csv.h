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

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "report_reader/output.h"
#include "report_reader/report_document.h"

namespace report_reader {

// The header row, CRLF included.
std::string CsvHeader();

// One field as RFC 4180 writes it.
std::string CsvField(std::string_view text);

// A row of fields, each as UTF-8 (ill-formed pieces shown as U+FFFD) and as RFC 4180 writes it,
// CRLF included: for any table of text and numbers written as the reader's CSV is.
std::string CsvRow(const std::vector<std::string>& fields);

// Writes a row for each candidate to `out` as the report is read. Each row is appended field by
// field to one buffer; the cells of the report, of each adapter and of each word a column shows
// are made once and copied after.
class CsvRows : public ReportSink {
 public:
  CsvRows(std::string file, Output& out);

  void ComputerName(std::string_view name) override;
  void Adapter(size_t line, const report_grammar::AdapterLineFields& fields) override;
  void Candidate(size_t line, const report_grammar::CapsLineFields& fields) override;
  void Problem(size_t line, const std::string& expected) override { problems.Add(line, expected); }

  size_t rows() const { return rows_; }
  ReadProblems problems;

 private:
  // The cells a row starts with ("file," and "file,computer,") and the three of an adapter, as
  // written.
  std::string fileCell_, reportCells_;
  std::unordered_map<uint32_t, std::string> adapters_;  // the first line of each ordinal
  // Cells of words, by what they show: the device type, the vertex processing, a format.
  std::unordered_map<uint64_t, std::string> words_;
  HeldOutput held_;
  size_t rows_ = 0;
  const std::string& Words(uint64_t key, std::string (*cells)(uint32_t value), uint32_t value);
};

}  // namespace report_reader
