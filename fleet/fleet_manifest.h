#pragma once

// A manifest for add: a CSV file (RFC 4180) whose header names its columns, one row a report:
//
//   file,machine,date,note
//   tickets/4711/DeviceDump.txt,acme-PC,2026-03-02,ticket 4711
//
// `file` is needed (a report file, or a folder searched as add searches one, relative to the
// manifest's folder); `machine`, `date` and `note` may be left out or empty (the computer name,
// the file's time, no note). Columns stand in any order; a column of another name is refused, so
// that a misspelt one does not drop what it holds. Read with libcsv in its strict mode, spaces
// kept as RFC 4180 keeps them.

#include <cstddef>
#include <string>
#include <vector>

namespace fleet {

struct ManifestRow {
  size_t line = 0;  // where the row starts
  std::string file, machine, date, note;
};

struct ManifestProblem {
  size_t line = 0;
  std::string why;
};

struct Manifest {
  std::vector<ManifestRow> rows;
  std::vector<ManifestProblem> problems;  // rows left out, and why
};

// Reads a manifest's text. False when its header cannot be used (then no row is read), with the
// reason in `manifest.problems`; a bad row is left out with its line and the others are read.
bool ReadManifest(const std::string& text, Manifest& manifest);

}  // namespace fleet
