/*
 * Reads a machine's reports from the store and renders them, with the changes between neighbours,
 * as text or as JSON. ReadHistory does the shared work: it loads the reports, then the profiles
 * and candidate sets they refer to, rebuilds each report's text from these, scans it into a digest
 * and compares neighbouring digests. HistoryText and HistoryJson differ in how they write the
 * resulting History, which has to live as long as its comparisons are used. Both append to `out`,
 * and leave it untouched when the machine has no reports.
 */
#include "fleet/fleet_history.h"

#include <algorithm>
#include <map>
#include <memory>

#include "fleet/fleet_json.h"
#include "fleet/fleet_report.h"
#include "fleet/fleet_table.h"
#include "report_reader/comparison_text.h"
#include "report_reader/report_compare.h"
#include "report_reader/report_digest.h"

namespace fleet {

namespace {

struct History {
  std::vector<StoredReport> reports;
  std::map<int64_t, Profile> profiles;
  // One digest per report, read from the text the store holds for it; kept in place, as the
  // comparisons point into them.
  std::vector<std::unique_ptr<report_reader::ReportDigest>> digests;
  // Declared after the digests, so destroyed before them. There is one step fewer than there are
  // reports, so a single report has none.
  std::vector<report_reader::Comparison> steps;  // report i to report i + 1
};

std::string Name(const StoredReport& report) {
  return "report " + std::to_string(report.id) + " of " + report.date + " (" + report.source + ")";
}

bool ReadHistory(FleetStore& store, const std::string& machine, HistorySpan span, History& history) {
  history.reports = store.Reports(machine);
  if (history.reports.empty()) return false;
  // This relies on the store giving the reports in date order, so that the last two are the
  // latest. With one or two reports there is nothing to cut.
  if (span == HistorySpan::LastChange && history.reports.size() > 2) {
    history.reports.erase(history.reports.begin(), history.reports.end() - 2);
  }
  std::vector<int64_t> ids;
  for (const StoredReport& report : history.reports) {
    // An empty Profile holds the place until the real one is loaded. The emplace succeeds once for
    // an id, so a profile shared by several reports is asked for once.
    if (history.profiles.emplace(report.profile, Profile{}).second) ids.push_back(report.profile);
  }
  std::vector<int64_t> setIds;
  for (Profile& profile : store.Profiles(ids)) {
    for (const ProfileSet& set : profile.sets) setIds.push_back(set.set);
    history.profiles[profile.id] = std::move(profile);
  }
  std::map<int64_t, std::string> lines;
  // Two profiles can share a set, so setIds may name it twice; the map by id keeps one copy of its
  // lines.
  for (StoredSet& set : store.CandidateSets(setIds)) lines[set.id] = std::move(set.lines);

  for (const StoredReport& report : history.reports) {
    auto digest = std::make_unique<report_reader::ReportDigest>();
    report_reader::ScanReport(ProfileText(report.computerName, history.profiles.at(report.profile), lines),
                              *digest);
    // A digest with problems would make the comparison show differences that come from the reading
    // and not from the machine, so the whole request fails with an exception instead.
    if (!digest->problems.empty()) throw StoreMismatch("a stored report does not read back");
    history.digests.push_back(std::move(digest));
  }
  for (size_t i = 0; i + 1 < history.reports.size(); ++i) {
    // The older report goes first, so that a step reads forward in time: three reports give 0 to 1
    // and 1 to 2.
    history.steps.push_back(report_reader::Compare(*history.digests[i], *history.digests[i + 1],
                                                   Name(history.reports[i]),
                                                   Name(history.reports[i + 1])));
  }
  return true;
}

std::string AdaptersText(const Profile& profile) {
  std::string text;
  for (const ReportAdapter& adapter : profile.adapters) {
    text += (text.empty() ? "" : ", ") + std::string("'") + adapter.identity.description + "' " +
            adapter.identity.driver;
  }
  return text.empty() ? "(no adapter listed)" : text;
}

}  // namespace

bool HistoryText(FleetStore& store, const std::string& machine, HistorySpan span, std::string& out) {
  History history;
  if (!ReadHistory(store, machine, span, history)) return false;
  const size_t count = history.reports.size();
  out += "Machine " + machine + ": " + std::to_string(count) + (count == 1 ? " report\n\n" : " reports\n\n");
  // A manifest's notes (ticket numbers) in a column of their own, where some report has one.
  const bool notes = std::any_of(history.reports.begin(), history.reports.end(),
                                 [](const StoredReport& report) { return !report.note.empty(); });
  Table table(notes ? std::vector<std::string>{"report", "date", "computer", "note", "adapters", "from"}
                    : std::vector<std::string>{"report", "date", "computer", "adapters", "from"});
  std::string changes;
  for (const StoredReport& report : history.reports) {
    std::vector<std::string> row = {std::to_string(report.id), report.date, report.computerName,
                                    AdaptersText(history.profiles.at(report.profile)), report.source};
    // Position 3 is right after the computer name, where the header with notes has its column; the
    // two have to stay in step.
    if (notes) row.insert(row.begin() + 3, report.note);
    table.Row(std::move(row));
    // 0 stands for no change of identity. The report named here can be one that LastChange cut
    // from the table.
    if (report.identityChangeFrom != 0) {
      changes += "Report " + std::to_string(report.id) + " shares no adapter with report " +
                 std::to_string(report.identityChangeFrom) +
                 ", the current one when it was added: another PC of the same name?\n";
    }
  }
  out += table.Text() + (changes.empty() ? "" : "\n" + changes);
  for (size_t i = 0; i < history.steps.size(); ++i) {
    const report_reader::Comparison& step = history.steps[i];
    out += "\n==== " + history.reports[i].date + " -> " + history.reports[i + 1].date + "\n" +
           (step.Same() && step.ComputerSame() ? "Nothing changed.\n"
                                               : report_reader::ComparisonText(step));
  }
  return true;
}

bool HistoryJson(FleetStore& store, const std::string& machine, HistorySpan span, std::string& out) {
  History history;
  if (!ReadHistory(store, machine, span, history)) return false;
  Json json = FleetDocument("history");
  report_reader::PutText(json, "machine", machine);
  Json reports = Json::array();
  for (const StoredReport& report : history.reports) {
    reports.push_back(ReportJson(report, &history.profiles.at(report.profile)));
  }
  json["reports"] = reports;
  Json steps = Json::array();
  for (size_t i = 0; i < history.steps.size(); ++i) {
    // The ids tie a change to its two entries in `reports`.
    steps.push_back(Json{{"from", history.reports[i].id},
                         {"to", history.reports[i + 1].id},
                         {"comparison", report_reader::ComparisonJson(history.steps[i])}});
  }
  json["changes"] = steps;
  out += report_reader::JsonText(json);
  return true;
}

}  // namespace fleet
