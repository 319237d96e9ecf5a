// Every line the writer can compose reads back to its fields and writes back to its bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "report_reader/report_document.h"
#include "report_language/report_grammar.h"
#include "report_language/report_lines.h"
#include "tests/report_text.h"

namespace {

using report_grammar::CapsLineFields;

// Returns the line with its closing newline. ReadCapsLine takes a line without one, so callers cut
// off the last character before reading it.
std::string Composed(const D3DCAPS9& caps, DWORD flags, D3DFORMAT display, D3DFORMAT backBuffer) {
  char line[kCapsLineSize];
  ComposeCapsLine(line, sizeof(line), &caps, flags, display, backBuffer);
  return line;
}

// Seven device types times five shader pairs give 35 records. The types include values that have
// no name in D3DDEVTYPE, and the pairs include versions with and without their upper 16 bits, so
// numbers of many shapes pass through both the writer and the reader.
std::vector<D3DCAPS9> CapsRecords() {
  std::vector<D3DCAPS9> records;
  const D3DDEVTYPE types[] = {D3DDEVTYPE_HAL, D3DDEVTYPE_REF, D3DDEVTYPE_SW,
                              static_cast<D3DDEVTYPE>(0), static_cast<D3DDEVTYPE>(4),
                              static_cast<D3DDEVTYPE>(0xABCDEF), static_cast<D3DDEVTYPE>(0x7FFFFFFF)};
  const DWORD shaders[][2] = {{0xFFFE0101, 0xFFFF0104}, {0x0300, 0x0300}, {0, 0},
                              {0xFFFF, 0x00FF}, {0x0A0B, 0x0100}};
  UINT ordinal = 0;
  for (const D3DDEVTYPE type : types) {
    for (const auto& shader : shaders) {
      D3DCAPS9 caps = report_text::Caps(ordinal, type, shader[0], shader[1]);
      caps.TextureCaps = ordinal * 0x1111;  // every mix of the three texture bits
      // Ordinals divisible by three give a stream count of 0, so a zero is read back as well as
      // counts of several digits.
      caps.MaxStreams = ordinal % 3 == 0 ? 0 : 16 * ordinal;
      // Ordinals divisible by four give the largest DWORD, the longest decimal number the field
      // can hold.
      caps.MaxVertexShaderConst = ordinal % 4 == 0 ? 0xFFFFFFFF : 100 + ordinal;
      // The remainder keeps the shift below 32; shifting a 32-bit value by its full width or more
      // is undefined.
      caps.MaxTextureWidth = 1u << (ordinal % 32);
      caps.MaxTextureHeight = ordinal * 977;
      records.push_back(caps);
      // Runs 0, 13, 104, 741, 5200 and so on. UINT arithmetic wraps modulo 2^32, so the later
      // products stay well defined.
      ordinal = ordinal * 7 + 13;  // ordinals of every length
    }
  }
  return records;
}

// Takes its formats from the grammar's own table, so a row added there is tested without a change
// here. The two appended formats cover the path where the words are left blank.
std::vector<D3DFORMAT> Formats() {
  std::vector<D3DFORMAT> formats;
  for (size_t i = 0; i < report_grammar::kFormatWordsCount; ++i) {
    formats.push_back(report_grammar::kFormatWords[i].format);
  }
  formats.push_back(D3DFMT_UNKNOWN);
  formats.push_back(D3DFMT_D16);  // a format without words
  return formats;
}

TEST(ReportGrammar, EveryComposedLineReadsBackAndWritesTheSameBytes) {
  // 0xF0 sets the four bits that have words, 0x0F sets bits outside them, and the others are
  // single bits and pairs.
  const DWORD flagSets[] = {0, 0x20, 0x40, 0x80, 0x50, 0x10, 0xF0, 0x60, 0x0F};
  size_t lines = 0;
  for (const D3DCAPS9& caps : CapsRecords()) {
    for (const DWORD flags : flagSets) {
      for (const D3DFORMAT display : Formats()) {
        // The third choice repeats the display format, so the same words stand twice in one line
        // and the reader must not confuse the two places.
        for (const D3DFORMAT backBuffer : {D3DFMT_A8R8G8B8, D3DFMT_UNKNOWN, display}) {
          const std::string line = Composed(caps, flags, display, backBuffer);
          // Checked before the line is cut below, since dropping the last character is right only
          // when it is the newline.
          ASSERT_EQ('\n', line.back());
          CapsLineFields fields;
          std::string expected;
          // ReadCapsLine fills fields on success; on failure, expected tells which piece of the
          // grammar was missing, and the message prints it.
          ASSERT_TRUE(report_grammar::ReadCapsLine(line.substr(0, line.size() - 1), fields, expected))
              << line << "expected " << expected;
          // The comparison goes through FieldsFromCaps instead of the raw arguments because a line
          // cannot hold all of them: two formats with the same words, for example, come back as
          // one.
          ASSERT_EQ(report_grammar::FieldsFromCaps(caps, flags, display, backBuffer), fields) << line;
          char again[kCapsLineSize];
          report_grammar::ComposeCapsFields(again, sizeof(again), fields);
          // Comparing with the std::string reads again as text up to its terminator, so what lies
          // behind it in the buffer does not matter.
          ASSERT_EQ(line, again);
          ++lines;
        }
      }
    }
  }
  // Guards against loops that pass because they ran too seldom. 35 records, 9 flag sets and 3 back
  // buffers make 945 lines for each display format, so at least 11 formats are needed to exceed
  // 10000.
  EXPECT_GT(lines, 10000u);
}

TEST(ReportGrammar, FormatsThatShareWordsReadAsTheFirst) {
  CapsLineFields fields;
  std::string expected;
  const D3DCAPS9 caps = report_text::Caps(0, D3DDEVTYPE_HAL, 0x0200, 0x0200);
  // Both formats are written as 8:8:8:8 ABGR, so the line cannot tell X8B8G8R8 from A8B8G8R8, and
  // the reader settles on the one that comes first in the table.
  const std::string line = Composed(caps, 0x40, D3DFMT_X8B8G8R8, D3DFMT_A8B8G8R8);
  ASSERT_TRUE(report_grammar::ReadCapsLine(line.substr(0, line.size() - 1), fields, expected));
  EXPECT_EQ(D3DFMT_A8B8G8R8, fields.adapterFormat);
  EXPECT_EQ(D3DFMT_A8B8G8R8, fields.backBufferFormat);
}

struct AdapterCase {
  const char* description;
  const char* driver;
  const char* deviceName;
};

// The driver and the device name are read from the right: a description may hold the
// separators themselves.
TEST(ReportGrammar, AdapterLinesReadBackFieldForField) {
  // The third description holds quotes and double blanks, the pieces the line itself is divided
  // by; the fourth ends in a quote, so two quotes stand together before the blanks. The last mixes
  // UTF-8 with bytes that are not valid UTF-8, which must pass unchanged.
  const AdapterCase cases[] = {
      {"NVIDIA GeForce GTX 470", "nvd3dum.dll", "\\\\.\\DISPLAY1"},
      {"", "", ""},
      {"Card 'Pro'  Edition  \"X\"", "drv.dll", "\\\\.\\DISPLAY2"},
      {"ends in a quote'", "d", "n"},
      {"\xe3\x83\x93\xe3\x83\x87\xe3\x82\xaa \x8e\x9f", "drv.dll", "\\\\.\\DISPLAY3"},
  };
  for (const AdapterCase& c : cases) {
    SCOPED_TRACE(c.description);
    fake::Machine machine;
    machine.AddAdapter().Named(c.description, c.driver, c.deviceName);
    fake::Direct3D9 runtime(machine);
    const std::string report = report_text::ReportBuilder("PC").Adapters(runtime).text();
    const report_reader::ReportDocument document = report_reader::ReadDocument(report);
    // The streamed part is evaluated only when the assertion fails, so problems[0] is not touched
    // while the list is empty.
    ASSERT_TRUE(document.problems.empty()) << document.problems[0].expected;
    ASSERT_EQ(1u, document.adapters.size());
    EXPECT_EQ(c.description, document.adapters[0].description);
    EXPECT_EQ(c.driver, document.adapters[0].driver);
    EXPECT_EQ(c.deviceName, document.adapters[0].deviceName);
    EXPECT_EQ(report, report_reader::WriteBack(document));
  }
}

// What cannot be told apart is at least written back to the same bytes.
TEST(ReportGrammar, ADriverHoldingTheSeparatorStillWritesBackIdentically) {
  fake::Machine machine;
  // The line begins Adapter#0  'Card'  odd'  driver. Read from the right, the last quote followed
  // by two blanks ends the description, so odd moves from the driver into it. Joining the pieces
  // again still gives the same bytes.
  machine.AddAdapter().Named("Card", "odd'  driver", "n  \"m");
  fake::Direct3D9 runtime(machine);
  const std::string report = report_text::ReportBuilder("PC").Adapters(runtime).text();
  const report_reader::ReportDocument document = report_reader::ReadDocument(report);
  ASSERT_TRUE(document.problems.empty());
  EXPECT_EQ("Card'  odd", document.adapters[0].description);
  EXPECT_EQ(report, report_reader::WriteBack(document));
}

TEST(ReportGrammar, WholeReportsWriteBackInTheirOwnLineEnds) {
  for (const bool crlf : {false, true}) {
    SCOPED_TRACE(crlf ? "CRLF" : "LF");
    fake::Direct3D9 runtime(report_text::TwoAdapters());
    const D3DCAPS9 hal = report_text::Caps(0, D3DDEVTYPE_HAL, 0x0300, 0x0300);
    const D3DCAPS9 ref = report_text::Caps(1, D3DDEVTYPE_REF, 0x0101, 0x0104);
    const std::string report = report_text::ReportBuilder("WORKSTATION", crlf)
                                   .Adapters(runtime)
                                   .Candidate(hal, 0x50, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 2)
                                   .Candidate(ref, 0x20, D3DFMT_R5G6B5, D3DFMT_R5G6B5)
                                   .text();
    const report_reader::ReportDocument document = report_reader::ReadDocument(report);
    ASSERT_TRUE(document.problems.empty()) << document.problems[0].expected;
    EXPECT_EQ("WORKSTATION", document.computerName);
    ASSERT_EQ(2u, document.adapters.size());
    EXPECT_EQ("Second Card", document.adapters[1].description);
    ASSERT_EQ(3u, document.candidates.size());
    EXPECT_EQ(6u, document.candidates[0].line);
    EXPECT_EQ(8u, document.candidates[2].line);
    EXPECT_EQ(report, report_reader::WriteBack(document));
  }
}

TEST(ReportGrammar, HeaderOnlyReportsWriteBack) {
  // Covers a plain header, one with an empty computer name and CRLF line ends, and one with a
  // further empty line, which must not be lost in the write-back.
  for (const std::string report : {"PC\n\n", "\r\n\r\n", "PC\n\n\n"}) {
    const report_reader::ReportDocument document = report_reader::ReadDocument(report);
    EXPECT_TRUE(document.problems.empty()) << report;
    EXPECT_EQ(report, report_reader::WriteBack(document));
  }
}

}  // namespace
