/*
 * Holds the behaviour behind each requirement word as small functions, gathered in one table. A
 * row's reader parses a value into the requirement's `first` (and `second` for texture sizes), its
 * writer turns that back into text, its `meets` compares it with a candidate's fields, and its
 * `needs` and `has` word the two sides of a miss. The functions of a row share one encoding of
 * those numbers, so changing a reader means changing its companions too. Callers reach a row by
 * scanning the table for a name or through WordOf for a kind.
 */
#include "requirements/requirement_words.h"

#include <cctype>
#include <charconv>

#include "requirements/format_names.h"
#include "requirements/text_case.h"

namespace requirements {

namespace {

using report_grammar::CapsLineFields;

// A decimal number of 32 bits, digits only.
bool ReadNumber(std::string_view text, uint32_t& value) {
  // Refuses empty text and signs before the conversion.
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // The conversion must succeed and use up the text: "8x" stops early and fails, and 4294967296 is
  // out of range for 32 bits.
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// For needs with a plain yes or no; in this file only MeetsFormat answers Maybe.
Outcome MetIf(bool met) { return met ? Outcome::Met : Outcome::Missed; }

// Undoes Packed: 0x0104 becomes "1.4".
std::string Version(uint32_t packed) {
  return std::to_string(packed >> 8) + "." + std::to_string(packed & 0xFF);
}

// With the major number in the high byte, versions compare as plain integers: 2.0 is 0x0200 (512)
// and 1.4 is 0x0104 (260), so 2.0 ranks higher.
uint32_t Packed(uint8_t major, uint8_t minor) { return (uint32_t{major} << 8) | minor; }

// ---- device type

bool ReadDeviceType(std::string_view value, Requirement& r, std::string& why) {
  for (const report_grammar::DeviceTypeWord& entry : report_grammar::kDeviceTypeWords) {
    std::string_view word(entry.word);
    // The grammar's words carry a space on each side, which a requirement's value does not have.
    word = word.substr(1, word.size() - 2);  // " HAL " -> "HAL"
    if (SameIgnoringCase(value, word)) {
      r.first = entry.type;
      return true;
    }
  }
  why = "a device type: HAL, REF or SW";
  return false;
}

// Serves both the requirement's side and the candidate's, so the two are worded alike. A type
// without a word is shown in hexadecimal, since a report's number need not be one that the table
// knows.
std::string DeviceTypeText(uint32_t type) {
  if (const char* word = report_grammar::FindDeviceTypeWord(static_cast<D3DDEVTYPE>(type))) {
    const std::string text(word);
    return text.substr(1, text.size() - 2);
  }
  char hex[16];
  std::snprintf(hex, sizeof(hex), "0x%x", static_cast<unsigned>(type));
  return hex;
}

Outcome MeetsDeviceType(const Requirement& r, const CapsLineFields& f) {
  return MetIf(f.deviceType == r.first);
}
// Also the row's writer: the name it returns is what ReadDeviceType accepts, so "type=hal" is
// written back as "type=HAL".
std::string NeedsDeviceType(const Requirement& r) { return DeviceTypeText(r.first); }
std::string HasDeviceType(const CapsLineFields& f) { return "device type " + DeviceTypeText(f.deviceType); }

// ---- vertex processing

struct ProcessingName {
  const char* name;     // as a requirement writes it
  uint32_t flags;       // the kind asked for
  const char* label;    // as the summary names the kind
  const char* needs;    // what meets it
};

// Hardware vertex processing is met by a pure device too: a pure device is a hardware one
// that does not keep its state for the program to read back.
const ProcessingName kProcessing[] = {
    {"pure", D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE, "pure hardware",
     "pure hardware"},
    {"hardware", D3DCREATE_HARDWARE_VERTEXPROCESSING, "hardware", "hardware or pure hardware"},
    {"mixed", D3DCREATE_MIXED_VERTEXPROCESSING, "mixed", "mixed"},
    {"software", D3DCREATE_SOFTWARE_VERTEXPROCESSING, "software", "software"},
};

// The flags must be equal, not merely contain the kind's bits; otherwise a pure device would also
// match the "hardware" row. Null for a combination that has no row.
const ProcessingName* ProcessingOf(uint32_t flags) {
  for (const ProcessingName& entry : kProcessing) {
    if (entry.flags == flags) return &entry;
  }
  return nullptr;
}

bool ReadProcessing(std::string_view value, Requirement& r, std::string& why) {
  for (const ProcessingName& entry : kProcessing) {
    if (SameIgnoringCase(value, entry.name)) {
      // Keeps the flags rather than the name, so they can be compared directly with a candidate's
      // behaviorFlags.
      r.first = entry.flags;
      return true;
    }
  }
  why = "a vertex-processing kind: pure, hardware, mixed or software";
  return false;
}

Outcome MeetsProcessing(const Requirement& r, const CapsLineFields& f) {
  // The one kind that two flag values meet. The reverse does not hold: vp=pure falls through to
  // the equality below, and a plain hardware device misses it.
  if (r.first == D3DCREATE_HARDWARE_VERTEXPROCESSING) {
    return MetIf(f.behaviorFlags == D3DCREATE_HARDWARE_VERTEXPROCESSING ||
                 f.behaviorFlags == (D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE));
  }
  return MetIf(f.behaviorFlags == r.first);
}
// The lookup finds a row for whatever ReadProcessing stored, as that came from the same table; the
// empty string only covers other flags.
std::string WriteProcessing(const Requirement& r) {
  const ProcessingName* kind = ProcessingOf(r.first);
  return kind ? kind->name : "";
}
std::string NeedsProcessing(const Requirement& r) {
  const ProcessingName* kind = ProcessingOf(r.first);
  return kind ? kind->needs : "";
}
std::string HasProcessing(const CapsLineFields& f) {
  if (const ProcessingName* kind = ProcessingOf(f.behaviorFlags)) {
    return std::string("vertex processing ") + kind->label;
  }
  // A candidate's flags come from the report and may match no row: zero gets words of its own, and
  // other values are shown in hexadecimal.
  if (f.behaviorFlags == 0) return "no vertex processing";
  char text[40];
  std::snprintf(text, sizeof(text), "vertex processing flags 0x%x",
                static_cast<unsigned>(f.behaviorFlags));
  return text;
}

// ---- shader versions

bool ReadVersion(std::string_view value, Requirement& r, std::string& why) {
  // The minor part is optional. For "2" the dot is npos, so the whole value is read as the major
  // number and minor stays 0; for "2." the empty minor part is refused.
  const size_t dot = value.find('.');
  uint32_t major = 0, minor = 0;
  // Each part must fit in a byte, or the packed form would mix them: a minor of 256 would spill
  // into the major byte.
  const bool ok = ReadNumber(value.substr(0, dot), major) && major <= 255 &&
                  (dot == std::string_view::npos || (ReadNumber(value.substr(dot + 1), minor) && minor <= 255));
  if (!ok) {
    why = "a shader version such as 2.0 or 1.4";
    return false;
  }
  // The same layout as Packed. The minor part is a number, not a decimal fraction: "1.10" packs to
  // 266 and so ranks above "1.4", which packs to 260.
  r.first = (major << 8) | minor;
  return true;
}

// At least the version asked for, so a 3.0 candidate (768) meets vs>=2.0 (512), while 1.1 (257)
// misses it.
Outcome MeetsVertexShader(const Requirement& r, const CapsLineFields& f) {
  return MetIf(Packed(f.vertexShaderMajor, f.vertexShaderMinor) >= r.first);
}
Outcome MeetsPixelShader(const Requirement& r, const CapsLineFields& f) {
  return MetIf(Packed(f.pixelShaderMajor, f.pixelShaderMinor) >= r.first);
}
std::string NeedsVersion(const Requirement& r) { return Version(r.first); }
std::string HasVertexShader(const CapsLineFields& f) {
  return "vertex shader " + Version(Packed(f.vertexShaderMajor, f.vertexShaderMinor));
}
std::string HasPixelShader(const CapsLineFields& f) {
  return "pixel shader " + Version(Packed(f.pixelShaderMajor, f.pixelShaderMinor));
}

// ---- counts

bool ReadCount(std::string_view value, Requirement& r, std::string& why) {
  // Zero is accepted, and any candidate then meets the need, as the counts are compared with >=.
  if (!ReadNumber(value, r.first)) {
    why = "a whole number";
    return false;
  }
  return true;
}

Outcome MeetsStreams(const Requirement& r, const CapsLineFields& f) { return MetIf(f.maxStreams >= r.first); }
Outcome MeetsConstants(const Requirement& r, const CapsLineFields& f) {
  return MetIf(f.maxVertexShaderConst >= r.first);
}
std::string NeedsCount(const Requirement& r) { return std::to_string(r.first); }
std::string HasStreams(const CapsLineFields& f) { return "streams " + std::to_string(f.maxStreams); }
std::string HasConstants(const CapsLineFields& f) {
  return "vertex shader constants " + std::to_string(f.maxVertexShaderConst);
}

// ---- formats

bool ReadFormat(std::string_view value, Requirement& r, std::string& why) {
  D3DFORMAT format = D3DFMT_UNKNOWN;
  // The name is resolved while reading, so an unknown format is refused as a bad requirement
  // instead of showing up later as a miss.
  if (!FormatByName(value, format)) {
    why = "a format name such as X8R8G8B8 or A8R8G8B8";
    return false;
  }
  r.first = format;
  return true;
}

// Compares through the report's words, since several formats can share the same words. Missed when
// the words cannot mean the wanted format, Maybe when they can mean it and others too, Met when
// they mean it alone. Words that stand for A8B8G8R8 or X8B8G8R8 give Maybe for either of those and
// Missed for X8R8G8B8.
Outcome MeetsFormat(D3DFORMAT wanted, D3DFORMAT lineFormat) {
  if (!WordsCanStandFor(lineFormat, wanted)) return Outcome::Missed;
  return WordsStandForSeveral(lineFormat) ? Outcome::Maybe : Outcome::Met;
}

Outcome MeetsDisplay(const Requirement& r, const CapsLineFields& f) {
  return MeetsFormat(static_cast<D3DFORMAT>(r.first), f.adapterFormat);
}
Outcome MeetsBackBuffer(const Requirement& r, const CapsLineFields& f) {
  return MeetsFormat(static_cast<D3DFORMAT>(r.first), f.backBufferFormat);
}
std::string NeedsFormat(const Requirement& r) { return FormatNameOf(static_cast<D3DFORMAT>(r.first)); }
// Uses the label where NeedsFormat uses the name: the candidate's side tells what the report's
// words say, which may cover several formats.
std::string HasDisplay(const CapsLineFields& f) { return "display " + FormatLabelOf(f.adapterFormat); }
std::string HasBackBuffer(const CapsLineFields& f) {
  return "back buffer " + FormatLabelOf(f.backBufferFormat);
}

// ---- textures

bool ReadTextureSize(std::string_view value, Requirement& r, std::string& why) {
  // Either case of the letter separates width from height. "4096x2048" gives 4096 and 2048;
  // "4096x" fails, as the height is empty.
  const size_t by = value.find_first_of("xX");
  const bool ok = by == std::string_view::npos
                      ? ReadNumber(value, r.first)
                      : ReadNumber(value.substr(0, by), r.first) && ReadNumber(value.substr(by + 1), r.second);
  if (!ok) {
    why = "a texture size such as 2048 or 4096x2048";
    return false;
  }
  // One number asks for a square: "2048" becomes 2048 by 2048.
  if (by == std::string_view::npos) r.second = r.first;
  return true;
}

Outcome MeetsTextureSize(const Requirement& r, const CapsLineFields& f) {
  // Each side is compared on its own, with no turning round: a limit of 2048 x 4096 misses
  // 4096x2048 although the area is the same.
  return MetIf(f.maxTextureWidth >= r.first && f.maxTextureHeight >= r.second);
}
// Equal sides shrink to one number, so "2048x2048" and "2048" are both written back as "2048" and
// read again to the same values.
std::string WriteTextureSize(const Requirement& r) {
  return r.first == r.second ? std::to_string(r.first)
                             : std::to_string(r.first) + "x" + std::to_string(r.second);
}
// Both sides are given even when equal, to match the form of HasTextureSize in a miss.
std::string NeedsTextureSize(const Requirement& r) {
  return std::to_string(r.first) + " x " + std::to_string(r.second);
}
std::string HasTextureSize(const CapsLineFields& f) {
  return "texture size " + std::to_string(f.maxTextureWidth) + " x " + std::to_string(f.maxTextureHeight);
}

// For words that stand alone. ReadRequirement has already refused anything after the name, so
// there is no value to parse and the requirement keeps its default numbers.
bool ReadNothing(std::string_view, Requirement&, std::string&) { return true; }
std::string WriteNothing(const Requirement&) { return ""; }

Outcome MeetsMipmaps(const Requirement&, const CapsLineFields& f) { return MetIf(f.mipmap); }
// The field `pow2` is a restriction, not an ability, so the need is met when it is unset;
// `squareOnly` below works the same way.
Outcome MeetsNonPow2(const Requirement&, const CapsLineFields& f) { return MetIf(!f.pow2); }
Outcome MeetsNonSquare(const Requirement&, const CapsLineFields& f) { return MetIf(!f.squareOnly); }
std::string NeedsMipmaps(const Requirement&) { return "mipmaps"; }
std::string NeedsNonPow2(const Requirement&) { return "textures of any size"; }
std::string NeedsNonSquare(const Requirement&) { return "textures that are not square"; }
std::string HasMipmaps(const CapsLineFields& f) { return f.mipmap ? "mipmaps" : "no mipmaps"; }
// Worded from the restriction, so that the miss for nonpow2 reads as what the device is limited
// to.
std::string HasPow2(const CapsLineFields& f) {
  return f.pow2 ? "textures in powers of two only" : "textures of any size";
}
std::string HasSquare(const CapsLineFields& f) {
  return f.squareOnly ? "square textures only" : "textures that are not square";
}

}  // namespace

// Values fill RequirementWord by position, ending in read, write, meets, needs and has. Several of
// those share a signature, so the compiler will not notice a swapped pair such as write and needs.
// One function can serve both when the requirement's text and the explanation use the same form.
// The order of the rows is the order of the help and of the list of known words.
const RequirementWord kRequirementWords[] = {
    {RequirementKind::DeviceType, "type", "=", "HAL|REF|SW", "the device type", "type=HAL",
     "device type", false, ReadDeviceType, NeedsDeviceType, MeetsDeviceType, NeedsDeviceType, HasDeviceType},
    {RequirementKind::VertexProcessing, "vp", "=", "pure|hardware|mixed|software",
     "vertex processing (hardware is met by pure hardware too)", "vp=hardware",
     "vertex processing", true, ReadProcessing, WriteProcessing, MeetsProcessing, NeedsProcessing, HasProcessing},
    {RequirementKind::VertexShader, "vs", ">=", "VERSION", "vertex shader version at least VERSION",
     "vs>=2.0", "vertex shader", false, ReadVersion, NeedsVersion, MeetsVertexShader, NeedsVersion,
     HasVertexShader},
    {RequirementKind::PixelShader, "ps", ">=", "VERSION", "pixel shader version at least VERSION",
     "ps>=1.4", "pixel shader", false, ReadVersion, NeedsVersion, MeetsPixelShader, NeedsVersion, HasPixelShader},
    {RequirementKind::Streams, "streams", ">=", "N", "at least N vertex streams", "streams>=8",
     "streams", false, ReadCount, NeedsCount, MeetsStreams, NeedsCount, HasStreams},
    {RequirementKind::VertexShaderConst, "vsconst", ">=", "N",
     "at least N vertex shader constants", "vsconst>=256", "vertex shader constants", false,
     ReadCount, NeedsCount, MeetsConstants, NeedsCount, HasConstants},
    {RequirementKind::DisplayFormat, "display", "=", "FORMAT",
     "the display format, named as the summary names it", "display=X8R8G8B8", "display", true,
     ReadFormat, NeedsFormat, MeetsDisplay, NeedsFormat, HasDisplay},
    {RequirementKind::BackBufferFormat, "backbuffer", "=", "FORMAT",
     "the back-buffer format, named as the summary names it", "backbuffer=A8R8G8B8",
     "back buffer", true, ReadFormat, NeedsFormat, MeetsBackBuffer, NeedsFormat, HasBackBuffer},
    {RequirementKind::TextureSize, "texture", ">=", "N|WxH",
     "textures at least N x N, or W wide and H high", "texture>=4096x2048", "texture size",
     false, ReadTextureSize, WriteTextureSize, MeetsTextureSize, NeedsTextureSize, HasTextureSize},
    {RequirementKind::Mipmaps, "mipmaps", "", "", "mipmapped textures", "mipmaps", "mipmaps",
     false, ReadNothing, WriteNothing, MeetsMipmaps, NeedsMipmaps, HasMipmaps},
    {RequirementKind::NonPow2, "nonpow2", "", "", "textures of any size, not only powers of two",
     "nonpow2", "texture sizes", false, ReadNothing, WriteNothing, MeetsNonPow2, NeedsNonPow2, HasPow2},
    {RequirementKind::NonSquare, "nonsquare", "", "", "textures that are not square",
     "nonsquare", "texture shapes", false, ReadNothing, WriteNothing, MeetsNonSquare, NeedsNonSquare, HasSquare},
};
// The header declares the array without a size, so other files cannot measure it and need this
// count to loop over it.
const size_t kRequirementWordsCount = sizeof(kRequirementWords) / sizeof(kRequirementWords[0]);

// A linear search by kind, so rows can be reordered freely as long as each kind keeps its own.
const RequirementWord& WordOf(RequirementKind kind) {
  for (const RequirementWord& word : kRequirementWords) {
    if (word.kind == kind) return word;
  }
  return kRequirementWords[0];  // every kind has its row; a test holds the table to that
}

std::string RequirementWordsHelp() {
  std::string help;
  for (const RequirementWord& word : kRequirementWords) {
    std::string written = std::string("  ") + word.name + word.op + word.value;
    // Pads to column 36 so that the explanations line up. The longest row, "
    // vp=pure|hardware|mixed|software", takes 33 characters; one of 36 or more would run straight
    // into its help.
    if (written.size() < 36) written.resize(36, ' ');
    help += written + word.help + "\n";
  }
  return help + "A shell reads '>' itself: quote those words ('vs>=2.0').\n";
}

}  // namespace requirements
