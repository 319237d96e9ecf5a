#include "report_reader/report_json_stream.h"

namespace report_reader {

namespace {

constexpr auto kReplace = nlohmann::json::error_handler_t::replace;

AdapterRecord RecordOf(size_t line, const report_grammar::AdapterLineFields& fields) {
  return {line, fields.ordinal, std::string(fields.description), std::string(fields.driver),
          std::string(fields.deviceName)};
}

}  // namespace

std::string ReportJsonStream::ElementText(const Json& element) const {
  if (oneLine_) return element.dump(-1, ' ', false, kReplace);
  const std::string dumped = element.dump(2, ' ', false, kReplace);
  std::string out = "    ";
  out.reserve(dumped.size() + dumped.size() / 8);
  for (const char c : dumped) {
    out += c;
    if (c == '\n') out += "    ";
  }
  return out;
}

std::string ReportJsonStream::ArrayEnd(bool empty) const { return empty || oneLine_ ? "]" : "\n  ]"; }

std::string ReportJsonStream::Key(const char* name) const {
  return oneLine_ ? std::string(",\"") + name + "\":[" : std::string(",\n  \"") + name + "\": [";
}

void ReportJsonStream::Header() {
  Json header;
  header["schema"] = "capscout-report";
  header["schemaVersion"] = kJsonSchemaVersion;
  if (!file_.empty()) header["file"] = file_;
  header["lineEnd"] = lineEnd_ == LineEnd::CrLf ? "CRLF" : "LF";
  header["encoding"] = EncodingName(encoding_);
  PutText(header, "computer", computer_);
  std::string text = oneLine_ ? header.dump(-1, ' ', false, kReplace) : header.dump(2, ' ', false, kReplace);
  text.resize(text.size() - (oneLine_ ? 1 : 2));  // the closing "}" or "\n}"
  out_.Write(text + Key("adapters"));
  part_ = Part::Adapters;
}

void ReportJsonStream::Element(const std::string& json, bool& first) {
  if (!first || !oneLine_) out_.Write(oneLine_ ? "," : first ? "\n" : ",\n");
  out_.Write(json);
  first = false;
}

void ReportJsonStream::Candidates() {
  if (part_ == Part::Header) Header();
  if (part_ != Part::Adapters) return;
  out_.Write(ArrayEnd(firstAdapter_) + Key("candidates"));
  part_ = Part::Candidates;
}

void ReportJsonStream::Adapter(size_t line, const report_grammar::AdapterLineFields& fields) {
  if (part_ == Part::Header) Header();
  const std::string json = ElementText(AdapterJson(RecordOf(line, fields)));
  if (part_ == Part::Adapters) {
    Element(json, firstAdapter_);
    return;
  }
  if (!firstLateAdapter_ || !oneLine_) lateAdapters_ += oneLine_ ? "," : firstLateAdapter_ ? "\n" : ",\n";
  lateAdapters_ += json;
  firstLateAdapter_ = false;
}

void ReportJsonStream::AdapterBlockEnd(size_t) { Candidates(); }

void ReportJsonStream::Candidate(size_t line, const report_grammar::CapsLineFields& fields) {
  Candidates();
  Element(ElementText(CandidateJson({line, fields})), firstCandidate_);
}

void ReportJsonStream::Finish() {
  if (part_ == Part::Done) return;
  Candidates();
  out_.Write(ArrayEnd(firstCandidate_));
  if (!lateAdapters_.empty()) out_.Write(Key("adaptersAmongCandidates") + lateAdapters_ + ArrayEnd(false));
  out_.Write(oneLine_ ? "}\n" : "\n}\n");
  part_ = Part::Done;
}

}  // namespace report_reader
