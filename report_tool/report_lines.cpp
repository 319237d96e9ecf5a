/*
 * Writes the two kinds of report text: the list of adapters, straight to the file, and the line of
 * one device's capabilities, into a buffer of the caller. The capability line is built from left
 * to right by small append helpers that share one running length, so the order of the calls is the
 * order of the fields. A line that outgrows its buffer is cut at the end and stays terminated.
 */
#include "report_tool/report_lines.h"

#include <cstring>

namespace {

struct FormatWords {
  D3DFORMAT format;
  const char* words;
};

// Searched from the top by format. Words may repeat, as for A8B8G8R8 and X8B8G8R8, so a line's
// words do not always lead back to one format.
const FormatWords kFormatWords[] = {
    {D3DFMT_R8G8B8, "8:8:8 RGB"},
    {D3DFMT_A8R8G8B8, "8:8:8:8 ARGB"},
    {D3DFMT_X8R8G8B8, "8:8:8:8 _RGB"},
    {D3DFMT_R5G6B5, "5:6:5 RGB"},
    {D3DFMT_X1R5G5B5, "1:5:5:5 _RGB"},
    {D3DFMT_A1R5G5B5, "1:5:5:5 ARGB"},
    {D3DFMT_A4R4G4B4, "4:4:4:4 ARGB"},
    {D3DFMT_R3G3B2, "3:3:2 RGB"},
    {D3DFMT_A8, "8 A"},
    {D3DFMT_A8R3G3B2, "8:3:3:2 ARGB"},
    {D3DFMT_X4R4G4B4, "4:4:4:4 _RGB"},
    {D3DFMT_A2B10G10R10, "2:10:10:10 ARGB"},
    {D3DFMT_A8B8G8R8, "8:8:8:8 ABGR"},
    {D3DFMT_X8B8G8R8, "8:8:8:8 ABGR"},
    {D3DFMT_G16R16, "16:16 GR"},
    {D3DFMT_A2R10G10B10, "1:10:10:10 ARGB"},
    {D3DFMT_A16B16G16R16, "16:16:16:16 ARGB"},
    {D3DFMT_A8P8, "8:8 Ai"},
    {D3DFMT_P8, "8 i"},
    {D3DFMT_L8, "8 Lum"},
    {D3DFMT_A8L8, "8:8 A,Lum"},
    {D3DFMT_A4L4, "4:4 A,Lum"},
    {D3DFMT_L16, "16 Lum"},
};

struct FlagWord {
  DWORD flag;
  const char* word;
};

// In the order they are written.
const FlagWord kVertexProcessingWords[] = {
    {D3DCREATE_SOFTWARE_VERTEXPROCESSING, " _SOFTWARE_ "},
    {D3DCREATE_HARDWARE_VERTEXPROCESSING, " _HARDWARE_ "},
    {D3DCREATE_MIXED_VERTEXPROCESSING, " _MIXED_ "},
    {D3DCREATE_PUREDEVICE, " _PURE_ "},
};

// Null for any other type, which tells ComposeCapsLine to write the number instead.
const char* DeviceTypeWord(D3DDEVTYPE type) {
  switch (type) {
    case D3DDEVTYPE_HAL: return " HAL ";
    case D3DDEVTYPE_REF: return " REF ";
    case D3DDEVTYPE_SW: return " SW ";
    default: return nullptr;
  }
}

// The length of a text field that the runtime may have filled to the brim without a
// terminator.
size_t FieldLength(const char* field, size_t size) {
  const void* terminator = std::memchr(field, '\0', size);
  return terminator ? static_cast<size_t>(static_cast<const char*>(terminator) - field) : size;
}

// A runtime's text field as the report shows it: terminated, and with every control character
// (a line break above all, which would split the adapter's line) shown as '?'.
template <size_t N>
struct ShownField {
  explicit ShownField(const char (&field)[N]) {
    const size_t length = FieldLength(field, N);
    for (size_t i = 0; i < length; ++i) {
      // As a signed char, a byte from 0x80 up would be negative, pass for a control character and
      // turn into '?'. Unsigned, letters of the code page stay as they are.
      const auto byte = static_cast<unsigned char>(field[i]);
      text[i] = byte < 0x20 || byte == 0x7F ? '?' : field[i];
    }
    text[length] = '\0';
  }
  // One more than the field, for the terminator of a field that fills all N bytes.
  char text[N + 1];
};

// Appends formatted text at `length` in a buffer of `size`, never past its end.
template <typename... Args>
void Append(char* line, size_t size, size_t& length, const char* format, Args... args) {
  // length counts the text without its terminator, so size - 1 means full, and later appends do
  // nothing.
  if (length + 1 >= size) return;
  // snprintf returns the length it wanted, not what it wrote. With size 10 and length 6, a text of
  // six characters returns 6, but only three fit, and length becomes 9.
  const int written = std::snprintf(line + length, size - length, format, args...);
  if (written <= 0) return;
  // A cut text fills the buffer up to its terminator.
  length = static_cast<size_t>(written) < size - length ? length + written : size - 1;
}

// Appends plain text the same way, without going through the formatter.
void AppendText(char* line, size_t size, size_t& length, const char* text) {
  if (length + 1 >= size) return;
  // One byte is held back for the terminator.
  const size_t room = size - 1 - length;
  const size_t wanted = std::strlen(text);
  const size_t taken = wanted < room ? wanted : room;
  std::memcpy(line + length, text, taken);
  length += taken;
  line[length] = '\0';
}

// The words of a format; null for a format without words.
const char* FindFormatWords(D3DFORMAT format) {
  for (const FormatWords& entry : kFormatWords) {
    if (entry.format == format) return entry.words;
  }
  return nullptr;
}

void AppendWords(char* line, size_t size, size_t& length, D3DFORMAT format) {
  if (const char* words = FindFormatWords(format)) AppendText(line, size, length, words);
}

}  // namespace

