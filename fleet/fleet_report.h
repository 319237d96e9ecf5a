#pragma once

// A report file read for the store, with the reader's grammar: whole, or refused with the lines
// that are not as Capscout writes them.

#include <map>
#include <string>
#include <vector>

#include "fleet/fleet_store.h"
#include "report_reader/report_document.h"

namespace fleet {

struct ReadReport {
  NewReport report;                               // machine and date left to the caller
  report_reader::ReadProblems problems;  // empty when the report can be stored
};

// Reads `bytes` as a report; `source` is kept with it.
ReadReport ReadReportBytes(const std::string& bytes, const std::string& source);

// The report's text as the store holds it, for the reader's digest and comparison: the computer
// name, the adapter block, then each ordinal's candidate lines, LF line ends.
std::string ReportText(const std::string& computerName, const std::vector<ReportAdapter>& adapters,
                       const std::vector<std::pair<uint32_t, const std::string*>>& sets);

// The text of a stored report of `computerName` and `profile`; `lines` holds at least the
// profile's sets' lines by set id.
std::string ProfileText(const std::string& computerName, const Profile& profile,
                        const std::map<int64_t, std::string>& lines);

// A stored report's text, read from the store.
std::string StoredReportText(FleetStore& store, const StoredReport& report);

// A set's lines written for another ordinal.
std::string LinesForOrdinal(const std::string& lines, uint32_t ordinal);

}  // namespace fleet
