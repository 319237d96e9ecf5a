#pragma once

// One self-contained HTML page for one report, or for several side by side with the first as
// the baseline: the reports with their settings and final messages, a list of what differs
// from the baseline linked to where it is, per adapter and device type a capability table and
// a grid of display format against back-buffer format with columns named after the reports,
// differences from the baseline (adapter identities among them) marked, the candidate lines
// folded at the end. Readable on a 400 px wide screen: label columns stay put.

#include <string>
#include <vector>

#include "report_reader/report_beside.h"
#include "report_reader/report_digest.h"
#include "report_reader/report_document.h"

namespace report_reader {

struct PageReport {
  std::string name;  // as given on the command line
  ReportBeside beside;  // its column's name, and a sweep's settings and final message
  ReportDigest digest;
  ReportDocument document;
};

std::string PageHtml(const std::vector<PageReport>& reports);

// More reports than one page can show side by side: their differences would run to megabytes
// that nobody reads. The page for so many names them and points to the fleet instead.
constexpr size_t kMostReportsOnAPage = 50;
std::string TooManyReportsPageHtml(const std::vector<std::string>& names);

}  // namespace report_reader
