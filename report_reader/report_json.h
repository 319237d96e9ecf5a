#pragma once

// Reports and comparisons as JSON documents (schema in docs/schemas.md); a comparison is computed in
// report_compare and only written here.

#include <nlohmann/json.hpp>

#include <string>

#include "report_reader/json_writer.h"
#include "report_reader/report_compare.h"
#include "report_reader/report_document.h"
#include "report_reader/report_labels.h"

namespace report_reader {

using Json = nlohmann::ordered_json;

constexpr int kJsonSchemaVersion = 1;

// Report text is the writing machine's code page: valid UTF-8 goes in as it is; otherwise the
// text shows U+FFFD by the rule of text_bytes.h and `<key>Hex` holds the exact bytes.
void PutText(Json& object, const std::string& key, std::string_view text);
// The same member or two through a JsonWriter.
void WriteText(JsonWriter& json, std::string_view key, std::string_view text);

Json AdapterJson(const AdapterRecord& adapter);
Json FormatJson(D3DFORMAT format);
// The same object through a JsonWriter.
void WriteFormat(JsonWriter& json, D3DFORMAT format);
void PutVertexProcessing(Json& object, uint32_t behaviorFlags);
Json ComparisonJson(const Comparison& comparison);

// Serialised with two-space indentation and a final newline.
std::string JsonText(const Json& json);

}  // namespace report_reader