// There is no size to check against: the caller must have room at `end` for the words and their
// terminator, at most 17 bytes with this table. The result is the new end, ready for the next
// append. For a format without words nothing is written, not even a terminator.
char* AppendFormatWords(char* end, D3DFORMAT format) {
  const char* words = FindFormatWords(format);
  if (words == nullptr) return end;
  const size_t length = std::strlen(words);
  std::memcpy(end, words, length + 1);
  return end + length;
}

void WriteAdapterList(FILE* report, IDirect3D9* direct3D) {
  const UINT count = direct3D->GetAdapterCount();
  for (UINT ordinal = 0; ordinal < count; ++ordinal) {
    D3DADAPTER_IDENTIFIER9 identifier = {};
    // An adapter that cannot be identified gets no line, and the others keep their ordinals: if 1
    // of 0, 1 and 2 fails, the list shows #0 and #2.
    if (direct3D->GetAdapterIdentifier(ordinal, 0, &identifier) != S_OK) continue;
    // The ShownField temporaries live until the end of this statement, so their text is still
    // there when fprintf reads it.
    std::fprintf(report, "Adapter#%u  '%s'  %s  \"%s\"\n", ordinal,
                 ShownField(identifier.Description).text, ShownField(identifier.Driver).text,
                 ShownField(identifier.DeviceName).text);
  }
  std::fputs("\n", report);
}

// `size` must be at least 1, because the first terminator is written before any check. In a buffer
// that is too small the line feed at the end is the first thing lost.
void ComposeCapsLine(char* line, size_t size, const D3DCAPS9* caps, DWORD behaviorFlags,
                     D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat) {
  size_t length = 0;
  line[0] = '\0';
  // The low word of a shader version holds major and minor, one byte each: 0xFFFE0300 is written
  // as 3.0.
  const DWORD vs = caps->VertexShaderVersion;
  const DWORD ps = caps->PixelShaderVersion;
  Append(line, size, length, "#%u  Vertex: %u.%u  Pixel: %u.%u",
         static_cast<unsigned>(caps->AdapterOrdinal), static_cast<unsigned>((vs >> 8) & 0xFF),
         static_cast<unsigned>(vs & 0xFF), static_cast<unsigned>((ps >> 8) & 0xFF),
         static_cast<unsigned>(ps & 0xFF));

  if (const char* word = DeviceTypeWord(caps->DeviceType)) {
    AppendText(line, size, length, word);
  } else {
    Append(line, size, length, " 0x%x ", static_cast<unsigned>(caps->DeviceType));
  }
  for (const FlagWord& entry : kVertexProcessingWords) {
    // Each flag is tested by itself, so a pure hardware device gets both words: " _HARDWARE_
    // _PURE_ ".
    if (behaviorFlags & entry.flag) AppendText(line, size, length, entry.word);
  }
  Append(line, size, length, " .MaxStreams:%u  .MaxVConst:%u ",
         static_cast<unsigned>(caps->MaxStreams), static_cast<unsigned>(caps->MaxVertexShaderConst));

  // A format without words leaves its place empty, while the spaces between the two formats are
  // written all the same.
  AppendWords(line, size, length, adapterFormat);
  AppendText(line, size, length, "  ");
  AppendWords(line, size, length, backBufferFormat);
  const DWORD texture = caps->TextureCaps;
  Append(line, size, length, "  2^n:%u  sq:%u  mm:%u  w:%u h:%u",
         (texture & D3DPTEXTURECAPS_POW2) ? 1u : 0u,
         (texture & D3DPTEXTURECAPS_SQUAREONLY) ? 1u : 0u,
         (texture & D3DPTEXTURECAPS_MIPMAP) ? 1u : 0u,
         static_cast<unsigned>(caps->MaxTextureWidth),
         static_cast<unsigned>(caps->MaxTextureHeight));
  AppendText(line, size, length, "\n");
}
