#pragma once

// The store's records as JSON, in the reader's conventions (report text that is not UTF-8 gets a
// `<key>Hex` sibling with its bytes).

#include <string>

#include "fleet/fleet_store.h"
#include "report_reader/report_json.h"

namespace fleet {

using report_reader::Json;

constexpr int kFleetJsonSchemaVersion = 1;

// {"schema": "capscout-fleet-<what>", "schemaVersion": 1}
Json FleetDocument(const std::string& what);
Json AdapterJson(const ReportAdapter& adapter);
Json ReportJson(const StoredReport& report, const Profile* profile);

}  // namespace fleet
