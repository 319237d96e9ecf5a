// Text from reports that is not UTF-8, or that holds markup, in the JSON document and on the
// page: one U+FFFD for each maximal ill-formed piece, everywhere, and nothing becomes markup.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <vector>

#include "report_reader/html_text.h"
#include "report_reader/reader_command.h"
#include "report_reader/report_page.h"
#include "report_reader/text_bytes.h"
#include "tests/report_text.h"

namespace {

// The three UTF-8 bytes of U+FFFD, as the JSON document holds them. The page is expected to spell
// the same character as a numeric reference instead.
const std::string kReplacement = "\xEF\xBF\xBD";

struct IllFormed {
  const char* name;
  std::string bytes;
  // One '?' stands for each maximal ill-formed piece. A row where this equals `bytes` counts as
  // well formed in the test, so `bytes` must not hold a '?' of its own: With() would turn that
  // into a replacement too.
  std::string replaced;  // with U+FFFD written as '?'
};

// Every class of ill-formed UTF-8, each between letters so that a rule that swallows or
// leaves a neighbour shows, and some well-formed text the rule must keep.
const std::vector<IllFormed>& Cases() {
  // Literals are split before a 'b' because a hex escape takes every hex digit that follows:
  // "\xAFb" would be one escape. The counts differ by where a sequence breaks: E2 82 is a valid
  // beginning cut short, so it is one piece, while 80 can never follow E0, so E0 80 AF is three.
  static const std::vector<IllFormed> cases = {
      {"two-byte overlong", "a\xC0\xAF" "b", "a??b"},
      {"three-byte overlong", "a\xE0\x80\xAF" "b", "a???b"},
      {"four-byte overlong", "a\xF0\x80\x80\xAF" "b", "a????b"},
      {"surrogate", "a\xED\xA0\x80" "b", "a???b"},
      {"above U+10FFFF", "a\xF4\x90\x80\x80" "b", "a????b"},
      {"lead byte F5", "a\xF5\x80" "b", "a??b"},
      {"truncated three-byte", "a\xE2\x82" "b", "a?b"},
      {"truncated four-byte", "a\xF0\x9F\x98" "b", "a?b"},
      {"truncated at the end", "ab\xF0\x9F", "ab?"},
      {"stray continuation", "a\x80" "b", "a?b"},
      {"two stray continuations", "a\x80\xBF" "b", "a??b"},
      {"code page 1252", "Karte \xFC" "ber", "Karte ?ber"},
      {"truncated then a whole character", "a\xE2\x82\xE2\x82\xAC" "b", "a?\xE2\x82\xAC" "b"},
      {"well formed", "\xD0\x9F\xD0\x9A \xF0\x9F\x98\x80 \xEF\xBF\xBF", "\xD0\x9F\xD0\x9A \xF0\x9F\x98\x80 \xEF\xBF\xBF"},
  };
  return cases;
}

std::string With(const std::string& text, const std::string& replacement) {
  std::string out;
  for (const char c : text) out += c == '?' ? replacement : std::string(1, c);
  return out;
}

// The description goes in through Raw, so its bytes reach the reader unchanged, ill-formed or not.
std::string ReportNamed(const std::string& description) {
  const D3DCAPS9 hal = report_text::Caps(0, D3DDEVTYPE_HAL, 0x0300, 0x0300);
  return report_text::ReportBuilder("PC")
      .Raw("Adapter#0  '" + description + "'  card.dll  \"\\\\.\\DISPLAY1\"")
      .Raw("")
      .Candidate(hal, 0x40, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8)
      .text();
}

// The same text is scanned twice, once into the digest and once into the document, so both
// describe one report. `name` is only a label here: no file is opened.
report_reader::PageReport PageReportOf(const std::string& name, const std::string& report) {
  report_reader::PageReport page;
  page.name = name;
  report_reader::ScanReport(report, page.digest);
  report_reader::ScanReport(report, page.document);
  return page;
}

TEST(ReaderUtf8, EveryIllFormedPieceIsOneReplacementInTheJsonAndOnThePage) {
  for (const IllFormed& c : Cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(With(c.replaced, kReplacement), report_reader::Utf8Replaced(c.bytes));
    EXPECT_EQ(c.replaced == c.bytes, report_reader::IsUtf8(c.bytes));

    // The number drawn at random keeps tests running side by side from sharing a file.
    const std::string path = testing::TempDir() + "capscout-utf8-" + std::to_string(std::random_device{}()) + ".txt";
    {
      // Binary mode keeps the bytes and line ends as built. Closing flushes what stdio holds back,
      // so it must come before RunReader reads the path.
      std::FILE* file = std::fopen(path.c_str(), "wb");
      const std::string report = ReportNamed(c.bytes);
      std::fwrite(report.data(), 1, report.size(), file);
      std::fclose(file);
    }
    std::string out, err;
    // Exit 0 shows that ill-formed text in a name is not counted as a problem of the report.
    ASSERT_EQ(0, report_reader::RunReader({"json", path}, out, err)) << err;
    // The parser throws on ill-formed UTF-8, so parsing already checks that no bad byte got
    // through.
    const nlohmann::json json = nlohmann::json::parse(out);
    EXPECT_EQ(With(c.replaced, kReplacement), json["adapters"][0]["description"]);
    // The hex field is there only when something was replaced; the well-formed row must not have
    // it.
    EXPECT_EQ(c.replaced != c.bytes, json["adapters"][0].contains("descriptionHex"));
    std::remove(path.c_str());

    const std::string shown = With(c.replaced, "&#xFFFD;");
    EXPECT_EQ(shown, report_reader::HtmlText(c.bytes));
    const std::string page = report_reader::PageHtml({PageReportOf("r.txt", ReportNamed(c.bytes))});
    // The quotes around the description come from the report line, so they are escaped as well.
    EXPECT_NE(std::string::npos, page.find("0: &#39;" + shown + "&#39; card.dll")) << page;
  }
}

// The name of a report and the text in it, holding every character the page escapes.
TEST(ReaderUtf8, EveryCharacterThePageEscapesStaysText) {
  const struct {
    char c;
    const char* entity;
  } escaped[] = {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&#39;"}};
  for (const auto& e : escaped) {
    SCOPED_TRACE(std::string(1, e.c));
    // For '<' the name is "x<y.txt", expected on the page as "x&lt;y.txt".
    const std::string name = std::string("x") + e.c + "y.txt";
    const std::string page = report_reader::PageHtml(
        {PageReportOf(name, ReportNamed(std::string("Card ") + e.c + " z"))});
    const std::string shownName = std::string("x") + e.entity + "y.txt";
    EXPECT_NE(std::string::npos, page.find("<td data-label=\"file\">" + shownName + "</td>"))
        << "the reports table";
    EXPECT_NE(std::string::npos, page.find("<th>" + shownName + "</th>")) << "the column's name";
    EXPECT_NE(std::string::npos, page.find("candidate lines of " + shownName + "</summary>"));
    EXPECT_NE(std::string::npos, page.find("&#39;Card " + std::string(e.entity) + " z&#39;"));
    // This holds for '&' too: "x&amp;y.txt" does not contain "x&y.txt", because a letter other
    // than the entity's first follows the character.
    EXPECT_EQ(std::string::npos, page.find(name)) << "the name as it is";
    EXPECT_EQ(std::string::npos, page.find(std::string("Card ") + e.c + " z")) << "the adapter as it is";
  }
}

}  // namespace
