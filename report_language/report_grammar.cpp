/*
 * Holds the tables that define the report's lines and composes lines from them. FieldsFromCaps
 * reduces a device's capabilities to what a line can show; ComposeCapsFields then walks
 * kCapsPieces in order, writing each literal and letting ComposeField format the field after it
 * into a BoundedLine. The reader walks the same tables, so the order and spelling of their entries
 * fix both what is written and what is accepted.
 */
#include "report_language/report_grammar.h"

#include <charconv>
#include <cstring>

#include "report_language/report_grammar_pieces.h"
#include "report_language/report_lines.h"

// The one path from a format to its words, for the report lines and the composer alike.
char* AppendFormatWords(char* end, D3DFORMAT format) {
  const char* words = report_grammar::FindFormatWords(format);
  if (words == nullptr) return end;
  const size_t length = std::strlen(words);
  // The extra character copied is the terminator. The returned end points at it, so the next
  // append overwrites it and the texts join up. No size is checked here: the caller must have room
  // for the words and the terminator.
  std::memcpy(end, words, length + 1);
  return end + length;
}

namespace report_grammar {

// Row order matters where words repeat: the first row wins, so "8:8:8:8 ABGR" reads back as
// D3DFMT_A8B8G8R8 even if D3DFMT_X8B8G8R8 was written. Words must not contain two spaces in a row,
// because the reader ends them there, and must stay below kFormatWordsRoom characters, the buffer
// ComposeField gives them.
const FormatWords kFormatWords[] = {
    {D3DFMT_R8G8B8, "8:8:8 RGB", 24},
    {D3DFMT_A8R8G8B8, "8:8:8:8 ARGB", 32},
    {D3DFMT_X8R8G8B8, "8:8:8:8 _RGB", 32},
    {D3DFMT_R5G6B5, "5:6:5 RGB", 16},
    {D3DFMT_X1R5G5B5, "1:5:5:5 _RGB", 16},
    {D3DFMT_A1R5G5B5, "1:5:5:5 ARGB", 16},
    {D3DFMT_A4R4G4B4, "4:4:4:4 ARGB", 16},
    {D3DFMT_R3G3B2, "3:3:2 RGB", 8},
    {D3DFMT_A8, "8 A", 8},
    {D3DFMT_A8R3G3B2, "8:3:3:2 ARGB", 16},
    {D3DFMT_X4R4G4B4, "4:4:4:4 _RGB", 16},
    {D3DFMT_A2B10G10R10, "2:10:10:10 ARGB", 32},
    {D3DFMT_A8B8G8R8, "8:8:8:8 ABGR", 32},
    {D3DFMT_X8B8G8R8, "8:8:8:8 ABGR", 32},
    {D3DFMT_G16R16, "16:16 GR", 32},
    {D3DFMT_A2R10G10B10, "1:10:10:10 ARGB", 32},
    {D3DFMT_A16B16G16R16, "16:16:16:16 ARGB", 64},
    {D3DFMT_A8P8, "8:8 Ai", 16},
    {D3DFMT_P8, "8 i", 8},
    {D3DFMT_L8, "8 Lum", 8},
    {D3DFMT_A8L8, "8:8 A,Lum", 16},
    {D3DFMT_A4L4, "4:4 A,Lum", 8},
    {D3DFMT_L16, "16 Lum", 16},
};
// Other files see the table only through a declaration without a length, so they need this count
// to loop over it.
const size_t kFormatWordsCount = sizeof(kFormatWords) / sizeof(kFormatWords[0]);

// The reader tries each word once in this order, so reordering the rows changes which lines it
// accepts. Every word brings its own spaces: hardware and pure together give " _HARDWARE_  _PURE_
// ", with two spaces between them.
const FlagWord kVertexProcessingWords[4] = {
    {D3DCREATE_SOFTWARE_VERTEXPROCESSING, " _SOFTWARE_ "},
    {D3DCREATE_HARDWARE_VERTEXPROCESSING, " _HARDWARE_ "},
    {D3DCREATE_MIXED_VERTEXPROCESSING, " _MIXED_ "},
    {D3DCREATE_PUREDEVICE, " _PURE_ "},
};

const DeviceTypeWord kDeviceTypeWords[3] = {
    {D3DDEVTYPE_HAL, " HAL "},
    {D3DDEVTYPE_REF, " REF "},
    {D3DDEVTYPE_SW, " SW "},
};

const char kAdapterLinePrefix[] = "Adapter#";
const char kAdapterDescriptionOpen[] = "  '";
const char kAdapterDriverOpen[] = "'  ";
const char kAdapterDeviceNameOpen[] = "  \"";
const char kAdapterLineClose[] = "\"";

// Fields go in as they are, without escaping: ordinal 0 with "Card", "drv.dll" and "DISPLAY" gives
// Adapter#0  'Card'  drv.dll  "DISPLAY".
std::string ComposeAdapterLine(const AdapterLineFields& fields) {
  std::string line = kAdapterLinePrefix + std::to_string(fields.ordinal);
  line.append(kAdapterDescriptionOpen).append(fields.description);
  line.append(kAdapterDriverOpen).append(fields.driver);
  line.append(kAdapterDeviceNameOpen).append(fields.deviceName);
  return line.append(kAdapterLineClose);
}

// The device type and vertex-processing pieces have empty literals because their words carry their
// own spaces. The two spaces that open the back-buffer and "2^n:" pieces also tell the reader
// where the preceding format words stop. End must stay last: it writes the newline, and for the
// reader it checks that nothing is left over.
const CapsPiece kCapsPieces[] = {
    {"#", CapsField::Ordinal, "an adapter ordinal"},
    {"  Vertex: ", CapsField::VertexShaderMajor, "a vertex shader major version (0 to 255)"},
    {".", CapsField::VertexShaderMinor, "a vertex shader minor version (0 to 255)"},
    {"  Pixel: ", CapsField::PixelShaderMajor, "a pixel shader major version (0 to 255)"},
    {".", CapsField::PixelShaderMinor, "a pixel shader minor version (0 to 255)"},
    {"", CapsField::DeviceType, "a device type (' HAL ', ' REF ', ' SW ' or ' 0x<hex> ')"},
    {"", CapsField::VertexProcessing, "vertex-processing words in their order"},
    {" .MaxStreams:", CapsField::MaxStreams, "a stream count"},
    {"  .MaxVConst:", CapsField::MaxVertexShaderConst, "a vertex shader constant count"},
    {" ", CapsField::AdapterFormat, "display format words (such as '8:8:8:8 _RGB') or none"},
    {"  ", CapsField::BackBufferFormat, "back-buffer format words (such as '8:8:8:8 ARGB') or none"},
    {"  2^n:", CapsField::Pow2, "powers of two only: 0 or 1"},
    {"  sq:", CapsField::SquareOnly, "square only: 0 or 1"},
    {"  mm:", CapsField::Mipmap, "mipmaps: 0 or 1"},
    {"  w:", CapsField::MaxTextureWidth, "a texture width"},
    {" h:", CapsField::MaxTextureHeight, "a texture height"},
    {"\n", CapsField::End, "the end of the line"},
};
const size_t kCapsPiecesCount = sizeof(kCapsPieces) / sizeof(kCapsPieces[0]);

namespace {

// The one search behind both the words and the bits of a format; the pointer it returns leads into
// the constant table and stays valid.
const FormatWords* FindFormat(D3DFORMAT format) {
  for (const FormatWords& entry : kFormatWords) {
    if (entry.format == format) return &entry;
  }
  return nullptr;
}

}  // namespace

const char* FindFormatWords(D3DFORMAT format) {
  const FormatWords* entry = FindFormat(format);
  return entry ? entry->words : nullptr;
}

unsigned FormatPixelBits(D3DFORMAT format) {
  const FormatWords* entry = FindFormat(format);
  return entry ? entry->pixelBits : 0;
}

const char* FindDeviceTypeWord(D3DDEVTYPE type) {
  for (const DeviceTypeWord& entry : kDeviceTypeWords) {
    if (entry.type == type) return entry.word;
  }
  return nullptr;
}

// Looks up the format's words, then returns the first row with the same text, so D3DFMT_X8B8G8R8
// becomes D3DFMT_A8B8G8R8. Applying it twice changes nothing more.
D3DFORMAT CanonicalFormat(D3DFORMAT format) {
  const char* words = FindFormatWords(format);
  if (words == nullptr) return D3DFMT_UNKNOWN;
  for (const FormatWords& entry : kFormatWords) {
    // Compares the text, not the pointers, since equal literals in two rows need not share an
    // address.
    if (std::strcmp(entry.words, words) == 0) return entry.format;
  }
  return D3DFMT_UNKNOWN;
}

// A field added to CapsLineFields must be added here too, or lines that differ only in it would
// compare equal.
bool CapsLineFields::operator==(const CapsLineFields& o) const {
  return ordinal == o.ordinal && vertexShaderMajor == o.vertexShaderMajor &&
         vertexShaderMinor == o.vertexShaderMinor && pixelShaderMajor == o.pixelShaderMajor &&
         pixelShaderMinor == o.pixelShaderMinor && deviceType == o.deviceType &&
         behaviorFlags == o.behaviorFlags && maxStreams == o.maxStreams &&
         maxVertexShaderConst == o.maxVertexShaderConst && adapterFormat == o.adapterFormat &&
         backBufferFormat == o.backBufferFormat && pow2 == o.pow2 && squareOnly == o.squareOnly &&
         mipmap == o.mipmap && maxTextureWidth == o.maxTextureWidth &&
         maxTextureHeight == o.maxTextureHeight;
}

// Drops whatever a line cannot carry, so that fields taken from a device equal those read back
// from its uncut line.
CapsLineFields FieldsFromCaps(const D3DCAPS9& caps, DWORD behaviorFlags, D3DFORMAT adapterFormat,
                              D3DFORMAT backBufferFormat) {
  CapsLineFields fields;
  fields.ordinal = caps.AdapterOrdinal;
  // A shader version keeps its major number in bits 8 to 15 and its minor in bits 0 to 7. For
  // 0xFFFE0300 the shift and the narrowing cast give major 3, and the cast alone gives minor 0.
  fields.vertexShaderMajor = static_cast<uint8_t>(caps.VertexShaderVersion >> 8);
  fields.vertexShaderMinor = static_cast<uint8_t>(caps.VertexShaderVersion);
  fields.pixelShaderMajor = static_cast<uint8_t>(caps.PixelShaderVersion >> 8);
  fields.pixelShaderMinor = static_cast<uint8_t>(caps.PixelShaderVersion);
  fields.deviceType = static_cast<uint32_t>(caps.DeviceType);
  // The field starts at 0 and gains only bits that have a word, so a flag such as
  // D3DCREATE_MULTITHREADED leaves no trace.
  for (const FlagWord& entry : kVertexProcessingWords) fields.behaviorFlags |= behaviorFlags & entry.flag;
  fields.maxStreams = caps.MaxStreams;
  fields.maxVertexShaderConst = caps.MaxVertexShaderConst;
  // Both formats are made canonical because a line shows words only, and formats that share them
  // cannot be told apart afterwards.
  fields.adapterFormat = CanonicalFormat(adapterFormat);
  fields.backBufferFormat = CanonicalFormat(backBufferFormat);
  fields.pow2 = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
  fields.squareOnly = (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) != 0;
  fields.mipmap = (caps.TextureCaps & D3DPTEXTURECAPS_MIPMAP) != 0;
  fields.maxTextureWidth = caps.MaxTextureWidth;
  fields.maxTextureHeight = caps.MaxTextureHeight;
  return fields;
}

namespace {

// Appends to a line of `size` characters, never past its end; a cut text fills the buffer up
// to its terminator.
class BoundedLine {
 public:
  // Terminates the buffer at once, so it is a valid string even if nothing is appended. `size`
  // must be at least 1.
  BoundedLine(char* line, size_t size) : line_(line), size_(size) { line_[0] = '\0'; }

