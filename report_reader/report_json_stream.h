#pragma once

// The `json` document of a report, written to an output as the report is read: a candidate
// line becomes its object and is gone, so memory does not grow with the report. The bytes are
// those of the whole document dumped at once: with two-space indentation, or on one line for
// JSON Lines; a final newline.

#include <string>
#include <utility>

#include "report_reader/output.h"
#include "report_reader/report_json.h"
#include "report_reader/report_document.h"
#include "report_reader/text_encoding.h"

namespace report_reader {

class ReportJsonStream : public ReportSink {
 public:
  // `encoding` is read when the header is written: the input's reader sets it before the
  // first line. A `file` that is not empty is named in the document (`file`, after the schema).
  ReportJsonStream(Output& out, const TextEncoding& encoding, std::string file = "",
                   bool oneLine = false)
      : out_(out), encoding_(encoding), file_(std::move(file)), oneLine_(oneLine) {}

  // Ends the document once the whole report has been read.
  void Finish();

  ReadProblems problems;

  void LineEndChosen(LineEnd end) override { lineEnd_ = end; }
  void ComputerName(std::string_view name) override { computer_.assign(name); }
  void Adapter(size_t line, const report_grammar::AdapterLineFields& fields) override;
  void AdapterBlockEnd(size_t line) override;
  void Candidate(size_t line, const report_grammar::CapsLineFields& fields) override;
  void Problem(size_t line, const std::string& expected) override { problems.Add(line, expected); }

 private:
  enum class Part { Header, Adapters, Candidates, Done };
  void Header();
  void Candidates();
  // One element of a top-level array as the whole document's dump writes it.
  std::string ElementText(const Json& element) const;
  void Element(const std::string& json, bool& first);
  // The end of a top-level array: `empty` when it had no element.
  std::string ArrayEnd(bool empty) const;
  std::string Key(const char* name) const;

  Output& out_;
  const TextEncoding& encoding_;
  const std::string file_;
  const bool oneLine_;
  Part part_ = Part::Header;
  LineEnd lineEnd_ = LineEnd::Unknown;
  std::string computer_;
  bool firstAdapter_ = true, firstCandidate_ = true;
  // Adapter lines that stand among the candidates (each is a problem of its line): written
  // after the candidates, as `adaptersAmongCandidates`.
  std::string lateAdapters_;
  bool firstLateAdapter_ = true;
};

}  // namespace report_reader
