#pragma once

// The table a sweep prints: one row per configuration.

#include <string>
#include <vector>

namespace sweep {

struct RunResult {
  std::string name;
  std::string failure;  // why the configuration gave no result; empty when it ran
  std::string message;  // the final message's text
  double seconds = 0;
  std::string report;  // the bytes of its DeviceDump.txt
};

// Columns: configuration, adapter, shader versions and candidates per device type, seconds,
// and the final message up to its first full stop.
std::string SweepTable(const std::vector<RunResult>& results);

// The words of a final message up to and including its first full stop, on one line.
std::string ShortMessage(const std::string& message);

}  // namespace sweep
