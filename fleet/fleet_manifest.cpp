/*
 * Reads a CSV manifest into rows that name a report file and, where given, its machine, date and
 * note. ReadRecords feeds libcsv one line at a time and collects records with their starting
 * lines; ReadManifest then maps the header to members of ManifestRow and fills a row from each
 * remaining record. A bad header ends the reading with false, while a bad row is noted as a
 * problem and left out. Problems carry line numbers, which is why the text is fed by line.
 */
#include "fleet/fleet_manifest.h"

#include <csv.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace fleet {

namespace {

// The columns a manifest may have, and where each goes.
struct Column {
  const char* name;
  std::string ManifestRow::*cell;
};
const Column kColumns[] = {
    {"file", &ManifestRow::file},
    {"machine", &ManifestRow::machine},
    {"date", &ManifestRow::date},
    {"note", &ManifestRow::note},
};
// Used in messages, and to be kept in step with kColumns by hand.
const char kColumnNames[] = "file, machine, date and note";

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The records as libcsv hands them over, each with the line it starts on.
struct Records {
  struct Record {
    size_t line;
    std::vector<std::string> fields;
  };
  std::vector<Record> records;
  std::vector<std::string> fields;
  size_t line = 0;       // the line being fed
  size_t startLine = 0;  // where the record being read started; 0 between records

  static void Field(void* data, size_t size, void* self) {
    auto& records = *static_cast<Records*>(self);
    records.fields.emplace_back(static_cast<const char*>(data), size);
  }
  static void End(int, void* self) {
    auto& records = *static_cast<Records*>(self);
    // startLine is 0 when no line with content opened the record; the line being fed then stands
    // in.
    records.records.push_back({records.startLine ? records.startLine : records.line, std::move(records.fields)});
    records.fields.clear();
    records.startLine = 0;
  }
};

// RFC 4180: spaces are part of a field.
int NoSpace(unsigned char) { return 0; }

struct Parser {
  csv_parser parser;
  Parser() {
    // CSV_STRICT makes a misplaced quote an error, and CSV_STRICT_FINI does the same for a quote
    // still open at the end of the text.
    csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI);
    csv_set_space_func(&parser, NoSpace);
  }
  ~Parser() { csv_free(&parser); }
};

const char kNotCsv[] =
    "not CSV as RFC 4180 writes it (a quote inside a field that is not quoted, or text after a "
    "closing quote); row left out";

// Splits the text into records. A record that breaks the rules is left out with its line, and
// reading goes on at the next line.
Records ReadRecords(const std::string& text, std::vector<ManifestProblem>& problems) {
  Records records;
  auto parser = std::make_unique<Parser>();
  for (size_t at = 0; at < text.size();) {
    // The end is one past the newline. On a last line without one, find gives npos, the minimum is
    // the last character and the end is text.size().
    const size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
    ++records.line;
    const bool blank = text.find_first_not_of("\r\n", at) >= end;
    if (records.startLine == 0 && !blank) records.startLine = records.line;
    const size_t length = end - at;
    // csv_parse returns the number of bytes it took, and fewer than it was given means an error.
    if (csv_parse(&parser->parser, text.data() + at, length, Records::Field, Records::End, &records) != length) {
      const bool memory = csv_error(&parser->parser) == CSV_ENOMEM;
      problems.push_back({records.startLine ? records.startLine : records.line,
                          memory ? "out of memory" : kNotCsv});
      records.fields.clear();
      records.startLine = 0;
      // The old parser stopped in the middle of a record; a fresh one lets the next line start
      // clean, along with the fields dropped above.
      parser = std::make_unique<Parser>();
    }
    at = end;
  }
  // This also delivers a last record that has no newline after it, so it has to run before the
  // records are used.
  if (csv_fini(&parser->parser, Records::Field, Records::End, &records) != 0) {
    problems.push_back({records.startLine, "a quoted field that is never closed; row left out"});
  }
  return records;
}

}  // namespace

bool ReadManifest(const std::string& text, Manifest& manifest) {
  std::vector<ManifestProblem> problems;
  Records records = ReadRecords(text, problems);
  if (records.records.empty() || (!problems.empty() && problems[0].line <= records.records[0].line)) {
    manifest.problems.push_back({problems.empty() ? 1 : problems[0].line,
                                 "no header row (a manifest's columns are " + std::string(kColumnNames) + ")"});
    return false;
  }
  const Records::Record& header = records.records[0];
  std::vector<const Column*> columns;
  bool hasFile = false;
  for (const std::string& name : header.fields) {
    // The header is matched without regard to case, so "File" and "FILE" both name the column; the
    // names in kColumns have to be lower case.
    const auto known = std::find_if(std::begin(kColumns), std::end(kColumns),
                                    [&](const Column& column) { return Lower(name) == column.name; });
    std::string why;
    if (known == std::end(kColumns)) {
      why = "unknown column '" + name + "' (a manifest's columns are " + kColumnNames + ")";
    } else if (std::find(columns.begin(), columns.end(), &*known) != columns.end()) {
      why = "the column '" + name + "' is named twice";
    }
    if (!why.empty()) {
      manifest.problems.push_back({header.line, why});
      return false;
    }
    hasFile = hasFile || known->cell == &ManifestRow::file;
    columns.push_back(&*known);
  }
  if (!hasFile) {
    manifest.problems.push_back({header.line, "the header names no 'file' column"});
    return false;
  }
  for (size_t r = 1; r < records.records.size(); ++r) {
    const Records::Record& record = records.records[r];
    // The counts must agree before the fields are assigned below, as that loop indexes the record
    // by the header's columns.
    if (record.fields.size() != columns.size()) {
      problems.push_back({record.line, std::to_string(record.fields.size()) + " fields where the header has " +
                                           std::to_string(columns.size()) + "; row left out"});
      continue;
    }
    ManifestRow row;
    row.line = record.line;
    for (size_t c = 0; c < columns.size(); ++c) row.*(columns[c]->cell) = record.fields[c];
    if (row.file.empty()) {
      problems.push_back({record.line, "no file named; row left out"});
      continue;
    }
    manifest.rows.push_back(std::move(row));
  }
  // Problems of the CSV reading came first and those of the rows after them; sorting brings both
  // into the order of the text.
  std::sort(problems.begin(), problems.end(),
            [](const ManifestProblem& a, const ManifestProblem& b) { return a.line < b.line; });
  manifest.problems.insert(manifest.problems.end(), problems.begin(), problems.end());
  return true;
}

}  // namespace fleet
