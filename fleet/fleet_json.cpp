/*
 * Builds the JSON pieces that the fleet's documents share: the schema header, an adapter and a
 * report. Names, notes and sources go through PutText, which handles text that is not UTF-8.
 */
#include "fleet/fleet_json.h"

namespace fleet {

Json FleetDocument(const std::string& what) {
  Json json;
  json["schema"] = "capscout-fleet-" + what;
  json["schemaVersion"] = kFleetJsonSchemaVersion;
  return json;
}

Json AdapterJson(const ReportAdapter& adapter) {
  Json json;
  json["ordinal"] = adapter.ordinal;
  report_reader::PutText(json, "description", adapter.identity.description);
  report_reader::PutText(json, "driver", adapter.identity.driver);
  report_reader::PutText(json, "deviceName", adapter.identity.deviceName);
  return json;
}

Json ReportJson(const StoredReport& report, const Profile* profile) {
  Json json;
  json["report"] = report.id;
  json["date"] = report.date;
  report_reader::PutText(json, "computer", report.computerName);
  report_reader::PutText(json, "source", report.source);
  json["codepage"] = report.codepage;
  report_reader::PutText(json, "note", report.note);
  // An id of 0 means no such report and becomes null, so the key is present either way.
  if (report.identityChangeFrom != 0) {
    json["noAdapterInCommonWith"] = report.identityChangeFrom;
  } else {
    json["noAdapterInCommonWith"] = nullptr;
  }
  // Without a profile the key is left out, while a profile that lists no adapter gives an empty
  // array.
  if (profile != nullptr) {
    Json adapters = Json::array();
    for (const ReportAdapter& adapter : profile->adapters) adapters.push_back(AdapterJson(adapter));
    json["adapters"] = adapters;
  }
  return json;
}

}  // namespace fleet
