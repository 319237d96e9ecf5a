// Names in the customer's code page: with --codepage the reader reads a report's bytes in the
// Windows code page of the PC that wrote it, so that the report as Capscout wrote it and the same
// report saved again as Unicode are one report; without it the bytes stay as they are and a note
// names the option. The conversion is the system's own, in both lanes.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "tests/reader_fixture.h"
#include "tests/report_text.h"

namespace {

using reader_test::ReaderCommand;

// A customer's report: the computer's and the card's names in `bytes` of a code page.
std::string ReportWithNames(const std::string& computer, const std::string& card) {
  const D3DCAPS9 hal = report_text::Caps(0, D3DDEVTYPE_HAL, 0x0300, 0x0300);
  return report_text::ReportBuilder(computer, true)
      .Raw("Adapter#0  '" + card + "'  card.dll  \"\\\\.\\DISPLAY1\"")
      .Raw("")
      .Candidate(hal, 0x40, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8)
      .text();
}

// "ПК-ВАСЯ" and "Видеокарта" in code page 1251, and in UTF-8.
const std::string kComputer1251 = "\xcf\xca-\xc2\xc0\xd1\xdf";
const std::string kCard1251 = "\xc2\xe8\xe4\xe5\xee\xea\xe0\xf0\xf2\xe0";
const std::string kComputer = "\xd0\x9f\xd0\x9a-\xd0\x92\xd0\x90\xd0\xa1\xd0\xaf";
const std::string kCard = "\xd0\x92\xd0\xb8\xd0\xb4\xd0\xb5\xd0\xbe\xd0\xba\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0";

using CodePageTest = ReaderCommand;

TEST_F(CodePageTest, AReportReadInItsCodePageIsTheReportSavedAgainAsUnicode) {
  const std::string asWritten = File("written.txt", ReportWithNames(kComputer1251, kCard1251));
  const std::string resaved = File("resaved.txt", ReportWithNames(kComputer, kCard));
  // As Notepad saves "Unicode": UTF-16LE with its mark (the names are of one- and two-byte
  // characters).
  std::string utf16 = "\xff\xfe";
  const std::string text = ReportWithNames(kComputer, kCard);
  for (size_t at = 0; at < text.size(); ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    const unsigned unit = byte < 0x80 ? byte : ((byte & 0x1F) << 6) | (static_cast<unsigned char>(text[++at]) & 0x3F);
    utf16 += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  }
  const std::string unicode = File("unicode.txt", utf16);

  EXPECT_EQ(0, Run({"summary", asWritten}));
  EXPECT_NE(std::string::npos, out.find("Computer: \\xcf\\xca-\\xc2\\xc0\\xd1\\xdf\n")) << out;
  EXPECT_EQ("capscout-report: " + asWritten + ": line 1 holds names that are not UTF-8, shown as \\xNN: "
            "give --codepage with the code page of the Windows that wrote it, such as 1251 (Cyrillic) "
            "or 1252 (Western European)\n", err);
  EXPECT_EQ(1, Run({"compare", asWritten, resaved}));

  for (const std::string name : {"1251", "cp1251", "Windows-1251"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(0, Run({"summary", "--codepage", name, asWritten}));
    EXPECT_EQ("", err);
    EXPECT_NE(std::string::npos, out.find("Computer: " + kComputer + "\n")) << out;
    EXPECT_NE(std::string::npos, out.find("'" + kCard + "'")) << out;
    EXPECT_EQ(0, Run({"compare", "--codepage=" + name, asWritten, resaved})) << out;
    EXPECT_EQ(0, Run({"compare", "--codepage", name, asWritten, unicode})) << out;
  }
  // A report that is Unicode already is read as it is: the code page is for bytes only.
  EXPECT_EQ(0, Run({"json", "--codepage", "1252", resaved}));
  EXPECT_EQ(kComputer, nlohmann::json::parse(out)["computer"]);
  EXPECT_EQ(0, Run({"json", "--codepage", "1251", asWritten}));
  EXPECT_EQ(kComputer, nlohmann::json::parse(out)["computer"]);
  EXPECT_EQ(kCard, nlohmann::json::parse(out)["adapters"][0]["description"]);

  EXPECT_EQ(2, Run({"summary", "--codepage", "1999", asWritten}));
  EXPECT_EQ("", out);
  EXPECT_NE(std::string::npos, err.find("'1999' is not a code page Windows writes its ANSI text in: 874 (Thai), "))
      << err;
  EXPECT_EQ(2, Run({"summary", asWritten, "--codepage"}));
}

// Every code page Windows writes ANSI text in, single- and double-byte, with a name in it.
TEST_F(CodePageTest, EveryWindowsAnsiCodePageIsReadThroughTheSystemsConversion) {
  struct Case {
    const char* page;
    std::string bytes, letters;
  };
  const Case cases[] = {
      {"874", "\xa1", "\xe0\xb8\x81"},
      {"932", "\x83\x65\x83\x58\x83\x67", "\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88"},
      {"936", "\xb2\xe2\xca\xd4", "\xe6\xb5\x8b\xe8\xaf\x95"},
      {"949", "\xc5\xd7\xbd\xba\xc6\xae", "\xed\x85\x8c\xec\x8a\xa4\xed\x8a\xb8"},
      {"950", "\xb4\xfa\xb8\xd5", "\xe6\xb8\xac\xe8\xa9\xa6"},
      {"1250", "\xb9", "\xc4\x85"},
      {"1251", "\xcf\xca", "\xd0\x9f\xd0\x9a"},
      {"1252", "\xfc", "\xc3\xbc"},
      {"1253", "\xc1", "\xce\x91"},
      {"1254", "\xfe", "\xc5\x9f"},
      {"1255", "\xf9", "\xd7\xa9"},
      {"1256", "\xc7", "\xd8\xa7"},
      {"1257", "\xe0", "\xc4\x85"},
      {"1258", "\xe0", "\xc3\xa0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    const std::string report = File(std::string(c.page) + ".txt", ReportWithNames("PC-" + c.bytes, "Card " + c.bytes));
    EXPECT_EQ(0, Run({"summary", "--codepage", c.page, report})) << err;
    EXPECT_NE(std::string::npos, out.find("Computer: PC-" + c.letters + "\n")) << out;
    EXPECT_NE(std::string::npos, out.find("'Card " + c.letters + "'")) << out;
  }
}

}  // namespace
