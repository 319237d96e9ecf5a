#pragma once

// Reads a report line by line, as it arrives, and hands each line to a sink: the header, the
// adapter block, the candidate lines, and every place that is not as Capscout writes it.

#include <cstddef>
#include <string>
#include <string_view>

#include "report_language/report_grammar.h"

namespace report_reader {

enum class LineEnd { Unknown, Lf, CrLf };

// Lines that ended in blanks (spaces or tabs before the line end), as a report pasted into a
// mail or a ticket and saved again comes back: they are read without them.
struct BlankEnds {
  size_t lines = 0;
  size_t firstLine = 0;
  // Lines that end, after those blanks, in a character that only looks blank (a no-break space,
  // as some mail clients write, a form feed, a vertical tab): read as they are, but told, so
  // that the person sees why such lines are refused.
  size_t lookalikes = 0;
  size_t firstLookalike = 0;
};

class ReportSink {
 public:
  virtual ~ReportSink() = default;
  virtual void ComputerName(std::string_view name) = 0;
  virtual void Adapter(size_t line, const report_grammar::AdapterLineFields& fields) = 0;
  // The empty line that ends the adapter block.
  virtual void AdapterBlockEnd(size_t /*line*/) {}
  virtual void Candidate(size_t line, const report_grammar::CapsLineFields& fields) = 0;
  // The line end of the first line, which every other line must share.
  virtual void LineEndChosen(LineEnd /*end*/) {}
  // `expected` says what the line should have held there.
  virtual void Problem(size_t line, const std::string& expected) = 0;
};

class ReportScanner {
 public:
  explicit ReportScanner(ReportSink& sink) : sink_(sink) {}

  // Hands over the next bytes of the report; lines may be split anywhere between calls.
  void Feed(std::string_view bytes);
  // The end of the report.
  void Finish();

  LineEnd lineEnd() const { return lineEnd_; }
  const BlankEnds& blankEnds() const { return blankEnds_; }
  // The first line whose bytes are not UTF-8 (names in a code page); 0 when every line is.
  size_t firstNotUtf8() const { return firstNotUtf8_; }

 private:
  enum class State { ComputerName, HeaderEnd, AdapterBlock, Candidates };

  void Line(std::string_view text, bool ended);
  void Classify(std::string_view text);
  void Candidate(std::string_view text);
  void Adapter(std::string_view text);

  ReportSink& sink_;
  std::string pending_;  // a line not yet ended
  State state_ = State::ComputerName;
  LineEnd lineEnd_ = LineEnd::Unknown;
  size_t lineNumber_ = 0;
  bool adapterLinesSeen_ = false;
  BlankEnds blankEnds_;
  size_t firstNotUtf8_ = 0;
};

// Scans a whole report held in memory.
BlankEnds ScanReport(std::string_view bytes, ReportSink& sink);

}  // namespace report_reader
