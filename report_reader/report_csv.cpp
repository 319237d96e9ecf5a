#include "report_reader/report_csv.h"

#include "report_reader/report_labels.h"
#include "report_reader/text_bytes.h"

namespace report_reader {

namespace {

// What a row is made of: the candidate's line and fields, with its report and adapter.
struct RowSource {
  const std::string& file;
  const std::string& computer;
  const AdapterRecord* adapter;  // null when the report has no line for the ordinal
  size_t line;
  const report_grammar::CapsLineFields& fields;
};

// A column: its name and its field. Numbers and flags never need quoting.
struct Column {
  const char* name;
  std::string (*value)(const RowSource& row);
};

std::string Number(uint64_t value) { return std::to_string(value); }
std::string Flag(bool value) { return value ? "1" : "0"; }

std::string Join(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : separator) + part;
  return out;
}

std::string FormatNames(D3DFORMAT format) { return Join(FormatNamesOf(format), "/"); }

const Column kColumns[] = {
    {"file", [](const RowSource& r) { return r.file; }},
    {"computer", [](const RowSource& r) { return r.computer; }},
    {"line", [](const RowSource& r) { return Number(r.line); }},
    {"adapter", [](const RowSource& r) { return Number(r.fields.ordinal); }},
    {"adapterDescription", [](const RowSource& r) { return r.adapter ? r.adapter->description : ""; }},
    {"adapterDriver", [](const RowSource& r) { return r.adapter ? r.adapter->driver : ""; }},
    {"adapterDeviceName", [](const RowSource& r) { return r.adapter ? r.adapter->deviceName : ""; }},
    {"deviceType", [](const RowSource& r) { return DeviceTypeLabel(r.fields.deviceType); }},
    {"deviceTypeValue", [](const RowSource& r) { return Number(r.fields.deviceType); }},
    {"vertexShaderMajor", [](const RowSource& r) { return Number(r.fields.vertexShaderMajor); }},
    {"vertexShaderMinor", [](const RowSource& r) { return Number(r.fields.vertexShaderMinor); }},
    {"pixelShaderMajor", [](const RowSource& r) { return Number(r.fields.pixelShaderMajor); }},
    {"pixelShaderMinor", [](const RowSource& r) { return Number(r.fields.pixelShaderMinor); }},
    {"vertexProcessing", [](const RowSource& r) { return std::string(VertexProcessingKind(r.fields.behaviorFlags)); }},
    {"vertexProcessingWords", [](const RowSource& r) { return Join(VertexProcessingWords(r.fields.behaviorFlags), " "); }},
    {"maxStreams", [](const RowSource& r) { return Number(r.fields.maxStreams); }},
    {"maxVertexShaderConst", [](const RowSource& r) { return Number(r.fields.maxVertexShaderConst); }},
    {"displayFormat", [](const RowSource& r) { return FormatNames(r.fields.adapterFormat); }},
    {"backBufferFormat", [](const RowSource& r) { return FormatNames(r.fields.backBufferFormat); }},
    {"pow2", [](const RowSource& r) { return Flag(r.fields.pow2); }},
    {"squareOnly", [](const RowSource& r) { return Flag(r.fields.squareOnly); }},
    {"mipmap", [](const RowSource& r) { return Flag(r.fields.mipmap); }},
    {"maxTextureWidth", [](const RowSource& r) { return Number(r.fields.maxTextureWidth); }},
    {"maxTextureHeight", [](const RowSource& r) { return Number(r.fields.maxTextureHeight); }},
};

const char kRowEnd[] = "\r\n";

}  // namespace

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string field = "\"";
  for (const char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  return field + "\"";
}

std::string CsvHeader() {
  std::string row;
  for (const Column& column : kColumns) row += (row.empty() ? "" : ",") + std::string(column.name);
  return row + kRowEnd;
}

void CsvRows::Adapter(size_t line, const report_grammar::AdapterLineFields& fields) {
  adapters_.try_emplace(fields.ordinal,
                        AdapterRecord{line, fields.ordinal, std::string(fields.description),
                                      std::string(fields.driver), std::string(fields.deviceName)});
}

void CsvRows::Candidate(size_t line, const report_grammar::CapsLineFields& fields) {
  const auto adapter = adapters_.find(fields.ordinal);
  const RowSource source{file_, computer_, adapter == adapters_.end() ? nullptr : &adapter->second,
                         line, fields};
  row_.clear();
  for (const Column& column : kColumns) {
    if (!row_.empty()) row_ += ',';
    // Names come in the writing machine's code page; the CSV is UTF-8 throughout.
    row_ += CsvField(Utf8Replaced(column.value(source)));
  }
  row_ += kRowEnd;
  out_.Write(row_);
  ++rows_;
}

}  // namespace report_reader
