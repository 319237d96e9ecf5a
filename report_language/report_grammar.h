#pragma once

// The report's line grammar, written by Capscout and read back by capscout-report: one set of
// tables for both directions, so the two cannot drift apart.
//
// A candidate line is a fixed sequence of pieces, each a literal text followed by one field:
//   "#" ordinal "  Vertex: " vs.major "." vs.minor "  Pixel: " ps.major "." ps.minor
//   device-type word, vertex-processing words, " .MaxStreams:" n "  .MaxVConst:" n
//   " " display-format words "  " back-buffer-format words
//   "  2^n:" 0|1 "  sq:" 0|1 "  mm:" 0|1 "  w:" n " h:" n "\n"
// An adapter line is "Adapter#" ordinal "  '" description "'  " driver "  \"" device name "\"".

#include <windows.h>
#include <d3d9.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace report_grammar {

struct FormatWords {
  D3DFORMAT format;
  const char* words;
  unsigned pixelBits;  // bits per pixel, as the readers show them beside a format
};

// Every format that has words, in table order. Two formats can share their words.
extern const FormatWords kFormatWords[];
extern const size_t kFormatWordsCount;

// The words of a format; null for a format without words.
const char* FindFormatWords(D3DFORMAT format);
// Bits per pixel of a format that has words; 0 for any other.
unsigned FormatPixelBits(D3DFORMAT format);

// Room for the longest format words and their terminator.
constexpr size_t kFormatWordsRoom = 32;

struct FlagWord {
  DWORD flag;
  const char* word;  // with its separating spaces, as written
};

// The vertex-processing words, in the order they are written.
extern const FlagWord kVertexProcessingWords[4];

struct DeviceTypeWord {
  D3DDEVTYPE type;
  const char* word;  // with its separating spaces, as written
};

// The device types that have a word; any other type is written as " 0x%x ".
extern const DeviceTypeWord kDeviceTypeWords[3];
const char* FindDeviceTypeWord(D3DDEVTYPE type);

// One candidate line's fields, exactly what the line can show. Formats are kept as the
// first format of the table with the line's words (D3DFMT_UNKNOWN for no words), so a line
// read back writes the same bytes.
struct CapsLineFields {
  uint32_t ordinal = 0;
  uint8_t vertexShaderMajor = 0, vertexShaderMinor = 0;
  uint8_t pixelShaderMajor = 0, pixelShaderMinor = 0;
  uint32_t deviceType = 0;
  uint32_t behaviorFlags = 0;  // only the bits that have words
  uint32_t maxStreams = 0, maxVertexShaderConst = 0;
  D3DFORMAT adapterFormat = D3DFMT_UNKNOWN;
  D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
  bool pow2 = false, squareOnly = false, mipmap = false;
  uint32_t maxTextureWidth = 0, maxTextureHeight = 0;

  bool operator==(const CapsLineFields& other) const;
  bool operator!=(const CapsLineFields& other) const { return !(*this == other); }
};

CapsLineFields FieldsFromCaps(const D3DCAPS9& caps, DWORD behaviorFlags, D3DFORMAT adapterFormat,
                              D3DFORMAT backBufferFormat);

// The format a line's words stand for first (D3DFMT_UNKNOWN when there are none), as the
// fields keep it.
D3DFORMAT CanonicalFormat(D3DFORMAT format);

// Composes the line, newline included, into `line` of `size` characters: at most size - 1 of
// them, always terminated. Returns the length written.
size_t ComposeCapsFields(char* line, size_t size, const CapsLineFields& fields);

// Reads one candidate line (without its line end). On failure returns false and sets
// `expected` to what the line should have held at the first place it does not match.
bool ReadCapsLine(std::string_view line, CapsLineFields& fields, std::string& expected);

// The pieces of an adapter line around its four fields.
extern const char kAdapterLinePrefix[];          // "Adapter#"
extern const char kAdapterDescriptionOpen[];     // "  '"
extern const char kAdapterDriverOpen[];          // "'  "
extern const char kAdapterDeviceNameOpen[];      // "  \""
extern const char kAdapterLineClose[];           // "\""

struct AdapterLineFields {
  uint32_t ordinal = 0;
  std::string_view description, driver, deviceName;
};

// Composes one adapter line, without its line end.
std::string ComposeAdapterLine(const AdapterLineFields& fields);

// Reads one adapter line (without its line end). The driver and device name are taken from
// the right, so a description holding the separators itself reads back whole.
bool ReadAdapterLine(std::string_view line, AdapterLineFields& fields, std::string& expected);

}  // namespace report_grammar
