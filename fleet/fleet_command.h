#pragma once

// The capscout-fleet command: its arguments, its outputs and its exit status.

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace fleet {

// Exit status: 0 done (coverage and machines: every machine meets the requirements), 1 some
// machine misses them, 2 trouble (a report refused, a store that cannot be used, bad arguments).
enum ExitStatus { kExitOk = 0, kExitMissed = 1, kExitTrouble = 2 };

struct Output {
  std::string out;  // standard output, unless -o names a file
  std::string err;  // diagnostics
  // Long work tells how far it is; null when no one is watching a terminal.
  std::function<void(const std::string&)> progress;
  // Takes what the command has written so far, as it is to be shown, so that an add's lines
  // appear as each report is stored; what it takes is no longer held in `out` and `err`. Null:
  // everything is held until the command returns.
  std::function<void(const std::string& out, const std::string& err)> send;
};

// An add commits its reports in groups: a group ends once it holds `reports` reports or `time`
// has passed since its first, and its reports are said stored after its commit. Reports already
// read go to the store together, `run` at most at once. A test changes the limits.
struct GroupLimits {
  size_t reports = 1000;
  std::chrono::milliseconds time{100};
  size_t run = 64;
};
extern GroupLimits addGroupLimits;

// Runs the command on `args` (without the program name).
int RunFleet(const std::vector<std::string>& args, Output& output);

}  // namespace fleet
