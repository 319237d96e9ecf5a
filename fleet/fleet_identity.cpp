#include "fleet/fleet_identity.h"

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
  std::string date = "?", adapters;
  for (const StoredReport& report : store.Reports(added.machine)) {
    if (report.id != earlier) continue;
    date = report.date.substr(0, 10);
    const std::vector<Profile> profiles = store.Profiles({report.profile});
    if (!profiles.empty()) adapters = AdapterNames(profiles[0].adapters);
  }
  return "machine " + added.machine + ": no adapter in common with its report of " + date + " (" +
         adapters + "; this one: " + AdapterNames(added.adapters) +
         ") \u2014 another PC of the same name? give --machine or a manifest";
}

std::string IdentityMark(const MachineEntry& machine) {
  return machine.identityChanges > 0 ? " (!)" : "";
}

}  // namespace fleet
