// The report's adapter block and candidate lines, byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "report_language/report_grammar.h"
#include "report_language/report_lines.h"
#include "tests/fake_direct3d9.h"

namespace {

// Sets the fields that the line prints, so the expected texts do not depend on the values MakeCaps
// chooses. A version's major number is in its second lowest byte and its minor number in the
// lowest: 0x0104 reads as 1.4.
D3DCAPS9 Caps(DWORD ordinal, D3DDEVTYPE type, DWORD vs, DWORD ps) {
  D3DCAPS9 caps = fake::MakeCaps(ordinal, type);
  caps.VertexShaderVersion = vs;
  caps.PixelShaderVersion = ps;
  caps.MaxStreams = 16;
  caps.MaxVertexShaderConst = 96;
  caps.TextureCaps = D3DPTEXTURECAPS_MIPMAP;
  caps.MaxTextureWidth = 2048;
  caps.MaxTextureHeight = 1024;
  return caps;
}

std::string Line(const D3DCAPS9& caps, DWORD flags, D3DFORMAT adapterFormat,
                 D3DFORMAT backBufferFormat) {
  char line[kCapsLineSize];
  // A composer that forgot its terminator would leave the x characters visible in the returned
  // text, where zeroed memory would hide it.
  std::memset(line, 'x', sizeof(line));
  ComposeCapsLine(line, sizeof(line), &caps, flags, adapterFormat, backBufferFormat);
  return line;
}

struct LineCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  D3DCAPS9 caps;
  DWORD flags;
  D3DFORMAT adapterFormat;
  D3DFORMAT backBufferFormat;
  const char* expected;
};

// GoogleTest finds this by the argument's type. Without it, a failure would print the raw bytes of
// the structure, D3DCAPS9 included.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// The flags map as 0x20 to _SOFTWARE_, 0x40 to _HARDWARE_, 0x80 to _MIXED_ and 0x10 to _PURE_, so
// 0x50 shows two words. A device type without a name is written in hexadecimal, as 0x4. A format
// without words leaves its place empty, but the blanks around it stay.
const LineCase kLines[] = {
    {"halHardware", Caps(0, D3DDEVTYPE_HAL, 0xFFFE0101, 0xFFFF0104), 0x40, D3DFMT_X8R8G8B8,
     D3DFMT_X8R8G8B8,
     "#0  Vertex: 1.1  Pixel: 1.4 HAL  _HARDWARE_  .MaxStreams:16  .MaxVConst:96 8:8:8:8 _RGB"
     "  8:8:8:8 _RGB  2^n:0  sq:0  mm:1  w:2048 h:1024\n"},
    {"pureHardwareShowsHardwareThenPure", Caps(1, D3DDEVTYPE_REF, 0x0300, 0x0300), 0x50,
     D3DFMT_R5G6B5, D3DFMT_A8R8G8B8,
     "#1  Vertex: 3.0  Pixel: 3.0 REF  _HARDWARE_  _PURE_  .MaxStreams:16  .MaxVConst:96"
     " 5:6:5 RGB  8:8:8:8 ARGB  2^n:0  sq:0  mm:1  w:2048 h:1024\n"},
    {"softwareOnSw", Caps(2, D3DDEVTYPE_SW, 0, 0), 0x20, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5,
     "#2  Vertex: 0.0  Pixel: 0.0 SW  _SOFTWARE_  .MaxStreams:16  .MaxVConst:96 1:5:5:5 _RGB"
     "  1:5:5:5 ARGB  2^n:0  sq:0  mm:1  w:2048 h:1024\n"},
    {"mixed", Caps(0, D3DDEVTYPE_HAL, 0x0200, 0x0200), 0x80, D3DFMT_A2R10G10B10,
     D3DFMT_A2R10G10B10,
     "#0  Vertex: 2.0  Pixel: 2.0 HAL  _MIXED_  .MaxStreams:16  .MaxVConst:96 1:10:10:10 ARGB"
     "  1:10:10:10 ARGB  2^n:0  sq:0  mm:1  w:2048 h:1024\n"},
    {"unknownDeviceTypeAndNoFlags", Caps(0, static_cast<D3DDEVTYPE>(4), 0x0101, 0x0101), 0,
     D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8,
     "#0  Vertex: 1.1  Pixel: 1.1 0x4  .MaxStreams:16  .MaxVConst:96 8:8:8:8 _RGB  8:8:8:8 _RGB"
     "  2^n:0  sq:0  mm:1  w:2048 h:1024\n"},
    {"formatsWithoutWords", Caps(0, D3DDEVTYPE_HAL, 0x0101, 0x0101), 0x20, D3DFMT_D16,
     static_cast<D3DFORMAT>(99),
     "#0  Vertex: 1.1  Pixel: 1.1 HAL  _SOFTWARE_  .MaxStreams:16  .MaxVConst:96   "
     "  2^n:0  sq:0  mm:1  w:2048 h:1024\n"},
};

