#pragma once

// The encodings a report arrives in. Capscout writes bytes in the writing machine's code page;
// a report opened and saved again by an editor, or redirected by a shell, may come back as
// UTF-8 with a byte-order mark, or as UTF-16 (either byte order) with its mark. The reader
// reads the text such a file holds: the mark dropped, UTF-16 turned into UTF-8.

#include <string>
#include <string_view>

namespace report_reader {

enum class TextEncoding { Bytes, Utf8WithMark, Utf16Le, Utf16Be };

// As the JSON document names it: "bytes", "UTF-8 with mark", "UTF-16LE", "UTF-16BE".
const char* EncodingName(TextEncoding encoding);

// The encoding whose byte-order mark starts `head`, and the length in bytes of that mark and
// of its repetitions right after it; Bytes and 0 when there is none.
TextEncoding EncodingOfMark(std::string_view head, size_t& markLength);

// Turns the bytes after the mark into the text the reader reads, in pieces split anywhere.
// UTF-16 becomes UTF-8; a surrogate without its partner, and an odd byte at the end, become
// U+FFFD. Bytes and UTF-8 pass as they are.
class TextDecoder {
 public:
  explicit TextDecoder(TextEncoding encoding) : encoding_(encoding) {}

  bool PassesBytesThrough() const {
    return encoding_ == TextEncoding::Bytes || encoding_ == TextEncoding::Utf8WithMark;
  }
  // Appends the text of `bytes` to `text`.
  void Feed(std::string_view bytes, std::string& text);
  // Appends what is left at the end of the file.
  void Finish(std::string& text);

 private:
  void Unit(char16_t unit, std::string& text);

  TextEncoding encoding_;
  bool haveByte_ = false;
  unsigned char byte_ = 0;
  char16_t highSurrogate_ = 0;  // 0: none waiting for its partner
};

// Appends the UTF-8 form of a code point.
void AppendUtf8(char32_t codePoint, std::string& text);

}  // namespace report_reader
