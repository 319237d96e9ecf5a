/*
 * Counts, month by month, the machines that had reported by then and those of them that met the
 * requirements. ReportsByMachine cuts the store's flat list into one run per machine, and
 * ShareByMonth walks each run against a shared list of months. Months are compared as text, which
 * orders them rightly because their parts are zero-padded.
 */
#include "fleet/fleet_timeline.h"

#include <cstdio>

namespace fleet {

namespace {

std::string MonthOf(const std::string& date) { return date.substr(0, 7); }

// December rolls over: "2026-12" counts up to 13 and gives "2027-01". Text that does not parse
// gives a month that sorts after ordinary ones, which ends the loop in ShareByMonth.
std::string NextMonth(const std::string& month) {
  int year = 0, number = 0;
  if (std::sscanf(month.c_str(), "%d-%d", &year, &number) != 2) return "9999-99";
  if (++number > 12) number = 1, ++year;
  char text[32];  // room for any two ints, so that the month is never cut
  std::snprintf(text, sizeof(text), "%04d-%02d", year, number);
  return text;
}

}  // namespace

std::vector<std::vector<StoredReport>> ReportsByMachine(FleetStore& store) {
  std::vector<std::vector<StoredReport>> reports;
  for (StoredReport& report : store.AllReports()) {
    // Relies on AllReports keeping a machine's reports together. A new group gets its first report
    // at once, so back().back() always has one to look at.
    if (reports.empty() || reports.back().back().machine != report.machine) reports.emplace_back();
    reports.back().push_back(std::move(report));
  }
  return reports;
}

std::vector<MonthShare> ShareByMonth(const std::vector<std::vector<StoredReport>>& reportsByMachine,
                                     const Judgements& judgements) {
  std::string first, last;
  for (const auto& reports : reportsByMachine) {
    for (const StoredReport& report : reports) {
      const std::string month = MonthOf(report.date);
      if (first.empty() || month < first) first = month;
      if (last.empty() || month > last) last = month;
    }
  }
  std::vector<MonthShare> months;
  if (first.empty()) return months;
  for (std::string month = first; month <= last; month = NextMonth(month)) months.push_back({month, 0, 0});
  // A machine's reports are by date: walking the months, its report as of each is the last one
  // whose month is not later.
  for (const auto& reports : reportsByMachine) {
    size_t next = 0;
    // Carried over months without a report: with reports in 2026-01 and 2026-03, February counts
    // January's.
    const StoredReport* current = nullptr;
    for (MonthShare& month : months) {
      while (next < reports.size() && MonthOf(reports[next].date) <= month.month) current = &reports[next++];
      if (current == nullptr) continue;
      ++month.machines;
      // A profile without a judgement counts in machines but not in meeting.
      const ProfileJudgement* judgement = judgements.Find(current->profile);
      if (judgement != nullptr && judgement->met) ++month.meeting;
    }
  }
  return months;
}

}  // namespace fleet
