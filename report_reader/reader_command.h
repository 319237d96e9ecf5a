#pragma once

// The capscout-report command: its arguments, its outputs and its exit status.

#include <string>
#include <vector>

#include "report_reader/output.h"

namespace report_reader {

// Exit status: 0 read cleanly (compare: the reports are the same), 1 compare: the reports
// differ, 2 trouble (a file that cannot be read, a line not as Capscout writes it, bad
// arguments).
enum ExitStatus { kExitSame = 0, kExitDifferent = 1, kExitTrouble = 2 };

// Runs the command on `args` (without the program name). What goes to standard output is
// written to `out` unless -o names a file, and finished there: a write that fails is the
// command's failure. Diagnostics are appended to `err`.
int RunReader(const std::vector<std::string>& args, Output& out, std::string& err);
// The same, collecting standard output in `out`.
int RunReader(const std::vector<std::string>& args, std::string& out, std::string& err);

}  // namespace report_reader
