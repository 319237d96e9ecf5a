/*
 * Words the warnings for reports that may have landed under the wrong machine name. One note is
 * for a report that shares no adapter with an earlier one of its machine, the other for a source
 * added before with its names read in another code page. Both look up earlier reports in the store
 * and change nothing there.
 */
#include "fleet/fleet_identity.h"

#include "report_reader/text_bytes.h"

namespace fleet {

namespace {

std::string AdapterNames(const std::vector<ReportAdapter>& adapters) {
  std::string text;
  for (const ReportAdapter& adapter : adapters) {
    text += (text.empty() ? "'" : ", '") + adapter.identity.description + "' " + adapter.identity.driver;
  }
  return text;
}

}  // namespace

const char kIdentityMarkMeaning[] =
    "(!) a report of this name shares no adapter with the one before it: another PC of the same "
    "name? see its history";

std::string IdentityChangeNote(FleetStore& store, const NewReport& added, int64_t earlier) {
  // When the store does not find the earlier report, the note still goes out, with "?" for its
  // date and no adapters.
  std::string date = "?", adapters;
  std::string stored;
  std::vector<ReportAdapter> lines;
  if (store.ReportAdapters(added.machine, earlier, stored, lines)) {
    // Kept dates begin with YYYY-MM-DD, so the first ten characters are the day.
    date = stored.substr(0, 10);
    adapters = AdapterNames(lines);
  }
  return "machine " + added.machine + ": no adapter in common with its report of " + date + " (" +
         adapters + "; this one: " + AdapterNames(added.adapters) +
         ") \u2014 another PC of the same name? give --machine or a manifest";
}

namespace {

using report_reader::IsAscii;

bool NamesAscii(const NewReport& report) {
  if (!IsAscii(report.computerName)) return false;
  for (const ReportAdapter& adapter : report.adapters) {
    const AdapterIdentity& id = adapter.identity;
    if (!IsAscii(id.description) || !IsAscii(id.driver) || !IsAscii(id.deviceName)) return false;
  }
  return true;
}

std::string ReadAs(const std::string& codepage) {
  return codepage.empty() ? "as they are" : "in code page " + codepage;
}

}  // namespace

std::string CodePageChangeNote(FleetStore& store, const NewReport& added, int64_t id) {
  // Only names beyond ASCII differ between code pages; the look-up is spared for the others.
  if (NamesAscii(added) || added.source == "-") return "";
  for (const StoredReport& earlier : store.ReportsFrom(added.source)) {
    // Passes over the report just stored and those read in the same code page; the first one left
    // decides the note.
    if (earlier.id == id || earlier.codepage == added.codepage) continue;
    return "added before with its names read " + ReadAs(earlier.codepage) + " (machine " + earlier.machine +
           "); read " + ReadAs(added.codepage) + " they are other names, so it is stored again (machine " +
           added.machine + ")";
  }
  return "";
}

std::string IdentityMark(const MachineEntry& machine) {
  // The space is part of the mark, so callers can append it straight to the name.
  return machine.identityChanges > 0 ? " (!)" : "";
}

}  // namespace fleet
