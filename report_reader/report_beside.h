#pragma once

// What a sweep keeps beside a configuration's report (scripts/sweep's DIR/NAME/): the name a
// page heads the report's column with, the configuration's settings and its final message.

#include <string>
#include <vector>

namespace report_reader {

struct ReportBeside {
  std::string column;                 // the report's folder name for DeviceDump.txt, else its file name
  std::vector<std::string> settings;  // runtime.txt's "setting:" lines, KIND:KEY=VALUE
  std::string finalMessage;           // message.txt; empty when there is none
};

// A final message up to and including its first full stop, on one line: what tells a runtime
// with no 3D ("Could not find any compatible Direct3D devices.") from none at all.
std::string FirstSentence(const std::string& message);

// Reads what lies beside `path` ("-": nothing, named "standard input"); files that are not
// there leave their fields empty.
ReportBeside ReadBeside(const std::string& path);

}  // namespace report_reader
