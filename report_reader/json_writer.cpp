/*
 * Builds JSON text piece by piece at the end of out_, either on one line or indented by two spaces
 * a level. Each value passes through BeforeValue, which places the comma and line break unless a
 * key has just done so; level_ and members_ record the open brackets and how many members each
 * holds. The caller keeps the order right: Key only inside an open object and followed by one
 * value, and a Close for each Open.
 */
#include "report_reader/json_writer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

#include "report_reader/text_bytes.h"

namespace report_reader {

namespace {

constexpr char kDigits[] = "0123456789abcdef";

// The escape of a byte below 0x80, or null when it stands as it is.
const char* ShortEscape(unsigned char byte) {
  switch (byte) {
    case '"': return "\\\"";
    case '\\': return "\\\\";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: return nullptr;
  }
}

bool NeedsEscape(unsigned char byte) { return byte < 0x20 || byte == '"' || byte == '\\'; }

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
  size_t first = 0;
  while (first < text.size() && static_cast<unsigned char>(text[first]) < 0x80 &&
         !NeedsEscape(static_cast<unsigned char>(text[first]))) {
    ++first;
  }
  if (first == text.size()) {  // the common case: plain ASCII
    out += '"';
    out += text;
    out += '"';
    return;
  }
  // What comes before `first` is plain ASCII, so the check can start there without cutting a
  // character in two.
  if (!IsUtf8(text.substr(first))) {
    // The rare text of ill-formed bytes: dump's own handler places the U+FFFD.
    out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return;
  }
  out += '"';
  // `plain` is where the run not yet copied begins. For a"b the quote at 1 copies "a", sets plain
  // to 2 and adds its escape; the append after the loop brings "b".
  size_t plain = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (!NeedsEscape(byte)) continue;
    out.append(text.data() + plain, at - plain);
    plain = at + 1;
    if (const char* escape = ShortEscape(byte)) {
      out += escape;
    } else {
      const char unicode[] = {'\\', 'u', '0', '0', kDigits[byte >> 4], kDigits[byte & 0xF]};
      out.append(unicode, sizeof(unicode));
    }
  }
  out.append(text.data() + plain, text.size() - plain);
  out += '"';
}

void JsonWriter::Indent(int depth) {
  static const std::string kSpaces(2 * (kMaxLevels + 8), ' ');
  out_.append(kSpaces, 0, std::min(kSpaces.size(), static_cast<size_t>(depth) * 2));
}

void JsonWriter::Separator() {
  size_t& members = members_[level_ - 1];
  if (oneLine_) {
    if (members > 0) out_ += ',';
  } else {
    out_ += members > 0 ? ",\n" : "\n";
    Indent(depth_ + level_);
  }
  ++members;
}

void JsonWriter::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
  } else if (level_ > 0) {
    Separator();
  }
}

// The name is written without escaping, so it must hold no quote, backslash or control character.
JsonWriter& JsonWriter::Key(std::string_view name) {
  Separator();
  out_ += '"';
  out_ += name;
  out_ += oneLine_ ? "\":" : "\": ";
  afterKey_ = true;
  return *this;
}

void JsonWriter::Open(char bracket) {
  // Must come before level_ rises, so that the comma and the count go to the enclosing bracket.
  BeforeValue();
  out_ += bracket;
  members_[level_++] = 0;
}

void JsonWriter::Close(char bracket) {
  // Lowering level_ first lines the bracket up with the line that opened it. An empty container
  // gets no line break and stays {} or [].
  const size_t members = members_[--level_];
  if (members > 0 && !oneLine_) {
    out_ += '\n';
    Indent(depth_ + level_);
  }
  out_ += bracket;
}

void JsonWriter::String(std::string_view text) {
  BeforeValue();
  AppendJsonString(out_, text);
}

void JsonWriter::Number(uint64_t value) {
  BeforeValue();
  // The largest uint64_t has 20 digits, so to_chars cannot run out of room.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof(digits), value).ptr;
  out_.append(digits, static_cast<size_t>(end - digits));
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
}

// The text goes in unchecked and must be one complete JSON value; it counts as a single member.
void JsonWriter::Raw(std::string_view json) {
  BeforeValue();
  out_ += json;
}

}  // namespace report_reader
