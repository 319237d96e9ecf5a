#pragma once

// What a finished sweep tells: the table it prints (one row per configuration), the same as a
// document (DIR/sweep.json), and its exit status.

#include <string>
#include <vector>

namespace sweep {

struct RunResult {
  std::string name;
  std::vector<std::string> settings;  // KIND:KEY=VALUE, as the plan has them
  std::string failure;  // why the configuration gave no result; empty when it ran
  std::string message;  // the final message's text
  double seconds = 0;
  std::string report;  // the bytes of its DeviceDump.txt
  // Against the baseline: same, gained, changed, lost; missing (the baseline has no report of
  // this name), unreadable (no comparison could be read), failed; empty without a baseline.
  std::string verdict;
};

struct SweepRun {
  std::string wineVersion;  // "wine-8.0 (Debian 8.0~repack-4)"; empty when not known
  std::string baseline;     // the baseline folder; empty without one
  std::vector<RunResult> results;
};

// A heading naming the Wine, then the columns: configuration, adapter, shader versions and
// candidates per device type, seconds, the final message up to its first full stop, and
// with a baseline the verdict against it.
std::string SweepTable(const SweepRun& run);

// The same as a document: schema "capscout-sweep", schemaVersion kSweepJsonVersion.
constexpr int kSweepJsonVersion = 1;
std::string SweepJson(const SweepRun& run, int status);

// 2 when a configuration FAILED or a baseline report is missing, 1 when one lost or changed
// something against the baseline, else 0; `why` says which configurations made it so.
int SweepStatus(const SweepRun& run, std::string& why);

// The words of a final message up to and including its first full stop, on one line.
std::string ShortMessage(const std::string& message);

}  // namespace sweep
