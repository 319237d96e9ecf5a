#pragma once

// The `json` document of a report, written to an output as the report is read: a candidate
// line becomes its object and is gone, so memory does not grow with the report. The bytes are
// those of the whole document dumped at once: with two-space indentation, or on one line for
// JSON Lines; a final newline. Each field is appended to one buffer as it is read; a candidate
// whose fields an earlier line of the report had already (the same candidate windowed and
// fullscreen, or on two display modes) copies that line's text after its own line number.

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "report_reader/json_writer.h"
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
      : held_(out), encoding_(encoding), file_(std::move(file)), oneLine_(oneLine) {}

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
  // Starts an element of a top-level array in `to`, after the one before it.
  void Element(std::string& to, bool& first) const;
  void AdapterElement(std::string& to, size_t line, const report_grammar::AdapterLineFields& fields) const;
  // The end of a top-level array: `empty` when it had no element.
  std::string ArrayEnd(bool empty) const;
  std::string Key(const char* name) const;
  // A candidate's members after its line, closing brace included.
  static void CandidateFields(JsonWriter& json, const report_grammar::CapsLineFields& fields);

  // Every field of a candidate line, for finding the text of an earlier line with them all.
  using FieldsKey = std::array<uint32_t, 14>;
  struct FieldsHash {
    size_t operator()(const FieldsKey& key) const;
  };
  static FieldsKey KeyOf(const report_grammar::CapsLineFields& fields);
  // The distinct lines kept; a report has a few hundred per adapter, a wrong file may have
  // millions, which are then written field by field.
  static constexpr size_t kKeptLines = 4096;

  HeldOutput held_;
  const TextEncoding& encoding_;
  const std::string file_;
  const bool oneLine_;
  Part part_ = Part::Header;
  LineEnd lineEnd_ = LineEnd::Unknown;
  std::string computer_;
  std::unordered_map<FieldsKey, std::string, FieldsHash> lines_;
  bool firstAdapter_ = true, firstCandidate_ = true;
  // Adapter lines that stand among the candidates (each is a problem of its line): written
  // after the candidates, as `adaptersAmongCandidates`.
  std::string lateAdapters_;
  bool firstLateAdapter_ = true;
};

}  // namespace report_reader
