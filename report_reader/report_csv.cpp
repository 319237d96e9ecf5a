/*
 * Turns a report into CSV rows while it is being read, one for each candidate. The computer name
 * and adapter lines are stored as ready-made cells, and a candidate's row joins them to its own
 * fields, so they count only for candidates read after them. Nearly every piece of a row carries
 * its own trailing comma, and the last one is overwritten by the row's end. CsvRow and CsvHeader
 * build separate rows from plain text with the same quoting.
 */
#include "report_reader/report_csv.h"

#include <charconv>

#include "report_reader/report_labels.h"
#include "report_reader/text_bytes.h"

namespace report_reader {

namespace {

// The columns, in order. A row is written by CsvRows::Candidate in this order; the names are the
// header row.
const char* const kColumns[] = {
    "file", "computer", "line", "adapter", "adapterDescription", "adapterDriver",
    "adapterDeviceName", "deviceType", "deviceTypeValue", "vertexShaderMajor",
    "vertexShaderMinor", "pixelShaderMajor", "pixelShaderMinor", "vertexProcessing",
    "vertexProcessingWords", "maxStreams", "maxVertexShaderConst", "displayFormat",
    "backBufferFormat", "pow2", "squareOnly", "mipmap", "maxTextureWidth", "maxTextureHeight",
};

const char kRowEnd[] = "\r\n";

// Names come in the writing machine's code page; the CSV is UTF-8 throughout.
std::string Cell(std::string_view text) { return CsvField(Utf8Replaced(text)); }

std::string Join(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : separator) + part;
  return out;
}

// Each makes the cells of one kind of words, the comma after them included.
std::string DeviceTypeCell(uint32_t type) { return Cell(DeviceTypeLabel(type)) + ","; }
// Fills two columns from one value: the kind, then the words separated by spaces.
std::string VertexProcessingCells(uint32_t flags) {
  return Cell(VertexProcessingKind(flags)) + "," + Cell(Join(VertexProcessingWords(flags), " ")) + ",";
}
std::string FormatCell(uint32_t format) {
  return Cell(Join(FormatNamesOf(static_cast<D3DFORMAT>(format)), "/")) + ",";
}

// Keys of the word cells: the kind in the high half, the value in the low.
enum WordKind : uint64_t { kDeviceType = 1, kVertexProcessing = 2, kFormat = 3 };
// The enum is 64 bits wide, so the shift loses nothing: format 21 gives 0x300000015. The kind
// keeps equal numbers apart, as device type 1 and format 1 show different words.
uint64_t WordKey(WordKind kind, uint32_t value) { return kind << 32 | value; }

void AppendNumber(std::string& out, uint64_t value) {
  // The largest 64-bit value has 20 digits, so to_chars cannot run out of room and its error code
  // needs no check.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
  out.append(digits, static_cast<size_t>(end - digits));
  out += ',';
}

void AppendFlag(std::string& out, bool value) { out += value ? "1," : "0,"; }

}  // namespace

std::string CsvField(std::string_view text) {
  // Most fields need no quotes and are returned as they are. Otherwise a"b becomes "a""b", quotes
  // included.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string field = "\"";
  for (const char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  return field + "\"";
}

std::string CsvRow(const std::vector<std::string>& fields) {
  std::string row;
  // Here the comma goes before every field but the first. No fields give a bare CRLF.
  for (size_t i = 0; i < fields.size(); ++i) row += (i == 0 ? "" : ",") + Cell(fields[i]);
  return row + kRowEnd;
}

std::string CsvHeader() { return CsvRow(std::vector<std::string>(std::begin(kColumns), std::end(kColumns))); }

CsvRows::CsvRows(std::string file, Output& out)
    : fileCell_(Cell(file) + ","), reportCells_(fileCell_ + ","), held_(out) {}


void CsvRows::ComputerName(std::string_view name) {
  reportCells_ = fileCell_ + Cell(name) + ",";
}

void CsvRows::Adapter(size_t, const report_grammar::AdapterLineFields& fields) {
  // try_emplace leaves an ordinal's first line in place when another follows.
  adapters_.try_emplace(fields.ordinal, Cell(fields.description) + "," + Cell(fields.driver) + "," +
                                            Cell(fields.deviceName) + ",");
}

// Makes the cells at the first use of a key and returns the stored text after that. `cells` must
// be the function for the key's kind, or a wrong text would be kept for later rows. The reference
// stays valid when more words are added, as unordered_map does not move its elements.
const std::string& CsvRows::Words(uint64_t key, std::string (*cells)(uint32_t value), uint32_t value) {
  auto found = words_.find(key);
  if (found == words_.end()) found = words_.emplace(key, cells(value)).first;
  return found->second;
}

void CsvRows::Candidate(size_t line, const report_grammar::CapsLineFields& f) {
  // Three empty cells, so that the columns after them stay in place when no adapter line was read
  // for the ordinal.
  static const std::string kNoAdapter = ",,,";
  const auto adapter = adapters_.find(f.ordinal);
  std::string& row = held_.text();
  // From here the order must be that of kColumns, 24 cells in all; a column added there needs its
  // cell at the same place here.
  row += reportCells_;
  AppendNumber(row, line);
  AppendNumber(row, f.ordinal);
  row += adapter == adapters_.end() ? kNoAdapter : adapter->second;
  row += Words(WordKey(kDeviceType, f.deviceType), DeviceTypeCell, f.deviceType);
  // The device type appears again as a number, after its label, followed by the shader versions.
  for (const uint64_t number : {uint64_t{f.deviceType}, uint64_t{f.vertexShaderMajor}, uint64_t{f.vertexShaderMinor},
                                uint64_t{f.pixelShaderMajor}, uint64_t{f.pixelShaderMinor}}) {
    AppendNumber(row, number);
  }
  row += Words(WordKey(kVertexProcessing, f.behaviorFlags), VertexProcessingCells, f.behaviorFlags);
  AppendNumber(row, f.maxStreams);
  AppendNumber(row, f.maxVertexShaderConst);
  row += Words(WordKey(kFormat, f.adapterFormat), FormatCell, f.adapterFormat);
  row += Words(WordKey(kFormat, f.backBufferFormat), FormatCell, f.backBufferFormat);
  AppendFlag(row, f.pow2);
  AppendFlag(row, f.squareOnly);
  AppendFlag(row, f.mipmap);
  AppendNumber(row, f.maxTextureWidth);
  AppendNumber(row, f.maxTextureHeight);
  // Turns "4096," into "4096\r", which works because AppendNumber ended with a comma.
  row.back() = '\r';  // the last cell's comma
  row += '\n';
  ++rows_;
  // Called once the row is complete, so the buffer then ends at a row's end.
  held_.SendSome();
}

}  // namespace report_reader