class CapsLine : public testing::TestWithParam<LineCase> {};

TEST_P(CapsLine, IsComposedWordForWord) {
  const LineCase& c = GetParam();
  EXPECT_EQ(c.expected, Line(c.caps, c.flags, c.adapterFormat, c.backBufferFormat));
}

INSTANTIATE_TEST_SUITE_P(ReportLines, CapsLine, testing::ValuesIn(kLines),
                         [](const testing::TestParamInfo<LineCase>& info) {
                           return std::string(info.param.name);
                         });

// Each bit alone, so that one read for another shows; other bits never count.
TEST(ReportLines, TextureBitsAreEachZeroOrOne) {
  // The added 0x1 is a bit the line does not show, and the fourth case sets all bits except the
  // three shown; both must leave the zeros alone.
  const struct {
    DWORD textureCaps;
    const char* shown;
  } cases[] = {
      {D3DPTEXTURECAPS_POW2 | 0x1, "  2^n:1  sq:0  mm:0  w:2048 h:1024\n"},
      {D3DPTEXTURECAPS_SQUAREONLY, "  2^n:0  sq:1  mm:0  w:2048 h:1024\n"},
      {D3DPTEXTURECAPS_MIPMAP | 0x1, "  2^n:0  sq:0  mm:1  w:2048 h:1024\n"},
      {0xFFFFFFFF & ~(D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY | D3DPTEXTURECAPS_MIPMAP),
       "  2^n:0  sq:0  mm:0  w:2048 h:1024\n"},
      {D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_SQUAREONLY | D3DPTEXTURECAPS_MIPMAP,
       "  2^n:1  sq:1  mm:1  w:2048 h:1024\n"},
  };
  for (const auto& c : cases) {
    D3DCAPS9 caps = Caps(0, D3DDEVTYPE_HAL, 0, 0);
    caps.TextureCaps = c.textureCaps;
    const std::string line = Line(caps, 0x20, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8);
    EXPECT_NE(std::string::npos, line.find(c.shown)) << std::hex << c.textureCaps << ": " << line;
  }
}

TEST(ReportLines, EveryFlagWordIsWrittenInItsOrder) {
  // _PURE_ comes last although 0x10 is the lowest of the four bits, so the order is not simply
  // that of the bits. The search text runs from the device type to .MaxStreams, which leaves no
  // room for a further word.
  const std::string line =
      Line(Caps(0, D3DDEVTYPE_HAL, 0, 0), 0xF0, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8);
  EXPECT_NE(std::string::npos,
            line.find(" HAL  _SOFTWARE_  _HARDWARE_  _MIXED_  _PURE_  .MaxStreams")) << line;
}

