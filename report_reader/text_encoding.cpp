/*
 * Turns the bytes of a report after its byte-order mark into the text the reader works on.
 * EncodingOfMark picks the encoding and says how many bytes to skip, and a TextDecoder made for
 * that encoding then takes the rest through Feed, with one Finish at the end. In UTF-16 a
 * half-read unit or a waiting high surrogate is kept between calls, so the pieces may be cut at
 * any byte.
 */
#include "report_reader/text_encoding.h"

namespace report_reader {

namespace {

struct Mark {
  std::string_view bytes;
  TextEncoding encoding;
  const char* name;
};

const Mark kMarks[] = {
    {"", TextEncoding::Bytes, "bytes"},
    {"\xEF\xBB\xBF", TextEncoding::Utf8WithMark, "UTF-8 with mark"},
    {"\xFF\xFE", TextEncoding::Utf16Le, "UTF-16LE"},
    {"\xFE\xFF", TextEncoding::Utf16Be, "UTF-16BE"},
};

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

const char* EncodingName(TextEncoding encoding) {
  for (const Mark& mark : kMarks) {
    if (mark.encoding == encoding) return mark.name;
  }
  return "bytes";
}

TextEncoding EncodingOfMark(std::string_view head, size_t& markLength) {
  for (const Mark& mark : kMarks) {
    // An entry without bytes would equal the start of any head and would keep the loop below from
    // ever advancing, so it is passed over.
    if (!mark.bytes.empty() && head.substr(0, mark.bytes.size()) == mark.bytes) {
      // A mark repeated is the same mark: a file marked again by a converter (iconv -t UTF-16
      // of a file with a UTF-8 mark) or by a second editor. It is no part of the report.
      markLength = 0;
      while (head.substr(markLength, mark.bytes.size()) == mark.bytes) markLength += mark.bytes.size();
      return mark.encoding;
    }
  }
  markLength = 0;
  return TextEncoding::Bytes;
}

// The caller passes a code point that is no surrogate, as Unit does. U+FFFD takes the three-byte
// branch and becomes EF BF BD.
void AppendUtf8(char32_t c, std::string& text) {
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (c >> 18));
    text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void TextDecoder::Feed(std::string_view bytes, std::string& text) {
  if (PassesBytesThrough()) {
    text.append(bytes);
    return;
  }
  const bool littleEndian = encoding_ == TextEncoding::Utf16Le;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    // The first byte of a pair waits in byte_, possibly until the next call.
    if (!haveByte_) {
      byte_ = byte;
      haveByte_ = true;
      continue;
    }
    haveByte_ = false;
    const unsigned first = byte_, second = byte;
    Unit(static_cast<char16_t>(littleEndian ? first | (second << 8) : (first << 8) | second), text);
  }
}

void TextDecoder::Unit(char16_t unit, std::string& text) {
  if (highSurrogate_ != 0) {
    const char16_t high = highSurrogate_;
    highSurrogate_ = 0;
    if (IsLowSurrogate(unit)) {
      // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      AppendUtf8(0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (unit - 0xDC00), text);
      return;
    }
    // Only the lone high surrogate is replaced; the unit after it is still handled below, so D83D
    // 0041 gives U+FFFD and then "A".
    AppendUtf8(kReplacement, text);
  }
  if (IsHighSurrogate(unit)) {
    highSurrogate_ = unit;
  } else {
    AppendUtf8(IsLowSurrogate(unit) ? kReplacement : unit, text);
  }
}

void TextDecoder::Finish(std::string& text) {
  // Both can be pending, and the surrogate came first, so a file may end in two replacements.
  if (highSurrogate_ != 0) AppendUtf8(kReplacement, text);
  if (haveByte_) AppendUtf8(kReplacement, text);
  highSurrogate_ = 0;
  haveByte_ = false;
}

}  // namespace report_reader
