#pragma once

// Reads a report from a file, or from standard input for "-", in pieces.

#include <string>

#include "report_reader/report_scan.h"

namespace report_reader {

// False, with `error` set to the system's reason, when the file cannot be read.
bool ScanFile(const std::string& path, ReportSink& sink, std::string& error);

// Reads a whole file ("-" for standard input) into `bytes`.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error);

}  // namespace report_reader
