// capscout-report on reports as they arrive from customers: saved again in another encoding,
// pasted with blanks at their line ends, or not reports at all.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "report_reader/report_recognition.h"
#include "report_reader/text_encoding.h"
#include "tests/reader_fixture.h"
#include "tests/report_text.h"

namespace {

using reader_test::ReaderCommand;
using report_text::Count;
using report_reader::TextDecoder;
using report_reader::TextEncoding;

// A report Capscout wrote under Wine (CRLF line ends).
std::string RealReport() {
  // Binary mode keeps the CRLF pairs as they are on disk; text mode on Windows would turn them
  // into LF. A file that cannot be opened gives an empty string, which the size check in the first
  // test below catches.
  std::ifstream in(CAPSCOUT_READER_CORPUS "wine-default", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A report whose adapter names are in three scripts, as UTF-8.
std::string NamedReport() {
  fake::Machine machine;
  machine.AddAdapter().Named("Видеокарта Ω", "vk.dll", "\\\\.\\DISPLAY1");
  machine.AddAdapter().Named("显卡 \xF0\x9F\x96\xA5", "gpu.dll", "\\\\.\\DISPLAY2");  // U+1F5A5: a surrogate pair
  fake::Direct3D9 runtime(machine);
  const D3DCAPS9 caps = report_text::Caps(1, D3DDEVTYPE_HAL, 0x0300, 0x0300);
  // The second argument asks for CRLF line ends, which the tests look for again after the text has
  // been through UTF-16.
  return report_text::ReportBuilder("ПК", true).Adapters(runtime)
      .Candidate(caps, 0x40, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8).text();
}

// UTF-8 text as UTF-16, with or without its byte-order mark.
std::string Utf16(const std::string& utf8, bool bigEndian, bool mark) {
  // Works in two steps, from UTF-8 to 16-bit units and from units to bytes. The input must be
  // well-formed UTF-8: lengths are taken from the lead byte, and the bytes after it are used
  // without a check.
  std::u16string units;
  // The mark is added as a unit and not as bytes, so it takes the same byte order as the text: FF
  // FE for little endian, FE FF for big endian.
  if (mark) units += u'\xFEFF';
  for (size_t i = 0; i < utf8.size();) {
    // Where char is signed, a lead byte of 0x80 or more would be negative and would pass for ASCII
    // in the comparison below, hence the cast.
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three and
    // 0x07 for four.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    // Each following byte adds six bits. E2 82 AC starts as 0x2, becomes 0x82 and ends as 0x20AC,
    // the euro sign.
    for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += length;
    // A code point above 0xFFFF needs two units. For U+1F5A5 the remainder is 0xF5A5; its upper
    // bits, 0x3D, give D83D and its lower ten, 0x1A5, give DDA5.
    if (c >= 0x10000) {
      units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(c);
    }
  }
  std::string bytes;
  for (const char16_t unit : units) {
    // Splitting by shift and mask makes the result independent of the byte order of the machine
    // that runs the test.
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

std::string Utf8WithMark(const std::string& text) { return "\xEF\xBB\xBF" + text; }

// Takes its argument by value, so the caller's document keeps the key. The encoding is the one
// entry allowed to differ between a report and its saved-again copy.
nlohmann::json WithoutEncoding(nlohmann::json json) {
  json.erase("encoding");
  return json;
}

struct Encoded {
  const char* name;
  // A plain function pointer is enough, since the lambdas in the table capture nothing and convert
  // to it.
  std::string (*encode)(const std::string&);
  const char* encoding;  // as the JSON document names it
};

// The encoding expected is that of the outer layer: a UTF-8 mark carried inside UTF-16 is dropped
// without changing the name, and two UTF-8 marks are reported like one.
const Encoded kEncodings[] = {
    {"UTF-8 with mark", Utf8WithMark, "UTF-8 with mark"},
    {"UTF-16LE with mark", [](const std::string& t) { return Utf16(t, false, true); }, "UTF-16LE"},
    {"UTF-16BE with mark", [](const std::string& t) { return Utf16(t, true, true); }, "UTF-16BE"},
    // A file marked twice: iconv -t UTF-16 of a file with a UTF-8 mark, or two editors in turn.
    {"UTF-16LE of UTF-8 with mark", [](const std::string& t) { return Utf16(Utf8WithMark(t), false, true); },
     "UTF-16LE"},
    {"UTF-16BE of UTF-8 with mark", [](const std::string& t) { return Utf16(Utf8WithMark(t), true, true); },
     "UTF-16BE"},
    {"UTF-8 with two marks", [](const std::string& t) { return Utf8WithMark(Utf8WithMark(t)); }, "UTF-8 with mark"},
};

TEST_F(ReaderCommand, AReportSavedAgainInAnotherEncodingReadsAsTheReportItHolds) {
  for (const std::string& report : {RealReport(), NamedReport()}) {
    // An empty or tiny report would make the comparisons below pass without proving much.
    ASSERT_GT(report.size(), 100u);
    const std::string original = File("original.txt", report);
    ASSERT_EQ(0, Run({"json", original})) << err;
    const nlohmann::json expected = nlohmann::json::parse(out);
    // The untouched report has no mark, and the reader names its encoding bytes; the encoded
    // copies must each report something else.
    EXPECT_EQ("bytes", expected["encoding"]);
    ASSERT_EQ(0, Run({"summary", original})) << err;
    // Kept aside because the runs in the loop below replace out.
    const std::string summary = out;
    for (const Encoded& e : kEncodings) {
      SCOPED_TRACE(e.name + std::string(" of ") + expected["computer"].get<std::string>());
      const std::string path = File("encoded.txt", e.encode(report));
      ASSERT_EQ(0, Run({"json", path})) << err;
      EXPECT_EQ("", err);
      const nlohmann::json json = nlohmann::json::parse(out);
      EXPECT_EQ(e.encoding, json["encoding"]);
      // The whole document is compared, so a lost character, a shifted line number or a changed
      // line end would show here, wherever it is.
      EXPECT_EQ(WithoutEncoding(expected), WithoutEncoding(json));
      EXPECT_EQ(0, Run({"summary", path})) << err;
      EXPECT_EQ(summary, out);
    }
  }
}

// Compares the names with literals instead of a second run of the reader, so an error that both
// runs shared could not hide.
TEST_F(ReaderCommand, UnicodeNamesFromUtf16AreUtf8InTheOutputs) {
  const std::string path = File("utf16.txt", Utf16(NamedReport(), false, true));
  ASSERT_EQ(0, Run({"json", path})) << err;
  const nlohmann::json json = nlohmann::json::parse(out);
  EXPECT_EQ("ПК", json["computer"]);
  EXPECT_EQ("Видеокарта Ω", json["adapters"][0]["description"]);
  EXPECT_EQ("显卡 \xF0\x9F\x96\xA5", json["adapters"][1]["description"]);
  // The name has become valid UTF-8, so the document gives it as text and no hexadecimal companion
  // is expected.
  EXPECT_FALSE(json["adapters"][1].contains("descriptionHex"));
  EXPECT_EQ("CRLF", json["lineEnd"]);
}

// looksLike is the start of what the message says after its fixed opening. A case may stop early,
// or end in a newline to pin the message to its last character.
struct NotAReport {
  const char* name;
  std::string bytes;
  const char* looksLike;
};

// The text with every LF dropped: CR alone ends its lines.
std::string WithoutLf(std::string text) {
  // remove moves the kept characters forward and erase cuts the leftover tail; both are needed to
  // shorten the string. The pair CR LF becomes CR, so the header PC with its empty line turns into
  // PC and two CRs.
  text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
  return text;
}

// The report with another computer name (its first line).
std::string NamedBy(const std::string& name, const std::string& report) {
  // The remainder starts at the first CRLF, so the new name gets the old line end. The report must
  // have CRLF line ends: without one, find returns npos and substr throws.
  return name + report.substr(report.find("\r\n"));
}

TEST_F(ReaderCommand, AFileThatIsNoReportGetsOneMessageSayingWhatItLooksLike) {
  const std::string report = RealReport();
  // The reader's own JSON and HTML serve as inputs below: files a person could hand back by
  // mistake.
  ASSERT_EQ(0, Run({"json", File("r.txt", report)}));
  const std::string json = out;
  ASSERT_EQ(0, Run({"html", File("r.txt", report)}));
  const std::string page = out;
  // Strings with NUL bytes are given their length, as the constructor would otherwise stop at the
  // first NUL. The UTF-32 case begins with the same two bytes as a UTF-16LE mark, so the two NULs
  // behind them must decide. The ZIP case has a whole report behind its signature, and the binary
  // case has an empty second line like a report's header; neither may be taken for a report.
  const NotAReport cases[] = {
      {"UTF-16LE without mark", Utf16(report, false, false), "UTF-16 text (little endian) without a byte-order mark"},
      {"UTF-16BE without mark", Utf16(report, true, false), "UTF-16 text (big endian) without a byte-order mark"},
      {"UTF-32", std::string("\xFF\xFE\0\0V\0\0\0M\0\0\0", 12), "UTF-32 text (little endian)"},
      {"the reader's JSON", json, "a JSON document"},
      {"the reader's page", page, "an HTML or XML document"},
      {"a ZIP archive", std::string("PK\x03\x04\x14\0\0\0", 8) + report, "a ZIP archive; unpack it"},
      {"notes", "Hello,\r\n\r\nhere is what the program said:\r\nVM\r\nThanks\r\n", "text, but none of its first lines"},
      {"binary", std::string("\x7F" "ELF\x01\x01\0\0\n\n\x03\0\0\0", 14), "binary data"},
      {"CR line ends", WithoutLf(report), "text whose lines end in CR alone (a report saved again with old Mac line ends); save it again"},
      {"CR line ends, short", WithoutLf(report.substr(0, 300)), "text whose lines end in CR alone"},
      {"CR line ends, its header alone", "PC\r\r", "text whose lines end in CR alone"},
      // A report but for its computer name: told so, not as text of another shape.
      {"a computer name of 1025 bytes", NamedBy(std::string(1025, 'X'), report),
       "a report whose first line, its computer name, is 1025 bytes long; a computer name is at most 1024 bytes\n"},
      {"a computer name of 2700 bytes", NamedBy(std::string(2700, 'X'), report),
       "a report whose first line, its computer name, is 2700 bytes long; a computer name is at most 1024 bytes\n"},
  };
  for (const NotAReport& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = File("not.txt", c.bytes);
    // The three commands must refuse the file alike: status 2, nothing on standard output and the
    // same message.
    for (const char* command : {"summary", "json", "html"}) {
      SCOPED_TRACE(command);
      EXPECT_EQ(2, Run({command, path}));
      EXPECT_EQ("", out);
      // Position 0 means the error output starts with this text, so no other message comes before
      // it.
      EXPECT_EQ(0u, err.find("capscout-report: " + path + ": not a report: this looks like " + c.looksLike)) << err;
      // One newline in the whole error output means one message of one line, even where the input
      // has many lines that would fail.
      EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
    }
  }
}

// The largest length still accepted; the case of 1025 bytes in the test above is the first one
// refused.
TEST_F(ReaderCommand, AComputerNameOf1024BytesIsStillAReport) {
  EXPECT_EQ(0, Run({"summary", File("r.txt", NamedBy(std::string(1024, 'X'), RealReport()))})) << err;
  EXPECT_EQ(0u, out.find("Computer: " + std::string(1024, 'X') + "\n")) << out.substr(0, 100);
}

// Short input is where recognition has the least to go by: a name and one or two empty lines must
// be enough, with either line end.
TEST_F(ReaderCommand, ShortAndHeaderOnlyReportsAreStillReports) {
  for (const char* report : {"PC\r\n\r\n", "PC\n\n\n"}) {
    SCOPED_TRACE(report);
    EXPECT_EQ(0, Run({"summary", File("header.txt", report)})) << err;
    EXPECT_EQ(0u, out.find("Computer: PC\n")) << out;
  }
}

TEST_F(ReaderCommand, BlanksAtLineEndsAreReadWithoutThemWithOneNote) {
  const std::string report = RealReport();
  ASSERT_EQ(0, Run({"json", File("r.txt", report)}));
  const nlohmann::json expected = nlohmann::json::parse(out);
  // Every line padded, some with tabs, the CR kept at the end as an editor keeps it.
  std::string padded, changed;
  size_t lines = 0, changedLine = 0;
  for (size_t at = 0; at < report.size();) {
    // The loop relies on each line ending in CRLF, the last one included; the step to the next
    // line adds the two bytes of that pair.
    const size_t end = report.find("\r\n", at);
    std::string line = report.substr(at, end - at);
    ++lines;
    line += lines % 3 ? "  " : " \t ";
    padded += line + "\r\n";
    if (lines == 12) {
      changedLine = lines;
      line.replace(line.find("  Pixel: "), 9, " Pixel: ");  // a mail client's collapsed spaces
    }
    changed += line + "\r\n";
    at = end + 2;
  }
  ASSERT_GT(lines, 12u);
  const std::string note = "capscout-report: PATH: " + std::to_string(lines) +
                           " lines end in blanks (the first is line 1); read without them\n";
  auto noteFor = [&](const std::string& path) {
    std::string text = note;
    return text.replace(text.find("PATH"), 4, path);
  };

  const std::string paddedPath = File("padded.txt", padded);
  EXPECT_EQ(0, Run({"json", paddedPath}));
  EXPECT_EQ(noteFor(paddedPath), err);
  // Line ends and values are the same as for the unpadded report: removing blanks leaves no trace
  // in the document.
  EXPECT_EQ(expected, nlohmann::json::parse(out));

  // A line whose content differs is still refused, and the note is still told once.
  const std::string changedPath = File("changed.txt", changed);
  EXPECT_EQ(2, Run({"summary", changedPath}));
  // The whole error output is compared, so the order counts too: the note first, then the error
  // with the number of the line as it stands in the file.
  EXPECT_EQ(noteFor(changedPath) + "capscout-report: " + changedPath + ":" + std::to_string(changedLine) +
                ": expected '  Pixel: ' before a pixel shader major version (0 to 255)\n",
            err);
}

// The blanks read away are the ones a mail client or an editor leaves: spaces and tabs. Any
// other character before the line end, however blank it looks (a form feed, a vertical tab,
// a no-break space in UTF-8 or in a code page, an ideographic space), is content: a candidate
// line ending in one is refused, and a computer name keeps it. The write-back guarantee is
// that an accepted report writes back to its text with those spaces and tabs alone gone.
TEST_F(ReaderCommand, OnlySpacesAndTabsAreBlanksAtLineEnds) {
  const std::string report = RealReport();
  ASSERT_EQ(0, Run({"json", File("r.txt", report)}));
  const nlohmann::json expected = nlohmann::json::parse(out);
  // The inner search finds the line end before the first candidate of adapter 0. Stepping over its
  // two bytes makes the outer search find the end of the candidate line itself.
  const size_t candidateEnd = report.find("\r\n", report.find("\r\n#0  Vertex: ") + 2);
  ASSERT_NE(std::string::npos, candidateEnd);
  // Line numbers count from 1, so it is the number of newlines before this position plus one.
  const std::string line = std::to_string(std::count(report.begin(), report.begin() + candidateEnd, '\n') + 1);
  auto ending = [&](const std::string& end) {
    // Inserts into a copy, so report stays as it was and candidateEnd remains valid for the next
    // case.
    return std::string(report).insert(candidateEnd, end);
  };
  for (const char* blanks : {" ", "\t", " \t  "}) {
    SCOPED_TRACE(testing::PrintToString(std::string(blanks)));
    const std::string path = File("blank.txt", ending(blanks));
    EXPECT_EQ(0, Run({"json", path}));
    // One line gives the singular form of the note, while the test above sees the plural.
    EXPECT_EQ("capscout-report: " + path + ": 1 line ends in blanks (the first is line " + line +
                  "); read without them\n",
              err);
    EXPECT_EQ(expected, nlohmann::json::parse(out));
  }
  // The last case puts two spaces behind a form feed. The spaces are read away, the form feed then
  // ends the line, and the line is refused.
  for (const char* content : {"\f", "\v", "\xC2\xA0", "\xA0", "\xE3\x80\x80", "\f  "}) {
    SCOPED_TRACE(testing::PrintToString(std::string(content)));
    const std::string path = File("content.txt", ending(content));
    EXPECT_EQ(2, Run({"summary", path}));
    EXPECT_NE(std::string::npos, err.find(path + ":" + line + ": expected the end of the line\n")) << err;
    // Compares two yes-or-no answers: the note about blanks must appear when the case ends in a
    // space and must be absent otherwise.
    EXPECT_EQ(std::string(content).back() == ' ', err.find("read without them") != std::string::npos) << err;
    // Told once, so the person sees why the line is refused.
    EXPECT_NE(std::string::npos,
              err.find(path + ": 1 line ends in a character that looks blank but is no space or tab (a "
                              "no-break space, a form feed; the first is line " + line + "): read as it is\n"))
        << err;
  }
  // A name whose last letter ends in the byte 0xA0 in UTF-8 ('Р', D0 A0) is no lookalike.
  const std::string cyrillic = File("cyrillic.txt", "ПК-Р\r\n" + report.substr(report.find("\r\n") + 2));
  EXPECT_EQ(0, Run({"summary", cyrillic}));
  EXPECT_EQ("", err);
  // A computer name is the line as it is, but for its spaces and tabs.
  const std::string named = File("named.txt", "PC\f \r\n" + report.substr(report.find("\r\n") + 2));
  EXPECT_EQ(0, Run({"json", named})) << err;
  EXPECT_EQ("PC\f", nlohmann::json::parse(out)["computer"]);
}

TEST_F(ReaderCommand, ASummaryOfAReportWithProblemsSaysWhatItRead) {
  const std::string header = "PC\n\nAdapter#0  'Card'  card.dll  \"\\\\.\\DISPLAY1\"\n\n";
  const std::string good =
      "#0  Vertex: 3.0  Pixel: 3.0 HAL  _HARDWARE_  .MaxStreams:16  .MaxVConst:256 8:8:8:8 _RGB"
      "  8:8:8:8 ARGB  2^n:0  sq:0  mm:1  w:8192 h:4096\n";
  struct Case {
    const char* name;
    std::string report;
    const char* says;  // after the adapter line
  } cases[] = {
      {"no candidate line readable", header + "#0  Vertex: 3\n#0 Vertex: 3.0\nhello\n",
       "\nNo candidate line could be read: 3 lines could not be read (standard error says which and why).\n"},
      {"one line of three unreadable", header + good + "#0  Vertex: 3\n" + good,
       "\n1 line could not be read (standard error says which and why); what follows is what could be "
       "read.\n\nAdapter 0, HAL: 2 candidates\n"},
      {"two problems on one line", "PC\r\n\r\n\r\n#0  Vertex: 3\n",
       "No candidate line could be read: 1 line could not be read"},
      {"only the header, read cleanly", "PC\n\n", "\nNo candidate: the report holds only its header."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The status is not compared because it differs between the cases; this test looks at the
    // wording alone.
    Run({"summary", File("r.txt", c.report)});
    EXPECT_NE(std::string::npos, out.find(c.says)) << out;
    // The sentence about a report with only its header must appear in the case named cleanly and
    // be absent from the others, where lines existed but could not be read.
    EXPECT_EQ(std::string(c.name).find("cleanly") == std::string::npos,
              out.find("only its header") == std::string::npos) << out;
    // The page says the same when no report has a candidate.
    Run({"html", File("r.txt", c.report)});
    // A page that has candidates to show carries no such notice, so the case with readable lines
    // ends here.
    if (out.find("id=\"no-candidates\"") == std::string::npos) continue;
    EXPECT_EQ(std::string(c.name).find("cleanly") == std::string::npos,
              out.find("No candidate line could be read") != std::string::npos) << out;
  }
}

struct Card {
  const char* description;
  const char* driver;
  const char* deviceName;
  DWORD vertexShader;  // of its HAL device
  D3DFORMAT display;   // of its candidates
};

const Card kFirst{"First Card", "first.dll", "\\\\.\\DISPLAY1", 0x0300, D3DFMT_X8R8G8B8};
const Card kSecond{"Second Card", "second.dll", "\\\\.\\DISPLAY2", 0x0200, D3DFMT_R5G6B5};

// A report of these cards in this order: each a HAL device whose candidates tell them apart.
std::string CardsReport(const std::vector<Card>& cards) {
  // A card's position in the list becomes its adapter ordinal, so swapping two cards gives the
  // same hardware in another order.
  fake::Machine machine;
  for (const Card& card : cards) machine.AddAdapter().Named(card.description, card.driver, card.deviceName);
  fake::Direct3D9 runtime(machine);
  report_text::ReportBuilder builder("PC");
  builder.Adapters(runtime);
  for (UINT ordinal = 0; ordinal < cards.size(); ++ordinal) {
    const D3DCAPS9 caps = report_text::Caps(ordinal, D3DDEVTYPE_HAL, cards[ordinal].vertexShader, 0x0300);
    // Writes the candidate twice, hence the 2 candidates in the expected texts. The shader version
    // and display format come from the card, so devices matched with the wrong partner would show
    // differences.
    builder.Candidate(caps, 0x40, cards[ordinal].display, D3DFMT_A8R8G8B8, 2);
  }
  return builder.text();
}

// Two cards; the same two swapped; swapped, with the second card's vertex shader changed.
class MovedAdapters : public ReaderCommand {
 protected:
  void SetUp() override {
    // A copy, so kSecond keeps its shader version for the other two reports. The identity stays
    // the same, which lets the card be followed although its device has changed.
    Card changedSecond = kSecond;
    changedSecond.vertexShader = 0x0101;
    a = File("a.txt", CardsReport({kFirst, kSecond}));
    swapped = File("swapped.txt", CardsReport({kSecond, kFirst}));
    swappedAndChanged = File("changed.txt", CardsReport({changedSecond, kFirst}));
  }
  std::string a, swapped, swappedAndChanged;
};

TEST_F(MovedAdapters, CompareFollowsAnAdapterThatMovedAndComparesItsDevicesWithItsPartners) {
  // Status 1 says that the reports differ: the move alone is a difference, even though both
  // devices are the same.
  EXPECT_EQ(1, Run({"compare", a, swapped})) << err;
  EXPECT_NE(std::string::npos, out.find("Adapter 0 in A is adapter 1 in B: 'First Card'  first.dll")) << out;
  EXPECT_NE(std::string::npos, out.find("Adapter 1 in A is adapter 0 in B: 'Second Card'  second.dll")) << out;
  EXPECT_NE(std::string::npos, out.find("Adapter 0 (adapter 1 in B), HAL: 2 candidates, the same in both\n")) << out;
  EXPECT_NE(std::string::npos, out.find("Adapter 1 (adapter 0 in B), HAL: 2 candidates, the same in both\n")) << out;
  // Matching by ordinal alone would show foreign cards or changed values; the absence of both
  // texts shows that each device met its true partner.
  EXPECT_EQ(std::string::npos, out.find("only in")) << out;
  EXPECT_EQ(std::string::npos, out.find(" -> ")) << out;

  EXPECT_EQ(1, Run({"compare", a, swappedAndChanged})) << err;
  // 0x0200 is shown as 2.0 and 0x0101 as 1.1. A's value comes first, and the heading gives A's
  // ordinal with B's in brackets.
  EXPECT_NE(std::string::npos, out.find("Adapter 1 (adapter 0 in B), HAL: 2 candidates in A, 2 in B\n"
                                        "  vertex shader            2.0 -> 1.1\n")) << out;
  EXPECT_EQ(std::string::npos, out.find("only in")) << out;

  EXPECT_EQ(1, Run({"compare", "--json", a, swapped})) << err;
  const nlohmann::json json = nlohmann::json::parse(out);
  // The document as a whole is not the same because the adapters moved, while the device below is
  // marked as the same.
  EXPECT_FALSE(json["same"].get<bool>());
  ASSERT_EQ(2u, json["adapters"].size());
  EXPECT_TRUE(json["adapters"][0]["moved"].get<bool>());
  EXPECT_EQ(0, json["adapters"][0]["a"]["ordinal"]);
  EXPECT_EQ(1, json["adapters"][0]["b"]["ordinal"]);
  ASSERT_EQ(2u, json["devices"].size());
  // ordinal is the adapter's place in A and ordinalB its place in B, which differ exactly because
  // of the move.
  EXPECT_EQ(0, json["devices"][0]["ordinal"]);
  EXPECT_EQ(1, json["devices"][0]["ordinalB"]);
  EXPECT_TRUE(json["devices"][0]["same"].get<bool>());
}

#ifdef _WIN32
// Windows accepts both separators in a path; elsewhere a backslash may be part of a file name and
// must not split it.
const char kSeparators[] = "/\\";
#else
const char kSeparators[] = "/";
#endif

TEST_F(MovedAdapters, ThePageFollowsAnAdapterThatMoved) {
  ASSERT_EQ(0, Run({"html", a, swapped, swappedAndChanged})) << err;
  // The page names each report's column after its file.
  const auto column = [](const std::string& path) {
    // Without a separator find_last_of returns npos, and adding 1 wraps to 0, so the whole path is
    // the name.
    return path.substr(path.find_last_of(kSeparators) + 1);
  };
  // The heading uses the first report's ordinal and lists the other reports' ordinals in brackets,
  // each with its column name.
  EXPECT_NE(std::string::npos, out.find("<h2>Adapter 0, HAL (adapter 1 in " + column(swapped) +
                                        ", adapter 1 in " + column(swappedAndChanged) + ")</h2>"))
      << out;
  EXPECT_NE(std::string::npos, out.find("<h2>Adapter 1, HAL (adapter 0 in " + column(swapped) +
                                        ", adapter 0 in " + column(swappedAndChanged) + ")</h2>"))
      << out;
  // Three reports with two cards each still give two sections. Matching by ordinal and name
  // together would have split the moved cards into further ones.
  EXPECT_EQ(2u, Count(out, "<section class=\"device\""));
  // Nothing is gained or lost: only C's vertex shader of the second card changed.
  EXPECT_EQ(0u, Count(out, "class=\"gained\" title") + Count(out, "class=\"lost\" title")) << out;
  EXPECT_EQ(0u, Count(out, "side gained") + Count(out, "side lost")) << out;
  // The cell's title begins with the value in the first report, 2.0, the version from which the
  // changed card departs.
  EXPECT_EQ(1u, Count(out, "<td class=\"changed\" title=\"" + column(a) + ": 2.0")) << out;
  EXPECT_EQ(0u, Count(out, "side adapter changed")) << "a moved adapter is no other identity";
}

TEST_F(ReaderCommand, AnotherAdapterAtTheSameOrdinalIsAChangeNotAMove) {
  // Keeps the driver and device name of the second card, so the description alone makes it another
  // adapter.
  Card other = kSecond;
  other.description = "Other Card";
  Card renamed = kFirst;
  // Here the device name alone differs. All three texts belong to an adapter's identity, so this
  // is a change too.
  renamed.deviceName = "\\\\.\\DISPLAY3";
  // Both adapters differ from A's at their ordinals, one only in its device name.
  const std::string a = File("a.txt", CardsReport({kFirst, kSecond}));
  const std::string b = File("b.txt", CardsReport({renamed, other}));
  EXPECT_EQ(1, Run({"compare", a, b})) << err;
  EXPECT_NE(std::string::npos,
            out.find("Adapter 0: 'First Card'  first.dll  \"\\\\.\\DISPLAY1\" -> 'First Card'  first.dll  "
                     "\"\\\\.\\DISPLAY3\"\n"
                     "Adapter 1: 'Second Card'  second.dll  \"\\\\.\\DISPLAY2\" -> 'Other Card'")) << out;
  // With no identical adapter anywhere in the other report, nothing may be called moved.
  EXPECT_EQ(std::string::npos, out.find(" is adapter ")) << out;
  // Adapters changed in place are still partners, so their devices are compared by ordinal and
  // found equal.
  EXPECT_NE(std::string::npos, out.find("Adapter 0, HAL: 2 candidates, the same in both\n")) << out;
  EXPECT_NE(std::string::npos, out.find("Adapter 1, HAL: 2 candidates, the same in both\n")) << out;

  // One adapter moved beside one that changed in place.
  const std::string c = File("c.txt", CardsReport({other, kFirst}));
  EXPECT_EQ(1, Run({"compare", a, c})) << err;
  EXPECT_NE(std::string::npos, out.find("Adapter 0 in A is adapter 1 in B: 'First Card'")) << out;
  EXPECT_NE(std::string::npos, out.find("Adapter 1: only in A: 'Second Card'")) << out;
  EXPECT_NE(std::string::npos, out.find("Adapter 0: only in B: 'Other Card'")) << out;
}

TEST(TextDecoder, UnitsSplitAnywhereDecodeAsAWholeAndBrokenOnesBecomeReplacements) {
  // D83D followed by DE00 makes U+1F600, four bytes in UTF-8. A surrogate without its partner
  // becomes one replacement character, EF BF BD, and the B after it must survive: the decoder may
  // not swallow the unit that showed the pair to be broken.
  struct Case {
    const char* name;
    std::string bytes;  // UTF-16LE, no mark
    std::string text;
  } cases[] = {
      {"a pair", std::string("A\0\x3D\xD8\x00\xDE", 6), "A\xF0\x9F\x98\x80"},
      {"a lone high surrogate", std::string("\x3D\xD8" "B\0", 4), "\xEF\xBF\xBD" "B"},
      {"a lone low surrogate", std::string("\x00\xDE" "B\0", 4), "\xEF\xBF\xBD" "B"},
      {"a high surrogate at the end", std::string("B\0\x3D\xD8", 4), "B\xEF\xBF\xBD"},
      {"an odd byte at the end", std::string("B\0C", 3), "B\xEF\xBF\xBD"},
      {"two and three bytes", std::string("\xE9\0\xAC\x20", 4), "\xC3\xA9\xE2\x82\xAC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string whole, pieces;
    TextDecoder all(TextEncoding::Utf16Le);
    all.Feed(c.bytes, whole);
    // Feed holds back half a unit or a high surrogate in the hope of more input. Finish turns what
    // is left into a replacement character; without it the two cases that end too early would lose
    // their last character.
    all.Finish(whole);
    EXPECT_EQ(c.text, whole);
    TextDecoder bytewise(TextEncoding::Utf16Le);
    // One byte at a time splits each unit and each pair at every possible place, so the decoder
    // must carry its state from call to call.
    for (const char byte : c.bytes) bytewise.Feed(std::string_view(&byte, 1), pieces);
    bytewise.Finish(pieces);
    EXPECT_EQ(c.text, pieces);
  }
  std::string big;
  TextDecoder be(TextEncoding::Utf16Be);
  // The same pair with its bytes in big endian order. The literal is divided before A because A is
  // a hexadecimal digit and would otherwise join the escape before it.
  be.Feed(std::string("\xD8\x3D\xDE\x00\x00" "A", 6), big);
  be.Finish(big);
  EXPECT_EQ("\xF0\x9F\x98\x80" "A", big);
}

}  // namespace
