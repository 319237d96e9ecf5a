/*
 * Parses candidate and adapter lines back into their fields. ReadCapsLine walks kCapsPieces in the
 * composer's order: Skip consumes a literal, then ReadField picks the reader for the field behind
 * it. These share one view, `rest`, which shrinks from the front as text is accepted, so each step
 * relies on the previous one having consumed exactly its own part. ReadAdapterLine works from the
 * left up to the description and from the right for the remaining fields.
 */
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "report_language/report_grammar.h"
#include "report_language/report_grammar_pieces.h"

namespace report_grammar {

namespace {

// One text field of every row of a table, with its length measured once.
template <typename Row>
std::vector<std::string_view> Views(const Row* table, size_t count, const char* Row::*field) {
  std::vector<std::string_view> all;
  for (size_t k = 0; k < count; ++k) all.emplace_back(table[k].*field);
  return all;
}

// The views are built on the first call and kept. They point at the table's literals, which live
// as long as the program; `i` must be below kFormatWordsCount, as it is not checked.
std::string_view FormatWordsView(size_t i) {
  static const auto views = Views(kFormatWords, kFormatWordsCount, &FormatWords::words);
  return views[i];
}

std::string_view LiteralView(size_t piece) {
  static const auto views = Views(kCapsPieces, kCapsPiecesCount, &CapsPiece::literal);
  return views[piece];
}

// Consumes the literal only on a full match and otherwise leaves `rest` alone, so callers can try
// one alternative after another. substr clips at the end, so a literal longer than the rest simply
// fails; an empty one matches.
bool Skip(std::string_view& rest, std::string_view literal) {
  if (rest.substr(0, literal.size()) != literal) return false;
  rest.remove_prefix(literal.size());
  return true;
}

// A number as the composer writes it: digits without a sign or leading zeros, at most
// `limit`.
bool ReadNumber(std::string_view& rest, uint32_t limit, uint32_t& value, int base = 10) {
  const char* begin = rest.data();
  const char* end = begin + rest.size();
  // from_chars accepts no leading space or plus sign, and no minus for an unsigned type. A value
  // beyond 32 bits comes back as an error.
  const auto result = std::from_chars(begin, end, value, base);
  if (result.ec != std::errc() || result.ptr == begin) return false;
  // Refuses "007" but accepts a lone "0".
  if (*begin == '0' && result.ptr - begin > 1) return false;
  // from_chars takes hexadecimal letters in either case, but the composer writes lower case, so
  // upper case would not write back as the same bytes.
  if (base == 16) {
    for (const char* p = begin; p < result.ptr; ++p) {
      if (*p >= 'A' && *p <= 'F') return false;
    }
  }
  // On this failure `value` has already been overwritten, while `rest` is still unchanged.
  if (value > limit) return false;
  rest.remove_prefix(static_cast<size_t>(result.ptr - begin));
  return true;
}

// Checks the limit on the full 32-bit value before narrowing, so 256 for a byte is refused instead
// of wrapping to 0. `limit` must itself fit in T.
template <typename T>
bool ReadSmall(std::string_view& rest, uint32_t limit, T& out) {
  uint32_t value = 0;
  if (!ReadNumber(rest, limit, value)) return false;
  out = static_cast<T>(value);
  return true;
}

// Accepts exactly "0" or "1": the limit refuses "2", and the leading-zero rule refuses "01".
bool ReadFlag(std::string_view& rest, bool& out) {
  uint8_t value = 0;
  if (!ReadSmall(rest, 1, value)) return false;
  out = value != 0;
  return true;
}

bool ReadDeviceType(std::string_view& rest, uint32_t& type) {
  for (const DeviceTypeWord& entry : kDeviceTypeWords) {
    if (Skip(rest, entry.word)) {
      type = static_cast<uint32_t>(entry.type);
      return true;
    }
  }
  // Works on a copy, so a failed attempt leaves `rest` where it was.
  std::string_view probe = rest;
  if (!Skip(probe, " 0x") || !ReadNumber(probe, 0xFFFFFFFFu, type, 16) || !Skip(probe, " ")) {
    return false;
  }
  // A type that has a word is never written in hexadecimal.
  if (FindDeviceTypeWord(static_cast<D3DDEVTYPE>(type)) != nullptr) return false;
  rest = probe;
  return true;
}

// Cannot fail, as a line without these words has no flags. A repeated or misplaced word stays in
// `rest`, and the next literal, " .MaxStreams:", then fails to match.
void ReadVertexProcessing(std::string_view& rest, uint32_t& flags) {
  flags = 0;
  for (const FlagWord& entry : kVertexProcessingWords) {
    if (Skip(rest, entry.word)) flags |= entry.flag;
  }
}

// Format words run up to the next two-space separator; none at all stands for a format
// without words.
bool ReadFormat(std::string_view& rest, D3DFORMAT& format) {
  // The separator is found but not consumed, because it opens the next piece's literal. In
  // "8:8:8:8 _RGB  8:8:8:8 ARGB  2^n:1" it is found at 12, leaving the first format's words in
  // front.
  const size_t end = rest.find("  ");
  if (end == std::string_view::npos) return false;
  const std::string_view words = rest.substr(0, end);
  format = D3DFMT_UNKNOWN;
  if (!words.empty()) {
    const FormatWords* found = nullptr;
    for (size_t i = 0; i < kFormatWordsCount && found == nullptr; ++i) {
      // Stops at the first row with these words, the same choice CanonicalFormat makes.
      if (words == FormatWordsView(i)) found = &kFormatWords[i];
    }
    if (found == nullptr) return false;
    format = found->format;
  }
  rest.remove_prefix(end);
  return true;
}

bool ReadField(std::string_view& rest, CapsField field, CapsLineFields& f) {
  constexpr uint32_t kAny = 0xFFFFFFFFu;
  switch (field) {
    case CapsField::Ordinal: return ReadNumber(rest, kAny, f.ordinal);
    case CapsField::VertexShaderMajor: return ReadSmall(rest, 255, f.vertexShaderMajor);
    case CapsField::VertexShaderMinor: return ReadSmall(rest, 255, f.vertexShaderMinor);
    case CapsField::PixelShaderMajor: return ReadSmall(rest, 255, f.pixelShaderMajor);
    case CapsField::PixelShaderMinor: return ReadSmall(rest, 255, f.pixelShaderMinor);
    case CapsField::DeviceType: return ReadDeviceType(rest, f.deviceType);
    case CapsField::VertexProcessing: ReadVertexProcessing(rest, f.behaviorFlags); return true;
    case CapsField::MaxStreams: return ReadNumber(rest, kAny, f.maxStreams);
    case CapsField::MaxVertexShaderConst: return ReadNumber(rest, kAny, f.maxVertexShaderConst);
    case CapsField::AdapterFormat: return ReadFormat(rest, f.adapterFormat);
    case CapsField::BackBufferFormat: return ReadFormat(rest, f.backBufferFormat);
    case CapsField::Pow2: return ReadFlag(rest, f.pow2);
    case CapsField::SquareOnly: return ReadFlag(rest, f.squareOnly);
    case CapsField::Mipmap: return ReadFlag(rest, f.mipmap);
    case CapsField::MaxTextureWidth: return ReadNumber(rest, kAny, f.maxTextureWidth);
    case CapsField::MaxTextureHeight: return ReadNumber(rest, kAny, f.maxTextureHeight);
    // Text left over after the height makes the whole line fail.
    case CapsField::End: return rest.empty();
  }
  return false;
}

}  // namespace

bool ReadCapsLine(std::string_view line, CapsLineFields& fields, std::string& expected) {
  // Clears values left from an earlier line. After a failure, the fields read before the mismatch
  // stay set.
  fields = CapsLineFields();
  std::string_view rest = line;
  for (size_t i = 0; i < kCapsPiecesCount; ++i) {
    const CapsPiece& piece = kCapsPieces[i];
    // The line end is not part of the line handed in.
    if (piece.field != CapsField::End && !Skip(rest, LiteralView(i))) {
      // Names both the literal and what follows it, for example '  Vertex: ' before a vertex
      // shader major version (0 to 255).
      expected = std::string("'") + piece.literal + "' before " + piece.expected;
      return false;
    }
    if (!ReadField(rest, piece.field, fields)) {
      expected = piece.expected;
      return false;
    }
  }
  return true;
}

// The text fields become views into `line`, so its characters must outlive them. A failure can
// leave `fields` partly filled.
bool ReadAdapterLine(std::string_view line, AdapterLineFields& fields, std::string& expected) {
  std::string_view rest = line;
  if (!Skip(rest, kAdapterLinePrefix) || !ReadNumber(rest, 0xFFFFFFFFu, fields.ordinal)) {
    expected = "an adapter ordinal after 'Adapter#'";
    return false;
  }
  if (!Skip(rest, kAdapterDescriptionOpen)) {
    expected = "two spaces and the quoted description after the ordinal";
    return false;
  }
  if (rest.empty() || rest.back() != kAdapterLineClose[0]) {
    expected = "the device name's closing '\"' at the end of the line";
    return false;
  }
  // The closing quote goes first, so that what follows the last opening is the bare device name.
  rest.remove_suffix(1);
  const size_t nameOpen = rest.rfind(kAdapterDeviceNameOpen);
  if (nameOpen == std::string_view::npos) {
    expected = "two spaces and the quoted device name";
    return false;
  }
  fields.deviceName = rest.substr(nameOpen + std::strlen(kAdapterDeviceNameOpen));
  const std::string_view head = rest.substr(0, nameOpen);
  // Searching backwards splits a'  b'  drv at the second quote, giving the description a'  b and
  // the driver drv.
  const size_t driverOpen = head.rfind(kAdapterDriverOpen);
  if (driverOpen == std::string_view::npos) {
    expected = "the description's closing quote and two spaces before the driver";
    return false;
  }
  fields.description = head.substr(0, driverOpen);
  fields.driver = head.substr(driverOpen + std::strlen(kAdapterDriverOpen));
  return true;
}

}  // namespace report_grammar
