/*
 * Walks text as a chain of UTF-8 pieces, well formed or not, and builds on it the checks and
 * rewritings here: replacing bad bytes, escaping controls, writing hex and reading escapes back.
 * NextUtf8Piece is the base: the length it gives is at least 1, so the loops that step by it come
 * to an end. Nothing is kept between calls.
 */
#include "report_reader/text_bytes.h"

namespace report_reader {

namespace {

// The bytes that may follow a lead byte as its second byte; later bytes are 80 to BF.
struct Lead {
  unsigned char length, low, high;
};

Lead LeadOf(unsigned char byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return {2, 0x80, 0xBF};
  if (byte == 0xE0) return {3, 0xA0, 0xBF};  // no overlong forms
  if (byte == 0xED) return {3, 0x80, 0x9F};  // no surrogates
  if (byte >= 0xE1 && byte <= 0xEF) return {3, 0x80, 0xBF};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
  if (byte >= 0xF1 && byte <= 0xF3) return {4, 0x80, 0xBF};
  // 80 to C1 and F5 to FF cannot start a character; length 0 marks them.
  return {0, 0, 0};
}

constexpr char kReplacement[] = "\xEF\xBF\xBD";
constexpr char kDigits[] = "0123456789abcdef";

void AppendEscaped(std::string& out, unsigned char byte) {
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

}  // namespace

// The caller must keep `at` below text.size(), as the first byte is read unchecked.
Utf8Piece NextUtf8Piece(std::string_view text, size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) return {1, true};
  const Lead lead = LeadOf(byte);
  if (lead.length == 0) return {1, false};
  for (size_t k = 1; k < lead.length; ++k) {
    // A character cut off by the end of the text gives a bad piece of the bytes that are there.
    if (at + k >= text.size()) return {k, false};
    const auto next = static_cast<unsigned char>(text[at + k]);
    const unsigned char low = k == 1 ? lead.low : 0x80, high = k == 1 ? lead.high : 0xBF;
    // The byte that does not fit stays out of the piece and is read anew: E2 82 41 gives a bad
    // piece of 2 bytes, then the letter A.
    if (next < low || next > high) return {k, false};
  }
  return {lead.length, true};
}

bool IsUtf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const Utf8Piece piece = NextUtf8Piece(text, at);
    if (!piece.wellFormed) return false;
    at += piece.length;
  }
  return true;
}

std::string Utf8Replaced(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const Utf8Piece piece = NextUtf8Piece(text, at);
    if (piece.wellFormed) {
      out.append(text.substr(at, piece.length));
    } else {
      // One mark stands for the whole bad piece, so E2 82 41 becomes U+FFFD and A.
      out += kReplacement;
    }
    at += piece.length;
  }
  return out;
}

std::string Hex(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // char may be signed; without the cast a byte from 80 up could give a negative index into
    // kDigits.
    const auto byte = static_cast<unsigned char>(c);
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
  }
  return out;
}

// `piece` must be the one NextUtf8Piece gave for `at`. LF is let through, while tab and CR count
// as controls; the second byte is read only once the piece is known to have two.
bool IsControl(std::string_view text, size_t at, const Utf8Piece& piece) {
  const auto byte = static_cast<unsigned char>(text[at]);
  const bool c0 = piece.length == 1 && (byte < 0x20 || byte == 0x7F) && byte != '\n';
  // U+0080 to U+009F: C2 80 to C2 9F.
  const bool c1 = piece.wellFormed && piece.length == 2 && byte == 0xC2 &&
                  static_cast<unsigned char>(text[at + 1]) < 0xA0;
  return c0 || c1;
}

void AppendEscapedPiece(std::string& out, std::string_view text, size_t at, const Utf8Piece& piece) {
  // Escapes bytes, not code points: U+0085 comes out as \xc2\x85.
  for (size_t k = 0; k < piece.length; ++k) AppendEscaped(out, static_cast<unsigned char>(text[at + k]));
}

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) > 0x7F) return false;
  }
  return true;
}

std::string EscapesRead(std::string_view text) {
  const auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t at = 0; at < text.size(); ++at) {
    // Needs all four characters, with hex digits of either case: \x41 becomes A, while \x4 at the
    // end stays as it is.
    if (text[at] == '\\' && at + 3 < text.size() && text[at + 1] == 'x' && digit(text[at + 2]) >= 0 &&
        digit(text[at + 3]) >= 0) {
      out += static_cast<char>(digit(text[at + 2]) * 16 + digit(text[at + 3]));
      // With the loop's own step this passes over all four characters.
      at += 3;
    } else {
      out += text[at];
    }
  }
  return out;
}

std::string ControlsEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const Utf8Piece piece = NextUtf8Piece(text, at);
    // Bad pieces are escaped like controls, so their bytes stay readable, where Utf8Replaced would
    // lose them.
    if (IsControl(text, at, piece) || !piece.wellFormed) {
      AppendEscapedPiece(out, text, at, piece);
    } else {
      out.append(text.substr(at, piece.length));
    }
    at += piece.length;
  }
  return out;
}

}  // namespace report_reader
