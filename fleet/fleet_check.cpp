#include "fleet/fleet_check.h"

#include "fleet/fleet_report.h"
#include "report_reader/report_check.h"
#include "report_reader/report_input.h"
#include "report_reader/report_scan.h"

namespace fleet {

MachineCheck CheckMachine(FleetStore& store, const std::string& machine,
                          const requirements::RequirementList& requirements, bool json) {
  MachineCheck check;
  const std::vector<StoredReport> reports = store.Reports(machine);
  if (reports.empty()) return check;
  check.found = true;
  // The current report is the latest by date, and of one date the one added last: the last.
  const StoredReport& current = reports.back();
  report_reader::CheckReading reading;
  report_reader::ScanReport(StoredReportText(store, current), reading);
  if (!reading.problems.empty()) throw StoreError("a stored report does not read back");
  // Named by the file it came from, as the reader names it.
  const report_reader::CheckResult result =
      report_reader::Check(report_reader::ShownPath(current.source), requirements, reading);
  check.met = result.verdict.met;
  check.out = json ? report_reader::JsonText(report_reader::CheckJson(result, reading))
                   : report_reader::CheckText(result, reading);
  return check;
}

}  // namespace fleet
