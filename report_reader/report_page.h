#pragma once

// One self-contained HTML page for one report, or for several side by side with the first as
// the baseline: per adapter and device type a capability table and a grid of display format
// against back-buffer format, differences from the baseline marked, the candidate lines folded
// at the end.

#include <string>
#include <vector>

#include "report_reader/report_digest.h"
#include "report_reader/report_document.h"

namespace report_reader {

struct PageReport {
  std::string name;  // as given on the command line
  ReportDigest digest;
  ReportDocument document;
};

std::string PageHtml(const std::vector<PageReport>& reports);

}  // namespace report_reader
