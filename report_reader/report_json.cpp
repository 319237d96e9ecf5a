#include "report_reader/report_json.h"

#include "report_reader/text_bytes.h"

namespace report_reader {

void PutText(Json& object, const std::string& key, std::string_view text) {
  object[key] = std::string(text);
  if (!IsUtf8(text)) object[key + "Hex"] = Hex(text);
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

// Adds the kind and the printed words of a candidate's vertex processing to `object`.
void PutVertexProcessing(Json& object, uint32_t behaviorFlags) {
  const char* kind = VertexProcessingKind(behaviorFlags);
  object["vertexProcessing"] = *kind ? Json(kind) : Json(nullptr);
  object["vertexProcessingWords"] = VertexProcessingWords(behaviorFlags);
}

namespace {

Json ShaderJson(uint8_t major, uint8_t minor) { return Json{{"major", major}, {"minor", minor}}; }

Json CandidateJson(const CandidateRecord& candidate) {
  const report_grammar::CapsLineFields& f = candidate.fields;
  Json json;
  json["line"] = candidate.line;
  json["ordinal"] = f.ordinal;
  json["deviceType"] = DeviceTypeLabel(f.deviceType);
  json["deviceTypeValue"] = f.deviceType;
  json["vertexShader"] = ShaderJson(f.vertexShaderMajor, f.vertexShaderMinor);
  json["pixelShader"] = ShaderJson(f.pixelShaderMajor, f.pixelShaderMinor);
  PutVertexProcessing(json, f.behaviorFlags);
  json["maxStreams"] = f.maxStreams;
  json["maxVertexShaderConst"] = f.maxVertexShaderConst;
  json["displayFormat"] = FormatJson(f.adapterFormat);
  json["backBufferFormat"] = FormatJson(f.backBufferFormat);
  json["texture"] = Json{{"pow2", f.pow2},
                         {"squareOnly", f.squareOnly},
                         {"mipmap", f.mipmap},
                         {"maxWidth", f.maxTextureWidth},
                         {"maxHeight", f.maxTextureHeight}};
  return json;
}

}  // namespace

Json ReportJson(const ReportDocument& document) {
  Json json;
  json["schema"] = "capscout-report";
  json["schemaVersion"] = kJsonSchemaVersion;
  json["lineEnd"] = document.lineEnd == LineEnd::CrLf ? "CRLF" : "LF";
  PutText(json, "computer", document.computerName);
  json["adapters"] = Json::array();
  for (const AdapterRecord& adapter : document.adapters) json["adapters"].push_back(AdapterJson(adapter));
  json["candidates"] = Json::array();
  for (const CandidateRecord& candidate : document.candidates) {
    json["candidates"].push_back(CandidateJson(candidate));
  }
  return json;
}

std::string JsonText(const Json& json) {
  return json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace report_reader
