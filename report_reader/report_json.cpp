/*
 * Builds JSON values for adapters, formats and comparisons, and writes some of the same members
 * straight through a JsonWriter. Json keeps members in the order they are inserted, so the order
 * of the assignments is the order in the output. ComparisonJson puts the whole comparison together
 * from the smaller builders, and JsonText turns the finished value into text. PutText and
 * WriteText, like FormatJson and WriteFormat, are pairs that must change together, or the two ways
 * of writing would give different members.
 */
#include "report_reader/report_json.h"

#include "report_reader/text_bytes.h"

namespace report_reader {

void PutText(Json& object, const std::string& key, std::string_view text) {
  if (IsUtf8(text)) {
    object[key] = std::string(text);
    return;
  }
  // The replaced text can be read but no longer tells which bytes stood there, so the Hex member
  // carries them. A bad driver name gives both driver and driverHex; a valid one gives driver
  // alone.
  object[key] = Utf8Replaced(text);
  object[key + "Hex"] = Hex(text);
}

void WriteText(JsonWriter& json, std::string_view key, std::string_view text) {
  if (IsUtf8(text)) {
    json.Key(key).String(text);
    return;
  }
  json.Key(key).String(Utf8Replaced(text));
  json.Key(std::string(key) + "Hex").String(Hex(text));
}

Json AdapterJson(const AdapterRecord& adapter) {
  Json json;
  json["line"] = adapter.line;
  json["ordinal"] = adapter.ordinal;
  PutText(json, "description", adapter.description);
  PutText(json, "driver", adapter.driver);
  PutText(json, "deviceName", adapter.deviceName);
  return json;
}

Json FormatJson(D3DFORMAT format) {
  Json json;
  json["words"] = FormatWordsOf(format);
  json["formats"] = FormatNamesOf(format);
  return json;
}

void WriteFormat(JsonWriter& json, D3DFORMAT format) {
  json.BeginObject();
  json.Key("words").String(FormatWordsOf(format));
  json.Key("formats").BeginArray();
  for (const std::string& name : FormatNamesOf(format)) json.String(name);
  json.EndArray();
  json.EndObject();
}

// Adds the kind and the printed words of a candidate's vertex processing to `object`.
void PutVertexProcessing(Json& object, uint32_t behaviorFlags) {
  const char* kind = VertexProcessingKind(behaviorFlags);
  // An empty kind means the flags name none, and becomes null rather than an empty string.
  object["vertexProcessing"] = *kind ? Json(kind) : Json(nullptr);
  object["vertexProcessingWords"] = VertexProcessingWords(behaviorFlags);
}

namespace {

Json CellsJson(const std::vector<CellCount>& cells) {
  Json json = Json::array();
  for (const CellCount& cell : cells) {
    Json entry;
    entry["displayFormat"] = FormatJson(cell.cell.adapterFormat);
    entry["backBufferFormat"] = FormatJson(cell.cell.backBufferFormat);
    PutVertexProcessing(entry, cell.cell.behaviorFlags);
    entry["count"] = cell.count;
    json.push_back(entry);
  }
  return json;
}

Json SideJson(const AdapterRecord* adapter) {
  return adapter ? AdapterJson(*adapter) : Json(nullptr);
}

}  // namespace

// Both reports of the comparison must be set, as their computer names are read unchecked. An
// adapter or device may be missing on one side.
Json ComparisonJson(const Comparison& c) {
  Json json;
  json["schema"] = "capscout-report-comparison";
  json["schemaVersion"] = kJsonSchemaVersion;
  json["a"] = c.nameA;
  json["b"] = c.nameB;
  json["same"] = c.Same();
  Json computer;
  // A name that is not UTF-8 also adds aHex or bHex here, beside a, b and same.
  PutText(computer, "a", c.a->computerName);
  PutText(computer, "b", c.b->computerName);
  computer["same"] = c.ComputerSame();
  json["computer"] = computer;
  json["adapters"] = Json::array();
  for (const AdapterComparison& adapter : c.adapters) {
    // A braced list whose items are all pairs starting with a string becomes an object, not an
    // array of arrays.
    json["adapters"].push_back(Json{{"ordinal", adapter.ordinal},
                                    {"same", adapter.Same()},
                                    {"moved", adapter.moved},
                                    {"a", SideJson(adapter.a)},
                                    {"b", SideJson(adapter.b)}});
  }
  json["devices"] = Json::array();
  for (const DeviceComparison& device : c.devices) {
    Json entry;
    entry["ordinal"] = device.ordinal;
    // A device missing from b has no ordinal there, so null keeps it apart from a real ordinal 0.
    // The candidate counts below use 0 for a missing side.
    entry["ordinalB"] = device.b ? Json(device.ordinalB) : Json(nullptr);
    entry["deviceType"] = DeviceTypeLabel(device.deviceType);
    entry["deviceTypeValue"] = device.deviceType;
    entry["same"] = device.Same();
    entry["candidatesA"] = device.a ? device.a->candidates : 0;
    entry["candidatesB"] = device.b ? device.b->candidates : 0;
    entry["changes"] = Json::array();
    for (const CapabilityChange& change : device.changes) {
      entry["changes"].push_back(Json{{"capability", change.name}, {"a", change.a}, {"b", change.b}});
    }
    entry["onlyInA"] = CellsJson(device.onlyInA);
    entry["onlyInB"] = CellsJson(device.onlyInB);
    json["devices"].push_back(entry);
  }
  return json;
}

std::string JsonText(const Json& json) {
  // The replace handler writes U+FFFD for bytes that are not UTF-8, where the default would throw.
  // Strings stored without PutText, such as the names of the two reports, rely on it.
  return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace report_reader
