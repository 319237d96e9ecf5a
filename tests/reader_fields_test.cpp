// Reports that differ in one field of a line alone: the summary, the comparison and the page
// each show exactly that difference and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reader_fixture.h"
#include "tests/report_text.h"

namespace {

// The fields of a report with one adapter and one candidate. The defaults are report A; a case
// changes a copy of them to make report B.
struct Line {
  // Shader versions hold the major number in the high byte: 0x0300 is 3.0 and 0x0104 is 1.4.
  D3DCAPS9 caps = report_text::Caps(0, D3DDEVTYPE_HAL, 0x0300, 0x0300);
  DWORD flags = D3DCREATE_HARDWARE_VERTEXPROCESSING;
  D3DFORMAT display = D3DFMT_X8R8G8B8, backBuffer = D3DFMT_A8R8G8B8;
  std::string description = "Card", driver = "card.dll", deviceName = "\\\\.\\DISPLAY1";
};

// The adapter line is spelled out here so that its three names can vary, while the builder writes
// the candidate's line.
std::string ReportOf(const Line& line) {
  return report_text::ReportBuilder("PC")
      .Raw("Adapter#0  '" + line.description + "'  " + line.driver + "  \"" + line.deviceName + "\"")
      .Raw("")
      .Candidate(line.caps, line.flags, line.display, line.backBuffer)
      .text();
}

// A newline at the end adds no empty last line, and an empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of `text` that `base` does not have (as multisets).
std::vector<std::string> Beyond(const std::string& text, const std::string& base) {
  // set_difference needs both sides sorted and pairs off repeats: a line found twice in text and
  // once in base comes out once. The result is sorted too, so what it is compared with must be,
  // and a mere change of line order goes unseen.
  std::vector<std::string> mine = Lines(text), theirs = Lines(base), beyond;
  std::sort(mine.begin(), mine.end());
  std::sort(theirs.begin(), theirs.end());
  std::set_difference(mine.begin(), mine.end(), theirs.begin(), theirs.end(), std::back_inserter(beyond));
  return beyond;
}

// The page names its columns after the reports' files: `text` with "A: " and "B: " so named.
std::string Named(std::string text, const std::string& a, const std::string& b) {
  // Keeps what follows the last separator of either kind. Without one, npos + 1 wraps to 0 and the
  // whole path stays.
  const auto column = [](const std::string& path) { return path.substr(path.find_last_of("/\\") + 1); };
  for (const auto& [label, path] : {std::pair<std::string, std::string>{"A: ", a}, {"B: ", b}}) {
    // "A: none" becomes "a.txt: none" for a file a.txt. Every occurrence is replaced, so a label
    // must not stand in the expected text with another meaning.
    for (size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
      text.replace(at, label.size(), column(path) + ": ");
    }
  }
  return text;
}

// The page without its list of differences, whose items repeat the marks of the tables.
std::string MarkedPlaces(const std::string& page) {
  const size_t start = page.find("<section id=\"differences\">");
  if (start == std::string::npos) return page;
  const size_t end = page.find("</section>", start);
  // The closing tag stays in the result, which does not matter to a count of marks.
  return page.substr(0, start) + page.substr(end);
}

using Strings = std::vector<std::string>;
using report_text::Count;

// One changed field and all it may alter. The summary and comparison lists are complete, so an
// extra line fails the test just as a missing one does, while pageShows only has to occur
// somewhere.
struct FieldCase {
  const char* field;
  std::function<void(Line&)> change;
  Strings summaryA, summaryB;  // summary lines of A that B lacks, and of B that A lacks
  Strings compared;            // what compare A B says beyond compare A A (sorted)
  // Counted beyond the marks that a page of two equal reports already has.
  size_t pageMarks;            // marks on the page of A and B
  std::string pageShows;       // and what it shows of B ("A: " and "B: " stand for the columns' names)
};

// How the comparison lists A's only candidate once B has none with the same formats and vertex
// processing.
const std::string kCell = "    X8R8G8B8 / A8R8G8B8  hardware  x1";
// The counts stay at 1 and 1 because a change alters the candidate without removing it. Changes to
// the adapter's names do not bring this line.
const std::string kDevice = "Adapter 0, HAL: 1 candidate in A, 1 in B";

std::vector<FieldCase> Cases() {
  // Makes the case of a capability whose value goes from a to b: one summary line on each side,
  // one "a -> b" line under the device and one mark on the page.
  const auto capability = [](const char* field, std::function<void(Line&)> change, const std::string& name,
                             const std::string& a, const std::string& b) {
    std::string padded = name;
    // Values start in a fixed column: "streams" gets 17 blanks. A name longer than 24 characters
    // would be cut; "vertex shader constants" has 23.
    padded.resize(24, ' ');
    return FieldCase{field, std::move(change), {"  " + padded + " " + a}, {"  " + padded + " " + b},
                     {kDevice, "  " + padded + " " + a + " -> " + b}, 1,
                     "<span class=\"mark\">~</span> " + b + "</td>"};
  };
  // A changed capability leaves the two candidates paired, so only its value is told. Formats and
  // vertex processing decide which candidates match, so changing one of those lists a candidate
  // only in A and another only in B, and makes two marks. The mipmaps case clears all texture
  // bits, yet one line changes, since the defaults are neither limited to powers of two nor to
  // squares.
  return {
      capability("vertex shader", [](Line& l) { l.caps.VertexShaderVersion = 0x0200; }, "vertex shader", "3.0", "2.0"),
      capability("pixel shader", [](Line& l) { l.caps.PixelShaderVersion = 0x0104; }, "pixel shader", "3.0", "1.4"),
      capability("streams", [](Line& l) { l.caps.MaxStreams = 8; }, "streams", "16", "8"),
      capability("constants", [](Line& l) { l.caps.MaxVertexShaderConst = 96; }, "vertex shader constants", "256", "96"),
      capability("powers of two", [](Line& l) { l.caps.TextureCaps |= D3DPTEXTURECAPS_POW2; }, "powers of two only", "no", "yes"),
      capability("square only", [](Line& l) { l.caps.TextureCaps |= D3DPTEXTURECAPS_SQUAREONLY; }, "square only", "no", "yes"),
      capability("mipmaps", [](Line& l) { l.caps.TextureCaps = 0; }, "mipmaps", "yes", "no"),
      capability("texture width", [](Line& l) { l.caps.MaxTextureWidth = 2048; }, "texture size", "8192 x 4096", "2048 x 4096"),
      capability("texture height", [](Line& l) { l.caps.MaxTextureHeight = 1024; }, "texture size", "8192 x 4096", "8192 x 1024"),
      {"vertex processing", [](Line& l) { l.flags = D3DCREATE_SOFTWARE_VERTEXPROCESSING; },
       {"  vertex processing        hardware", "  X8R8G8B8 (32-bit)      H 1"},
       {"  vertex processing        software", "  X8R8G8B8 (32-bit)      S 1"},
       {kDevice, "    X8R8G8B8 / A8R8G8B8  software  x1", kCell, "  only in A: 1 candidate", "  only in B: 1 candidate",
        "  vertex processing        hardware -> software"},
       2, "<span class=\"side changed\"><span class=\"mark\">~</span> B: <span class=\"kinds\">S</span>"},
      {"display format", [](Line& l) { l.display = D3DFMT_R5G6B5; },
       {"  X8R8G8B8 (32-bit)      H 1"},
       {"  R5G6B5 (16-bit)        H 1"},
       {kDevice, "    R5G6B5 / A8R8G8B8  hardware  x1", kCell, "  only in A: 1 candidate", "  only in B: 1 candidate"},
       2, "<td data-display=\"R5G6B5\" data-back-buffer=\"A8R8G8B8\" class=\"differs\"><span class=\"side\">A: none</span><span class=\"side gained\">"},
      {"back-buffer format", [](Line& l) { l.backBuffer = D3DFMT_X8R8G8B8; },
       {"  display \\ back buffer  A8R8G8B8"},
       {"  display \\ back buffer  X8R8G8B8"},
       {kDevice, "    X8R8G8B8 / X8R8G8B8  hardware  x1", kCell, "  only in A: 1 candidate", "  only in B: 1 candidate"},
       2, "<td data-display=\"X8R8G8B8\" data-back-buffer=\"X8R8G8B8\" class=\"differs\"><span class=\"side\">A: none</span><span class=\"side gained\">"},
      {"description", [](Line& l) { l.description = "Other Card"; },
       {"Adapter 0: 'Card'  card.dll  \"\\\\.\\DISPLAY1\""},
       {"Adapter 0: 'Other Card'  card.dll  \"\\\\.\\DISPLAY1\""},
       {"Adapter 0: 'Card'  card.dll  \"\\\\.\\DISPLAY1\" -> 'Other Card'  card.dll  \"\\\\.\\DISPLAY1\""},
       1, "<span class=\"side adapter changed\" title=\"A: 0: &#39;Card&#39;"},
      {"driver", [](Line& l) { l.driver = "other.dll"; },
       {"Adapter 0: 'Card'  card.dll  \"\\\\.\\DISPLAY1\""},
       {"Adapter 0: 'Card'  other.dll  \"\\\\.\\DISPLAY1\""},
       {"Adapter 0: 'Card'  card.dll  \"\\\\.\\DISPLAY1\" -> 'Card'  other.dll  \"\\\\.\\DISPLAY1\""},
       1, "<span class=\"mark\">~</span> 0: &#39;Card&#39; other.dll"},
      {"device name", [](Line& l) { l.deviceName = "\\\\.\\DISPLAY2"; },
       {"Adapter 0: 'Card'  card.dll  \"\\\\.\\DISPLAY1\""},
       {"Adapter 0: 'Card'  card.dll  \"\\\\.\\DISPLAY2\""},
       {"Adapter 0: 'Card'  card.dll  \"\\\\.\\DISPLAY1\" -> 'Card'  card.dll  \"\\\\.\\DISPLAY2\""},
       1, "<span class=\"mark\">~</span> 0: &#39;Card&#39; card.dll &quot;\\\\.\\DISPLAY2"},
  };
}

using ReaderFields = reader_test::ReaderCommand;

TEST_F(ReaderFields, EachFieldThatDiffersAloneShowsAloneInTheSummaryTheComparisonAndThePage) {
  const std::string a = File("a.txt", ReportOf(Line{}));
  // The equal report takes the name that each case reuses below, so a file name in the output
  // cannot count as a difference.
  const std::string same = File("b.txt", ReportOf(Line{}));
  ASSERT_EQ(0, Run({"summary", a}));
  // Each Run replaces out, so the baseline is copied before the next command.
  const std::string summaryA = out;
  // compare returns 0 for equal reports and 1 for differing ones; html returns 0 for both.
  ASSERT_EQ(0, Run({"compare", a, same}));
  const std::string comparedSame = out;
  ASSERT_EQ(0, Run({"html", a, same}));
  const size_t baseMarks = Count(MarkedPlaces(out), "<span class=\"mark\">");

  for (const FieldCase& c : Cases()) {
    SCOPED_TRACE(c.field);
    Line changed;
    c.change(changed);
    const std::string b = File("b.txt", ReportOf(changed));

    ASSERT_EQ(0, Run({"summary", b})) << err;
    // Sorted copies, to match the order in which Beyond returns its lines.
    Strings onlyA = c.summaryA, onlyB = c.summaryB;
    std::sort(onlyA.begin(), onlyA.end());
    std::sort(onlyB.begin(), onlyB.end());
    // Checked both ways: lines that A's summary loses, then lines that B's gains.
    EXPECT_EQ(onlyA, Beyond(summaryA, out)) << out;
    EXPECT_EQ(onlyB, Beyond(out, summaryA)) << out;

    EXPECT_EQ(1, Run({"compare", a, b})) << err;
    Strings compared = Beyond(out, comparedSame), expected = c.compared;
    // This closing line belongs to every case, so the cases do not list it.
    expected.push_back("The reports differ.");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, compared) << out;

    EXPECT_EQ(0, Run({"html", a, b})) << err;
    // The marks are counted without the list of differences, but the text below is looked for in
    // the whole page.
    EXPECT_EQ(baseMarks + c.pageMarks, Count(MarkedPlaces(out), "<span class=\"mark\">")) << out;
    EXPECT_NE(std::string::npos, out.find(Named(c.pageShows, a, b))) << out;
  }
}

}  // namespace
