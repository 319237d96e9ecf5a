#include "report_reader/html_text.h"

#include "report_reader/text_bytes.h"

namespace report_reader {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, 0 if there is none.
size_t SequenceLength(std::string_view text) {
  for (size_t length = 2; length <= 4 && length <= text.size(); ++length) {
    if (IsUtf8(text.substr(0, length))) return length;
  }
  return 0;
}

}  // namespace

std::string HtmlText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const char c = bytes[i];
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x80) {
          out += c;
        } else if (const size_t length = SequenceLength(bytes.substr(i))) {
          out.append(bytes.substr(i, length));
          i += length;
          continue;
        } else {
          out += "&#xFFFD;";
        }
    }
    ++i;
  }
  return out;
}

}  // namespace report_reader
