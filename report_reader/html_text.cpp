#include "report_reader/html_text.h"

#include "report_reader/text_bytes.h"

namespace report_reader {

namespace {

const char* EntityOf(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return nullptr;
  }
}

}  // namespace

std::string HtmlText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size();) {
    const Utf8Piece piece = NextUtf8Piece(bytes, at);
    if (!piece.wellFormed) {
      out += "&#xFFFD;";
    } else if (IsControl(bytes, at, piece)) {
      // Shown as the terminal shows it: a browser would drop it or draw a box, and the name
      // would read as another.
      AppendEscapedPiece(out, bytes, at, piece);
    } else if (const char* entity = EntityOf(bytes[at])) {
      out += entity;
    } else {
      out.append(bytes.substr(at, piece.length));
    }
    at += piece.length;
  }
  return out;
}

}  // namespace report_reader
