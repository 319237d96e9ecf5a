/*
 * Writes a report's JSON document piece by piece as the scan's calls arrive. The line end and
 * computer name are only stored at first; the first adapter, the end of the adapter block, a
 * candidate or Finish then brings out the header. From there part_ moves forward only, from
 * adapters to candidates to done, and each move closes one array and opens the next. JsonWriter
 * forms the objects, while the brackets and commas of the top-level arrays are added by hand.
 * Finish must be called last, since it closes the document and sends what is still held.
 */
#include "report_reader/report_json_stream.h"


#include "report_reader/report_labels.h"

namespace report_reader {

namespace {


void WriteShader(JsonWriter& json, const char* key, uint8_t major, uint8_t minor) {
  json.Key(key).BeginObject();
  json.Key("major").Number(major);
  json.Key("minor").Number(minor);
  json.EndObject();
}

}  // namespace


// Every value that CandidateFields writes must be in this key, or a candidate would copy the text
// of one that differs. The line number stays out, as it is written separately. The three flags
// share one value as bits 1, 2 and 4, so pow2 with mipmap gives 5.
ReportJsonStream::FieldsKey ReportJsonStream::KeyOf(const report_grammar::CapsLineFields& f) {
  return {f.ordinal, f.vertexShaderMajor, f.vertexShaderMinor, f.pixelShaderMajor, f.pixelShaderMinor,
          f.deviceType, f.behaviorFlags, f.maxStreams, f.maxVertexShaderConst,
          static_cast<uint32_t>(f.adapterFormat), static_cast<uint32_t>(f.backBufferFormat),
          static_cast<uint32_t>(f.pow2) | static_cast<uint32_t>(f.squareOnly) << 1 | static_cast<uint32_t>(f.mipmap) << 2,
          f.maxTextureWidth, f.maxTextureHeight};
}

// Each step mixes in a whole 32-bit value, not a single byte. Two keys with equal hashes do no
// harm, since the map also compares the keys themselves.
size_t ReportJsonStream::FieldsHash::operator()(const FieldsKey& key) const {
  uint64_t hash = 14695981039346656037u;  // FNV-1a over the fields
  for (const uint32_t value : key) hash = (hash ^ value) * 1099511628211u;
  return static_cast<size_t>(hash);
}

std::string ReportJsonStream::ArrayEnd(bool empty) const { return empty || oneLine_ ? "]" : "\n  ]"; }

// The leading comma relies on a member already standing before the array, which the header's
// schema members ensure.
std::string ReportJsonStream::Key(const char* name) const {
  return oneLine_ ? std::string(",\"") + name + "\":[" : std::string(",\n  \"") + name + "\": [";
}

void ReportJsonStream::Header() {
  JsonWriter json(held_.text(), oneLine_);
  json.BeginObject();
  json.Key("schema").String("capscout-report");
  json.Key("schemaVersion").Number(kJsonSchemaVersion);
  if (!file_.empty()) json.Key("file").String(file_);
  // An Unknown line end is named LF, as WriteBack writes it.
  json.Key("lineEnd").String(lineEnd_ == LineEnd::CrLf ? "CRLF" : "LF");
  json.Key("encoding").String(EncodingName(encoding_));
  WriteText(json, "computer", computer_);
  // The object stays open: its arrays follow.
  held_.text() += Key("adapters");
  part_ = Part::Adapters;
}

void ReportJsonStream::Element(std::string& to, bool& first) const {
  // On one line the first element needs nothing before it and later ones a comma; indented, the
  // first needs a line break and later ones a comma and a line break.
  if (!first || !oneLine_) to += oneLine_ ? "," : first ? "\n    " : ",\n    ";
  first = false;
}

// Safe to repeat: it runs for each candidate, but only the first call closes the adapters and
// opens the candidates. With no adapter line read, it writes the header and an empty adapters
// array on the way.
void ReportJsonStream::Candidates() {
  if (part_ == Part::Header) Header();
  if (part_ != Part::Adapters) return;
  held_.text() += ArrayEnd(firstAdapter_) + Key("candidates");
  part_ = Part::Candidates;
}

void ReportJsonStream::AdapterElement(std::string& to, size_t line,
                                      const report_grammar::AdapterLineFields& fields) const {
  JsonWriter json(to, oneLine_, 2);
  json.BeginObject();
  json.Key("line").Number(line);
  json.Key("ordinal").Number(fields.ordinal);
  WriteText(json, "description", fields.description);
  WriteText(json, "driver", fields.driver);
  WriteText(json, "deviceName", fields.deviceName);
  json.EndObject();
}

void ReportJsonStream::Adapter(size_t line, const report_grammar::AdapterLineFields& fields) {
  if (part_ == Part::Header) Header();
  // Once the candidates array is open, an adapter can no longer join its own array, so it waits in
  // lateAdapters_ with a first flag of its own until Finish.
  std::string& to = part_ == Part::Adapters ? held_.text() : lateAdapters_;
  Element(to, part_ == Part::Adapters ? firstAdapter_ : firstLateAdapter_);
  AdapterElement(to, line, fields);
}

void ReportJsonStream::AdapterBlockEnd(size_t) { Candidates(); }

void ReportJsonStream::CandidateFields(JsonWriter& json, const report_grammar::CapsLineFields& f) {
  json.Key("ordinal").Number(f.ordinal);
  json.Key("deviceType").String(DeviceTypeLabel(f.deviceType));
  json.Key("deviceTypeValue").Number(f.deviceType);
  WriteShader(json, "vertexShader", f.vertexShaderMajor, f.vertexShaderMinor);
  WriteShader(json, "pixelShader", f.pixelShaderMajor, f.pixelShaderMinor);
  const char* kind = VertexProcessingKind(f.behaviorFlags);
  json.Key("vertexProcessing");
  if (*kind) {
    json.String(kind);
  } else {
    json.Null();
  }
  json.Key("vertexProcessingWords").BeginArray();
  for (const std::string& word : VertexProcessingWords(f.behaviorFlags)) json.String(word);
  json.EndArray();
  json.Key("maxStreams").Number(f.maxStreams);
  json.Key("maxVertexShaderConst").Number(f.maxVertexShaderConst);
  WriteFormat(json.Key("displayFormat"), f.adapterFormat);
  WriteFormat(json.Key("backBufferFormat"), f.backBufferFormat);
  json.Key("texture").BeginObject();
  json.Key("pow2").Bool(f.pow2);
  json.Key("squareOnly").Bool(f.squareOnly);
  json.Key("mipmap").Bool(f.mipmap);
  json.Key("maxWidth").Number(f.maxTextureWidth);
  json.Key("maxHeight").Number(f.maxTextureHeight);
  json.EndObject();
  // Closes the object that Candidate opened before the line number, so that the kept text includes
  // the brace.
  json.EndObject();
}

void ReportJsonStream::Candidate(size_t line, const report_grammar::CapsLineFields& fields) {
  Candidates();
  Element(held_.text(), firstCandidate_);
  JsonWriter json(held_.text(), oneLine_, 2);
  json.BeginObject();
  json.Key("line").Number(line);
  const FieldsKey key = KeyOf(fields);
  const auto kept = lines_.find(key);
  if (kept != lines_.end()) {
    held_.text() += kept->second;
  } else {
    // Marks the place just after the line number, so the text from here to the closing brace fits
    // behind any other number. It is an offset into the held text and must be used before
    // SendSome.
    const size_t start = held_.text().size();
    CandidateFields(json, fields);
    // Once 4096 distinct lines are kept, new ones are written in full but not stored; those
    // already kept are still found.
    if (lines_.size() < kKeptLines) lines_.emplace(key, held_.text().substr(start));
  }
  held_.SendSome();
}

void ReportJsonStream::Finish() {
  // A second call must not close the document again.
  if (part_ == Part::Done) return;
  Candidates();
  held_.text() += ArrayEnd(firstCandidate_);
  if (!lateAdapters_.empty()) held_.text() += Key("adaptersAmongCandidates") + lateAdapters_ + ArrayEnd(false);
  held_.text() += oneLine_ ? "}\n" : "\n}\n";
  part_ = Part::Done;
  held_.Send();
}

}  // namespace report_reader
