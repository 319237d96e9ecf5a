/*
 * Gathers what a scan of a report finds into a ReportDocument and turns such a document back into
 * report bytes. ReadDocument gives the document to ScanReport as its sink, and the sink's calls
 * append records in the order they arrive, with names copied into the document's own strings.
 * WriteBack works from those records alone, so a line recorded only as a problem is absent from
 * its output.
 */
#include "report_reader/report_document.h"

#include <cstring>

#include "report_language/report_lines.h"

namespace report_reader {

// Counting goes on once the list is full: 25 problems leave 20 kept, and ReportProblems ends with
// "5 more problems not shown".
void ReadProblems::Add(size_t line, const std::string& expected) {
  if (kept_.size() < kKept) kept_.push_back({line, expected});
  ++count_;
}

void ReportProblems(const char* program, const std::string& file, const ReadProblems& problems,
                    std::string& err) {
  for (const ReadProblem& problem : problems.kept()) {
    err += std::string(program) + ": " + file + ":" + std::to_string(problem.line) +
           ": expected " + problem.expected + "\n";
  }
  if (problems.size() > problems.kept().size()) {
    err += std::string(program) + ": " + file + ": " +
           std::to_string(problems.size() - problems.kept().size()) + " more problems not shown\n";
  }
}

void ReportDocument::ComputerName(std::string_view name) { computerName.assign(name); }

void ReportDocument::Adapter(size_t line, const report_grammar::AdapterLineFields& fields) {
  adapters.push_back({line, fields.ordinal, std::string(fields.description),
                      std::string(fields.driver), std::string(fields.deviceName)});
}

void ReportDocument::AdapterBlockEnd(size_t) { hasAdapterBlock = true; }

void ReportDocument::Candidate(size_t line, const report_grammar::CapsLineFields& fields) {
  candidates.push_back({line, fields});
}

void ReportDocument::Problem(size_t line, const std::string& expected) {
  problems.Add(line, expected);
}

ReportDocument ReadDocument(std::string_view bytes) {
  ReportDocument document;
  ScanReport(bytes, document);
  return document;
}

std::string WriteBack(const ReportDocument& document) {
  const char* end = document.lineEnd == LineEnd::CrLf ? "\r\n" : "\n";
  std::string out = document.computerName + end + end;
  // Going on from here would add a second empty line, the one that ends an adapter block this
  // document never had.
  if (!document.hasAdapterBlock && document.adapters.empty()) return out;
  using namespace report_grammar;
  for (const AdapterRecord& adapter : document.adapters) {
    out += ComposeAdapterLine(
               {adapter.ordinal, adapter.description, adapter.driver, adapter.deviceName}) +
           end;
  }
  out += end;
  char line[kCapsLineSize];
  for (const CandidateRecord& candidate : document.candidates) {
    size_t length = ComposeCapsFields(line, sizeof(line), candidate.fields);
    // A line feed left by the composer would double the line end added below.
    if (length > 0 && line[length - 1] == '\n') --length;
    out.append(line, length);
    out += end;
  }
  return out;
}

}  // namespace report_reader