TEST(ReportLines, ALineNeverOutgrowsItsBuffer) {
  // Makes the numbers as long as they get: 4294967295 for the DWORD fields, 255.255 for the shader
  // versions and eight hexadecimal digits for the device type.
  D3DCAPS9 caps = Caps(0xFFFFFFFF, static_cast<D3DDEVTYPE>(0x7FFFFFFF), 0xFFFF, 0xFFFF);
  caps.MaxStreams = caps.MaxVertexShaderConst = caps.MaxTextureWidth = caps.MaxTextureHeight =
      0xFFFFFFFF;
  char line[64];
  std::memset(line, 'x', sizeof(line));
  // The composer is told 40 while the array has 64 bytes, so writing too far lands in the x
  // characters and can be seen without damaging other memory.
  ComposeCapsLine(line, 40, &caps, 0xF0, D3DFMT_A16B16G16R16, D3DFMT_A16B16G16R16);
  // The terminator takes one of the 40 bytes, so a cut line holds 39 characters, and index 40 is
  // the first byte outside the size given.
  EXPECT_EQ(39u, std::strlen(line));
  EXPECT_EQ('x', line[40]) << "wrote past the given size";
  // Unbounded, the longest line still fits the report's buffer.
  EXPECT_LT(Line(caps, 0xF0, D3DFMT_A16B16G16R16, D3DFMT_A16B16G16R16).size(), kCapsLineSize);
}

TEST(ReportLines, FormatWordsTable) {
  // The expected words are written out here instead of being taken from the grammar's table, so a
  // slip in the table cannot confirm itself. Formats 32 and 33 share their words.
  const struct {
    UINT format;
    const char* words;
  } cases[] = {
      {20, "8:8:8 RGB"},       {21, "8:8:8:8 ARGB"},    {22, "8:8:8:8 _RGB"},
      {23, "5:6:5 RGB"},       {24, "1:5:5:5 _RGB"},    {25, "1:5:5:5 ARGB"},
      {26, "4:4:4:4 ARGB"},    {27, "3:3:2 RGB"},       {28, "8 A"},
      {29, "8:3:3:2 ARGB"},    {30, "4:4:4:4 _RGB"},    {31, "2:10:10:10 ARGB"},
      {32, "8:8:8:8 ABGR"},    {33, "8:8:8:8 ABGR"},    {34, "16:16 GR"},
      {35, "1:10:10:10 ARGB"}, {36, "16:16:16:16 ARGB"}, {40, "8:8 Ai"},
      {41, "8 i"},             {50, "8 Lum"},           {51, "8:8 A,Lum"},
      {52, "4:4 A,Lum"},       {81, "16 Lum"},
  };
  for (const auto& c : cases) {
    char text[32];
    // The filler shows a missing terminator, since the comparison would run on into the #
    // characters.
    std::memset(text, '#', sizeof(text));
    char* end = AppendFormatWords(text, static_cast<D3DFORMAT>(c.format));
    EXPECT_STREQ(c.words, text) << "format " << c.format;
    // The returned pointer stands on the terminator, so a caller can append the next piece there
    // without measuring the text.
    EXPECT_EQ(text + std::strlen(c.words), end) << "format " << c.format;
  }
  for (size_t i = 0; i < report_grammar::kFormatWordsCount; ++i) {
    // Strictly greater, because the room must also hold the terminator.
    EXPECT_GT(report_grammar::kFormatWordsRoom, std::strlen(report_grammar::kFormatWords[i].words))
        << "the composer's room for format words";
  }
  for (const UINT format : {0u, 1u, 37u, 80u, 0x31545844u}) {
    // An unknown format must return the same pointer and write nothing, not even a terminator, so
    // the text already there survives.
    char text[4] = "abc";
    EXPECT_EQ(text, AppendFormatWords(text, static_cast<D3DFORMAT>(format))) << format;
    EXPECT_STREQ("abc", text) << "format " << format;
  }
}

std::string AdapterBlock(fake::Direct3D9& runtime) {
  // WriteAdapterList writes to a FILE, so the text takes the way through a temporary file, which
  // disappears when it is closed.
  FILE* file = std::tmpfile();
  WriteAdapterList(file, &runtime);
  // Moves back to the start; reading from where the writing stopped would find nothing.
  std::rewind(file);
  std::string text;
  // c is an int so that EOF stays distinct from the byte 0xFF, which a char could not guarantee.
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(file);
  return text;
}

