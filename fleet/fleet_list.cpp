/*
 * Lists the machines of the store with their current reports, as a text table, JSON or CSV. The
 * three writers start from the same Listing, which ReadListing fills with two requests: the
 * machines, then the profiles that their current reports name. A writer then finds a machine's
 * adapters through the profile id of its current report.
 */
#include "fleet/fleet_list.h"

#include <map>

#include "fleet/fleet_identity.h"
#include "fleet/fleet_json.h"
#include "fleet/fleet_table.h"
#include "report_reader/report_csv.h"

namespace fleet {

namespace {

struct Listing {
  std::vector<MachineEntry> machines;
  std::map<int64_t, Profile> profiles;
};

// The machines and, once each, the profiles of their current reports.
Listing ReadListing(FleetStore& store) {
  Listing listing;
  listing.machines = store.Machines();
  std::vector<int64_t> ids;
  for (const MachineEntry& machine : listing.machines) {
    // The emplace both reserves the place and tells whether the id is new: ten machines of one
    // hardware profile lead to one id in the request. It also means that the `at` look-ups of the
    // writers find an entry for each machine listed.
    if (listing.profiles.emplace(machine.current.profile, Profile{}).second) {
      ids.push_back(machine.current.profile);
    }
  }
  for (Profile& profile : store.Profiles(ids)) listing.profiles[profile.id] = std::move(profile);
  return listing;
}

std::string AdaptersText(const Profile& profile) {
  // Says so in words, as an empty cell could be taken for a failure to read the adapters.
  if (profile.adapters.empty()) return "(no adapter listed)";
  std::string text;
  for (const ReportAdapter& adapter : profile.adapters) {
    if (!text.empty()) text += ", ";
    text += std::to_string(adapter.ordinal) + ": '" + adapter.identity.description + "' " +
            adapter.identity.driver;
  }
  return text;
}

}  // namespace

std::string ListText(FleetStore& store) {
  const Listing listing = ReadListing(store);
  Table table({"machine", "date", "reports", "adapters of the current report"});
  size_t reports = 0;
  bool marked = false;
  for (const MachineEntry& machine : listing.machines) {
    reports += machine.reports;
    // Remembers whether some row carries the mark, so that its meaning is printed below the table
    // just when there is something to explain.
    marked = marked || !IdentityMark(machine).empty();
    table.Row({machine.name + IdentityMark(machine), machine.current.date, std::to_string(machine.reports),
               AdaptersText(listing.profiles.at(machine.current.profile))});
  }
  return table.Text() + "\n" + std::to_string(listing.machines.size()) +
         (listing.machines.size() == 1 ? " machine, " : " machines, ") + std::to_string(reports) +
         (reports == 1 ? " report\n" : " reports\n") +
         (marked ? std::string(kIdentityMarkMeaning) + "\n" : "");
}

std::string ListJson(FleetStore& store) {
  const Listing listing = ReadListing(store);
  Json json = FleetDocument("machines");
  Json machines = Json::array();
  for (const MachineEntry& machine : listing.machines) {
    Json entry;
    report_reader::PutText(entry, "machine", machine.name);
    entry["reports"] = machine.reports;
    entry["identityChanges"] = machine.identityChanges;
    // The address is of an entry in `listing`, which lives until the function returns.
    entry["current"] = ReportJson(machine.current, &listing.profiles.at(machine.current.profile));
    machines.push_back(entry);
  }
  json["machines"] = machines;
  return report_reader::JsonText(json);
}

std::string ListCsv(FleetStore& store) {
  const Listing listing = ReadListing(store);
  // The order of these names has to match the six fields of `report` below, followed by the four
  // of an adapter.
  std::string csv = report_reader::CsvRow({"machine", "date", "reports", "identityChanges", "computer", "source",
                                           "adapter", "adapterDescription", "adapterDriver", "adapterDeviceName"});
  for (const MachineEntry& machine : listing.machines) {
    const StoredReport& current = machine.current;
    const std::vector<std::string> report = {machine.name, current.date, std::to_string(machine.reports),
                                             std::to_string(machine.identityChanges), current.computerName,
                                             current.source};
    const std::vector<ReportAdapter>& adapters = listing.profiles.at(current.profile).adapters;
    if (adapters.empty()) {
      std::vector<std::string> row = report;
      // Pads the six report fields to the ten of the header, so that the machine still appears and
      // its row has the full width.
      row.resize(row.size() + 4);  // the adapter's fields empty
      csv += report_reader::CsvRow(row);
    }
    // The report's fields are repeated for each adapter: a machine with two adapters has two rows,
    // so adding up the `reports` column would count its reports twice.
    for (const ReportAdapter& adapter : adapters) {
      std::vector<std::string> row = report;
      row.insert(row.end(), {std::to_string(adapter.ordinal), adapter.identity.description,
                             adapter.identity.driver, adapter.identity.deviceName});
      csv += report_reader::CsvRow(row);
    }
  }
  return csv;
}

}  // namespace fleet
