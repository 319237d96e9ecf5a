#include "report_reader/report_recognition.h"

#include <algorithm>
#include <cctype>

#include "report_language/report_grammar.h"

namespace report_reader {

namespace {

struct Signature {
  std::string_view bytes;
  const char* looksLike;
};

const char kGiveTheReport[] = "give the reader the DeviceDump.txt that Capscout wrote";

// Files people send instead of a report. UTF-32's marks come before UTF-16's, which they start
// with.
const Signature kSignatures[] = {
    {std::string_view("\xFF\xFE\0\0", 4), "UTF-32 text (little endian); save it as UTF-8 or UTF-16"},
    {std::string_view("\0\0\xFE\xFF", 4), "UTF-32 text (big endian); save it as UTF-8 or UTF-16"},
    {"PK\x03\x04", "a ZIP archive; unpack it and read the report inside"},
    {"\x1F\x8B", "a gzip-compressed file; unpack it (gunzip) and read the report inside"},
    {"%PDF-", "a PDF document"},
    {"\x89PNG\r\n\x1A\n", "a PNG image"},
    {"\xFF\xD8\xFF", "a JPEG image"},
    {"{\\rtf", "a rich-text (RTF) document; save it again as plain text"},
    {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", "an Office document"},
    {std::string_view("MZ\x90\0", 4), "a Windows program"},
};

// UTF-16 of mostly ASCII text has a NUL in every other byte: the high byte of each unit.
// Looked at over the first bytes only, as names further on may be in any script.
const char* Utf16WithoutMark(std::string_view head) {
  const size_t units = std::min<size_t>(head.size(), 512) / 2;
  if (units < 2) return nullptr;
  size_t nulFirst = 0, nulSecond = 0;
  for (size_t i = 0; i < units; ++i) {
    nulFirst += head[2 * i] == '\0';
    nulSecond += head[2 * i + 1] == '\0';
  }
  auto most = [units](size_t count) { return count * 2 > units; };
  auto few = [units](size_t count) { return count * 8 < units; };
  if (most(nulSecond) && few(nulFirst)) {
    return "UTF-16 text (little endian) without a byte-order mark; save it again as UTF-8, "
           "or as UTF-16 with its mark";
  }
  if (most(nulFirst) && few(nulSecond)) {
    return "UTF-16 text (big endian) without a byte-order mark; save it again as UTF-8, "
           "or as UTF-16 with its mark";
  }
  return nullptr;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::string_view WithoutBlanks(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
    line.remove_suffix(1);
  }
  return line;
}

// The longest first line taken for a computer name: the system's names are far shorter.
constexpr size_t kLongestName = 1024;
// How many lines decide whether the text has a report's shape.
constexpr size_t kShapeLines = 16;

// A report's text, in its first lines, is a name, then empty lines until its adapter or
// candidate lines; a report that stops after its header has only empty lines after the name.
// The first line's length, without its line end and trailing blanks.
size_t FirstLineLength(std::string_view text) { return WithoutBlanks(text.substr(0, text.find('\n'))).size(); }

bool HasReportShape(std::string_view text) {
  const size_t firstEnd = text.find('\n');
  if (FirstLineLength(text) > kLongestName) return false;
  if (firstEnd == std::string_view::npos) return true;
  std::string_view rest = text.substr(firstEnd + 1);
  bool onlyEmpty = true;
  for (size_t n = 1; n < kShapeLines && !rest.empty(); ++n) {
    const size_t end = rest.find('\n');
    const std::string_view line = WithoutBlanks(rest.substr(0, end));
    if (StartsWith(line, report_grammar::kAdapterLinePrefix)) return true;
    if (line.size() > 1 && line[0] == '#' && std::isdigit(static_cast<unsigned char>(line[1]))) return true;
    onlyEmpty = onlyEmpty && line.empty();
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return onlyEmpty;
}

// A report whose every line ends in CR alone, as an old Mac editor or a converter that
// dropped the LF leaves it: no LF anywhere, and the shape of a report once CR ends a line.
bool IsReportWithCrLineEnds(std::string_view text) {
  if (text.find('\n') != std::string_view::npos || text.find('\r') == std::string_view::npos) return false;
  std::string lines(text);
  std::replace(lines.begin(), lines.end(), '\r', '\n');
  return HasReportShape(lines);
}

// A report but for its first line, which is longer than any computer name: told as such, not
// as text of another shape.
bool IsReportWithLongName(std::string_view text) {
  const size_t firstEnd = text.find('\n');
  if (firstEnd == std::string_view::npos || FirstLineLength(text) <= kLongestName) return false;
  return HasReportShape(std::string("-") + std::string(text.substr(firstEnd)));
}

// What text without a report's shape looks like.
std::string LooksLike(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return "binary data, not text";
  if (IsReportWithLongName(text)) {
    return "a report whose first line, its computer name, is " + std::to_string(FirstLineLength(text)) +
           " bytes long; a computer name is at most " + std::to_string(kLongestName) + " bytes";
  }
  const size_t visible = text.find_first_not_of(" \t\r\n");
  if (visible != std::string_view::npos && (text[visible] == '{' || text[visible] == '[')) {
    return "a JSON document";
  }
  if (visible != std::string_view::npos && text[visible] == '<') return "an HTML or XML document";
  return "text, but none of its first lines is an adapter line ('Adapter#0  ...') or a "
         "candidate line ('#0  Vertex: ...')";
}

}  // namespace

Recognition Recognise(std::string_view head) {
  Recognition recognition;
  for (const Signature& signature : kSignatures) {
    if (StartsWith(head, signature.bytes)) {
      recognition.notAReport = signature.looksLike;
      break;
    }
  }
  if (recognition.notAReport.empty()) {
    recognition.encoding = EncodingOfMark(head, recognition.markLength);
    if (recognition.encoding == TextEncoding::Bytes) {
      if (const char* utf16 = Utf16WithoutMark(head)) recognition.notAReport = utf16;
    }
  }
  if (recognition.notAReport.empty()) {
    std::string text;
    TextDecoder decoder(recognition.encoding);
    decoder.Feed(head.substr(recognition.markLength), text);
    if (IsReportWithCrLineEnds(text)) {
      recognition.notAReport = "text whose lines end in CR alone (a report saved again with old Mac line "
                               "ends); save it again with CRLF or "
                               "LF line ends";
    } else if (!HasReportShape(text)) {
      recognition.notAReport = LooksLike(text);
    }
  }
  if (recognition.notAReport.empty()) return recognition;
  if (recognition.notAReport.find(';') == std::string::npos) {
    recognition.notAReport += std::string("; ") + kGiveTheReport;
  }
  return recognition;
}

}  // namespace report_reader