// An adapter is listed only when its identifier call answers exactly S_OK: a failure, and
// any other success code, leave it out.
TEST(AdapterList, OneLinePerReadableAdapterThenAnEmptyLine) {
  fake::Machine machine;
  machine.AddAdapter("First Card").Named("First Card", "first.dll", "\\\\.\\DISPLAY1");
  machine.AddAdapter().Named("Hidden", "hidden.dll", "\\\\.\\DISPLAY2");
  machine.AddAdapter().Named("Third Card", "third.dll", "\\\\.\\DISPLAY3");
  // E_FAIL is a failure, while the other two pass the SUCCEEDED test, so a writer that used that
  // macro would list the hidden adapter.
  for (const HRESULT answer : {E_FAIL, S_FALSE, D3DOK_NOAUTOGEN}) {
    SCOPED_TRACE(testing::Message() << "the second adapter answers 0x" << std::hex << answer);
    // Made anew for each answer, so the calls recorded and the count up to the second call start
    // from zero.
    fake::Direct3D9 runtime(machine);
    runtime.FailCall("GetAdapterIdentifier", answer, 2);
    // The third card keeps its ordinal 2: the gap stays visible, because the number must name the
    // same adapter to Direct3D.
    EXPECT_EQ("Adapter#0  'First Card'  first.dll  \"\\\\.\\DISPLAY1\"\n"
              "Adapter#2  'Third Card'  third.dll  \"\\\\.\\DISPLAY3\"\n"
              "\n",
              AdapterBlock(runtime));
    for (const fake::Call& call : runtime.CallsTo("GetAdapterIdentifier")) {
      EXPECT_EQ(0u, call.args[1]) << "flags";
    }
  }
}

TEST(AdapterList, NoAdaptersGiveASingleEmptyLine) {
  // The empty line ends the adapter block even when the block has no lines, so a reader still
  // finds where the candidates begin.
  fake::Direct3D9 runtime(fake::Machine{});
  EXPECT_EQ("\n", AdapterBlock(runtime));
}

TEST(AdapterList, AnIdentifierWithoutTerminatorsIsPrintedWithinItsFields) {
  fake::Machine machine;
  D3DADAPTER_IDENTIFIER9& id = machine.AddAdapter().identifier;
  // Fills the arrays to their last byte, leaving no terminator. A writer that printed them as
  // ordinary strings would run on into the next field.
  std::memset(id.Driver, 'd', sizeof(id.Driver));
  std::memset(id.Description, 'D', sizeof(id.Description));
  std::memset(id.DeviceName, 'n', sizeof(id.DeviceName));
  fake::Direct3D9 runtime(machine);
  // The field sizes set the limits: 512 characters each for description and driver and 32 for the
  // device name. The description is printed first, although the driver is filled first above.
  const std::string expected = "Adapter#0  '" + std::string(512, 'D') + "'  " +
                               std::string(512, 'd') + "  \"" + std::string(32, 'n') + "\"\n\n";
  EXPECT_EQ(expected, AdapterBlock(runtime));
}

TEST(AdapterList, ControlCharactersInAnIdentifierNeverBreakTheLine) {
  fake::Machine machine;
  machine.AddAdapter().Named("Two\nLines\r", "tab\tdriver.dll", "\x1b[0m\x7f");
  fake::Direct3D9 runtime(machine);
  // Each control character becomes one question mark, so the lengths stay the same. Of the escape
  // sequence, the ESC byte is replaced and the printable [0m stays; the DEL byte, 0x7F, counts as
  // a control character too.
  EXPECT_EQ("Adapter#0  'Two?Lines?'  tab?driver.dll  \"?[0m?\"\n\n", AdapterBlock(runtime));
}

}  // namespace