  void Text(const char* text, size_t length) {
    if (length_ + 1 >= size_) return;
    // One place stays reserved for the terminator. With a size of 10 and 7 characters held, the
    // room is 2: a text of 5 gives its first 2, the length becomes 9, and later calls return at
    // the check above.
    const size_t room = size_ - 1 - length_;
    const size_t taken = length < room ? length : room;
    std::memcpy(line_ + length_, text, taken);
    length_ += taken;
    line_[length_] = '\0';
  }
  void Text(const char* text) { Text(text, std::strlen(text)); }

  // Sixteen characters hold any 32-bit value in the bases used here: 10 digits in decimal, 8 in
  // hexadecimal. to_chars adds no terminator, so the length is taken from the pointer it returns.
  void Number(uint32_t value, int base = 10) {
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof(digits), value, base);
    Text(digits, static_cast<size_t>(result.ptr - digits));
  }

  size_t length() const { return length_; }

 private:
  char* line_;
  size_t size_;
  size_t length_ = 0;
};

// Writes the value alone; the literal before it has already been written by ComposeCapsFields.
void ComposeField(BoundedLine& out, CapsField field, const CapsLineFields& f) {
  switch (field) {
    case CapsField::Ordinal: out.Number(f.ordinal); break;
    case CapsField::VertexShaderMajor: out.Number(f.vertexShaderMajor); break;
    case CapsField::VertexShaderMinor: out.Number(f.vertexShaderMinor); break;
    case CapsField::PixelShaderMajor: out.Number(f.pixelShaderMajor); break;
    case CapsField::PixelShaderMinor: out.Number(f.pixelShaderMinor); break;
    case CapsField::DeviceType:
      if (const char* word = FindDeviceTypeWord(static_cast<D3DDEVTYPE>(f.deviceType))) {
        out.Text(word);
      } else {
        // A type without a word, such as 4, becomes " 0x4 ". to_chars writes hexadecimal letters
        // in lower case, and ReadDeviceType accepts no others.
        out.Text(" 0x");
        out.Number(f.deviceType, 16);
        out.Text(" ");
      }
      break;
    case CapsField::VertexProcessing:
      for (const FlagWord& entry : kVertexProcessingWords) {
        if (f.behaviorFlags & entry.flag) out.Text(entry.word);
      }
      break;
    case CapsField::MaxStreams: out.Number(f.maxStreams); break;
    case CapsField::MaxVertexShaderConst: out.Number(f.maxVertexShaderConst); break;
    case CapsField::AdapterFormat:
    case CapsField::BackBufferFormat: {
      // Starts out empty because AppendFormatWords leaves the buffer untouched for a format
      // without words, and the text is then appended regardless.
      char words[kFormatWordsRoom] = "";
      AppendFormatWords(words, field == CapsField::AdapterFormat ? f.adapterFormat
                                                                       : f.backBufferFormat);
      out.Text(words);
      break;
    }
    case CapsField::Pow2: out.Number(f.pow2 ? 1 : 0); break;
    case CapsField::SquareOnly: out.Number(f.squareOnly ? 1 : 0); break;
    case CapsField::Mipmap: out.Number(f.mipmap ? 1 : 0); break;
    case CapsField::MaxTextureWidth: out.Number(f.maxTextureWidth); break;
    case CapsField::MaxTextureHeight: out.Number(f.maxTextureHeight); break;
    // Nothing to add, since the newline is this piece's literal.
    case CapsField::End: break;
  }
}

}  // namespace

// A line that does not fit is cut without an error. The newline comes last and is the first thing
// lost, so a caller can recognise a cut line by its absence.
size_t ComposeCapsFields(char* line, size_t size, const CapsLineFields& fields) {
  BoundedLine out(line, size);
  for (const CapsPiece& piece : kCapsPieces) {
    out.Text(piece.literal);
    ComposeField(out, piece.field, fields);
  }
  return out.length();
}

}  // namespace report_grammar
