#pragma once

// Report text is bytes in the code page of the machine that wrote it. UTF-8 is read by one rule
// everywhere: a well-formed sequence is a character; anything else is cut into maximal subparts
// (the longest start of a sequence that could still have become well formed, or one byte), each
// of which stands for one U+FFFD, as the Unicode Standard recommends.

#include <cstddef>
#include <string>
#include <string_view>

namespace report_reader {

// The piece of `text` at `at`: its length in bytes and whether it is a well-formed character.
struct Utf8Piece {
  size_t length;
  bool wellFormed;
};
Utf8Piece NextUtf8Piece(std::string_view text, size_t at);

bool IsUtf8(std::string_view text);
// Every byte below 0x80: the same text in every code page.
bool IsAscii(std::string_view text);
// The text with every ill-formed piece replaced by U+FFFD.
std::string Utf8Replaced(std::string_view text);
// Two lower-case hexadecimal digits per byte.
std::string Hex(std::string_view bytes);
// Text for a terminal: control characters (C0 but the line feed, DEL, C1) and bytes that are
// not well-formed UTF-8 are shown as \xNN, so that nothing from a report can drive a terminal.
std::string ControlsEscaped(std::string_view text);
// Whether the piece at `at` is one of those control characters.
bool IsControl(std::string_view text, size_t at, const Utf8Piece& piece);
// Appends the piece's bytes as \xNN each.
void AppendEscapedPiece(std::string& out, std::string_view text, size_t at, const Utf8Piece& piece);
// The other way: each \xNN (two hexadecimal digits, in either case) becomes its byte, so that a
// name shown so can be typed back; everything else stays as it is.
std::string EscapesRead(std::string_view text);

}  // namespace report_reader
