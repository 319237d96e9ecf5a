// capscout-report check: exit status, the yes with where, the no with why, bad requirements
// with their file and line, and the JSON document.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "requirements/requirement_words.h"
#include "tests/reader_fixture.h"
#include "tests/report_text.h"

namespace {

using report_text::Caps;
using report_text::Count;
using report_text::ReportBuilder;

// Adapter 0: a HAL with vertex shader 1.1 and pixel shader 2.0, two cells; adapter 1: a REF
// device with shader model 3.0 and software vertex processing only.
std::string TwoCardReport() {
  fake::Machine machine = report_text::TwoAdapters();
  fake::Direct3D9 runtime(machine);
  // The shader versions hold the major number in the high byte and the minor in the low one:
  // 0x0101 is 1.1 and 0x0200 is 2.0.
  const D3DCAPS9 hal = Caps(0, D3DDEVTYPE_HAL, 0x0101, 0x0200);
  const D3DCAPS9 ref = Caps(1, D3DDEVTYPE_REF, 0x0300, 0x0300);
  return ReportBuilder("WORKSTATION")
      .Adapters(runtime)
      .Candidate(hal, 0x50, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 2)
      .Candidate(hal, 0x40, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 2)
      .Candidate(hal, 0x40, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8)
      .Candidate(ref, 0x20, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8)
      .Candidate(ref, 0x20, D3DFMT_R5G6B5, D3DFMT_R5G6B5)
      .text();
}

using CheckCommand = reader_test::ReaderCommand;

TEST_F(CheckCommand, MetSaysWhereAndExitsZero) {
  const std::string report = File("r.txt", TwoCardReport());
  // vp=hardware takes pure hardware as well, so both pairs with an A8R8G8B8 back buffer count, 2 +
  // 2 = 4. The fifth HAL candidate misses by its X8R8G8B8 back buffer.
  ASSERT_EQ(0, Run({"check", report, "vp=hardware", "backbuffer=A8R8G8B8"})) << err;
  EXPECT_EQ("", err);
  EXPECT_EQ(
      "Requirements: vp=hardware backbuffer=A8R8G8B8\n"
      "Met: 4 of 5 candidates meet them.\n"
      "Left out: 2 REF candidates (the reference rasterizer is on a PC only with a developer kit, "
      "not the card players have; give type=REF to judge it).\n"
      "\n"
      "Adapter 0 'First Card', HAL: 4 of 5 candidates meet them\n"
      "  display   back buffer  vertex processing        candidates\n"
      "  X8R8G8B8  A8R8G8B8     pure hardware, hardware           4\n",
      out);
}

// The reference rasterizer is not the customer's card: where HAL misses and REF meets, the
// report misses, and says that REF was left out; asked for by type=REF, REF is judged.
TEST_F(CheckCommand, ReferenceCandidatesAreLeftOutUnlessTypeRefIsAskedFor) {
  const std::string report = File("r.txt", TwoCardReport());
  // Only the REF device reaches shader 3.0, so exit status 1 shows that it was not allowed to
  // satisfy the requirement.
  ASSERT_EQ(1, Run({"check", report, "vs>=3.0"})) << err;
  // Finding the text at position 0 pins how the output begins and leaves the wording after it
  // free.
  EXPECT_EQ(0u, out.find("Requirements: vs>=3.0\nNot met: none of 5 candidates meets them.\n"
                         "Left out: 2 REF candidates (")) << out;
  // "REF:" with its colon would head a block for the REF device; the "Left out" sentence does not
  // contain it.
  EXPECT_EQ(std::string::npos, out.find("REF:")) << out;
  ASSERT_EQ(1, Run({"check", "--json", report, "vs>=3.0"})) << err;
  const nlohmann::json missed = nlohmann::json::parse(out);
  EXPECT_FALSE(missed["met"].get<bool>());
  // Candidates left out are not part of the total: 5 here, with the other 2 counted separately.
  EXPECT_EQ(5, missed["candidates"]);
  EXPECT_EQ(2, missed["referenceLeftOut"]);
  EXPECT_EQ(nlohmann::json({"vs>=3.0"}), missed["missed"]);
  ASSERT_EQ(1u, missed["devices"].size());
  EXPECT_EQ("HAL", missed["devices"][0]["deviceType"]);

  ASSERT_EQ(0, Run({"check", report, "vs>=3.0", "type=REF"})) << err;
  // Asking for type=REF puts the two REF candidates back among those judged, so the total rises
  // from 5 to 7.
  EXPECT_EQ(0u, out.find("Requirements: vs>=3.0 type=REF\nMet: 2 of 7 candidates meet them.\n\n")) << out;
  EXPECT_EQ(std::string::npos, out.find("Left out")) << out;
  // A report of REF candidates alone has none to judge.
  fake::Machine machine = report_text::TwoAdapters();
  fake::Direct3D9 runtime(machine);
  const std::string refOnly = File("ref.txt", ReportBuilder("DEVBOX")
                                                  .Adapters(runtime)
                                                  .Candidate(Caps(0, D3DDEVTYPE_REF, 0x0300, 0x0300), 0x20,
                                                             D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8)
                                                  .text());
  // This REF device has shader 3.0 and would meet vs>=1.1, so the miss can only come from its
  // being left out.
  ASSERT_EQ(1, Run({"check", refOnly, "vs>=1.1"})) << err;
  EXPECT_EQ(0u, out.find("Requirements: vs>=1.1\nNot met: the report holds no candidate but REF ones.\n"
                         "Left out: 1 REF candidate (")) << out;
}

TEST_F(CheckCommand, NotMetSaysWhyForEachDeviceTypeAndExitsOne) {
  const std::string report = File("r.txt", TwoCardReport());
  ASSERT_EQ(1, Run({"check", report, "vs>=3.0", "type=HAL"})) << err;
  EXPECT_EQ("", err);
  EXPECT_NE(std::string::npos, out.find("Not met: none of 5 candidates meets them.\n")) << out;
  EXPECT_NE(std::string::npos,
            out.find("Adapter 0 'First Card', HAL: none of 5 candidates meets them; the nearest, line 6 "
                     "(X8R8G8B8 / A8R8G8B8, pure hardware), misses:\n  vertex shader 1.1, needs 3.0\n"))
      << out;
}

TEST_F(CheckCommand, RequirementsComeFromWordsAndFiles) {
  const std::string report = File("r.txt", TwoCardReport());
  // One file covers a comment line, two needs on a line with a double space between, a blank line,
  // and a comment after a need.
  const std::string needs = File("needs.txt", "# shaders\nvs>=3.0  ps>=3.0\n\nvp=software type=REF # the REF\n");
  ASSERT_EQ(0, Run({"check", "--requirements", needs, report, "display=R5G6B5"})) << err;
  // Needs given as words are listed before those of the file, although --requirements comes first
  // on the command line. Only the second REF candidate has an R5G6B5 display, hence 1 of 7.
  EXPECT_EQ(0u, out.find("Requirements: display=R5G6B5 vs>=3.0 ps>=3.0 vp=software type=REF\nMet: 1 of 7")) << out;
  // The file already asks for type=REF, and no candidate can be HAL as well, so the check misses.
  // This run also covers the spelling with '='.
  ASSERT_EQ(1, Run({"check", "--requirements=" + needs, report, "type=HAL"})) << err;
}

// A need given twice, in any spelling, words or file, is one requirement: shown, missed and
// counted once (the fleet counts a machine's misses by requirement).
TEST_F(CheckCommand, ARequirementGivenTwiceIsOneRequirement) {
  const std::string report = File("r.txt", TwoCardReport());
  // The upper-case name and the bare 3 must both come out as vs>=3.0, the form the expected lists
  // use.
  const std::string needs = File("needs.txt", "VS>=3 type=hal\nvs>=3.0\n");
  ASSERT_EQ(1, Run({"check", "--json", "--requirements", needs, report, "vs>=3.0", "vs>=3"})) << err;
  const nlohmann::json json = nlohmann::json::parse(out);
  // Four spellings of the shader need leave one entry. It stands first because the command line's
  // words come before the file's, while type=HAL comes from the file alone.
  EXPECT_EQ(nlohmann::json({"vs>=3.0", "type=HAL"}), json["requirements"]);
  EXPECT_EQ(nlohmann::json({"vs>=3.0"}), json["missed"]);
  const nlohmann::json& hal = json["devices"][0];
  // A need kept twice would show up as a second, identical miss here.
  ASSERT_EQ(1u, hal["nearest"]["misses"].size()) << hal;
  ASSERT_EQ(1, Run({"check", "--requirements", needs, report, "vs>=3.0"})) << err;
  EXPECT_EQ(0u, out.find("Requirements: vs>=3.0 type=HAL\nNot met")) << out;
  EXPECT_EQ(1u, Count(out, "vertex shader 1.1, needs 3.0")) << out;
}

// ASCII text as UTF-16 with its byte-order mark.
std::string Utf16WithMark(const std::string& ascii, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  // The braces build a two-character string that keeps the zero byte; a "\0" literal would be
  // taken as an empty string. 'v' becomes 00 76 in big-endian order and 76 00 in little-endian.
  for (const char c : ascii) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  return bytes;
}

// A requirements file kept beside a program is edited on Windows as often as not: saved with
// CRLF line ends, with a UTF-8 mark, or as "Unicode". Each reads as the words it holds.
TEST_F(CheckCommand, ARequirementsFileSavedAgainInAnotherEncodingReadsAsItsWords) {
  const std::string report = File("r.txt", TwoCardReport());
  const std::string words = "# minimum\r\nvs>=3.0 vp=software\r\ndisplay=R5G6B5 type=REF\r\n";
  // All four hold the same words with CRLF line ends, so only the mark and the encoding differ,
  // and one expected output serves them all.
  const std::pair<const char*, std::string> files[] = {
      {"CRLF", words},
      {"UTF-8 with mark", "\xEF\xBB\xBF" + words},
      {"UTF-16LE", Utf16WithMark(words, false)},
      {"UTF-16BE", Utf16WithMark(words, true)},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.first);
    // EXPECT instead of ASSERT lets the remaining encodings run after one fails; the trace tells
    // which it was.
    EXPECT_EQ(0, Run({"check", report, "--requirements", File("needs.txt", file.second)})) << err;
    EXPECT_EQ("", err);
    EXPECT_EQ(0u, out.find("Requirements: vs>=3.0 vp=software display=R5G6B5 type=REF\nMet: 1 of 7")) << out;
  }
}

TEST_F(CheckCommand, BadRequirementsAreTroubleWithTheirFileAndLine) {
  const std::string report = File("r.txt", TwoCardReport());
  // Only the first word is bad. The exact text expected below shows that vs>=1.0 draws no
  // complaint, and the empty output that no check was made with the good word alone.
  EXPECT_EQ(2, Run({"check", report, "ps>=two", "vs>=1.0"}));
  EXPECT_EQ("", out);
  EXPECT_EQ(
      "capscout-report: bad requirement 'ps>=two': expected a shader version such as 2.0 or 1.4 after "
      "'ps>='\n",
      err);

  const std::string needs = File("needs.txt", "vs>=2.0\nps>=2.0 vp=fast\n");
  EXPECT_EQ(2, Run({"check", "--requirements", needs, report}));
  EXPECT_EQ("", out);
  EXPECT_EQ("capscout-report: " + needs +
                ":2: bad requirement 'vp=fast': expected a vertex-processing kind: pure, hardware, "
                "mixed or software after 'vp='\n",
            err);

  // A wrong file given as the requirements: twenty bad words shown, the rest counted.
  std::string log;
  // Each line holds three words and none is a requirement: 500 x 3 = 1500 bad ones, of which 1480
  // remain after the first twenty.
  for (int i = 1; i <= 500; ++i) log += "started step " + std::to_string(i) + "\n";
  const std::string wrong = File("wrong.txt", log);
  EXPECT_EQ(2, Run({"check", "--requirements", wrong, report}));
  EXPECT_EQ("", out);
  // Twenty messages and the closing line with the count of the rest make 21 line ends.
  EXPECT_EQ(21, std::count(err.begin(), err.end(), '\n')) << err;
  EXPECT_EQ(0u, err.find("capscout-report: " + wrong + ":1: bad requirement 'started'")) << err;
  EXPECT_NE(std::string::npos, err.find("\ncapscout-report: " + wrong + ": 1480 more bad requirements not shown\n"))
      << err;

  // A file that cannot be read is trouble, status 2, and not a check that misses, which would be
  // 1.
  EXPECT_EQ(2, Run({"check", "--requirements", needs + ".missing", report}));
  EXPECT_NE(std::string::npos, err.find(needs + ".missing: ")) << err;
  EXPECT_EQ(2, Run({"check", report}));
  EXPECT_NE(std::string::npos, err.find("no requirement given (words such")) << err;
  // A requirements file of comments and blank lines alone is named, not taken as no needs.
  const std::string none = File("none.txt", "# to be written\r\n\r\n  \n");
  EXPECT_EQ(2, Run({"check", report, "--requirements", none}));
  EXPECT_EQ("", out);
  EXPECT_NE(std::string::npos, err.find(none + " holds none: no requirement in it")) << err;
  // The option belongs to check; another command has to refuse it even though the file exists.
  EXPECT_EQ(2, Run({"summary", "--requirements", needs, report}));
}

// A requirements file is an input as a report is: standard input is read once, and the output
// never replaces it.
TEST_F(CheckCommand, StandardInputOnceAndNoOutputOverARequirementsFile) {
  const std::string report = File("r.txt", TwoCardReport());
  const std::string needs = File("needs.txt", "vs>=1.1\n");
  // The first two cases name standard input twice, once as report and requirements and once as two
  // requirements files in both spellings of the option. The third makes the output and the
  // requirements the same file.
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"check", "-", "--requirements", "-"}, "standard input ('-') can be read only once"},
      {{"check", report, "--requirements", "-", "--requirements=-"}, "standard input ('-') can be read only once"},
      {{"check", report, "--requirements", needs, "-o", needs}, "is the requirements file '" },
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " ... " + c.args.back());
    EXPECT_EQ(2, Run(c.args));
    EXPECT_EQ("", out);
    EXPECT_NE(std::string::npos, err.find(c.says)) << err;
    // Reading the file back proves that the refusal comes before the output is opened, since
    // opening it for writing would already have emptied it.
    std::ifstream in(needs, std::ios::binary);
    EXPECT_EQ("vs>=1.1\n", std::string(std::istreambuf_iterator<char>(in), {}));
  }
}

TEST_F(CheckCommand, ABadReportLineIsTroubleButTheCheckIsStillShown) {
  const std::string report = File("r.txt", TwoCardReport() + "#0  Vertex: x\n");
  // All five HAL candidates meet the need, yet the status is 2: trouble in the report outranks the
  // answer, which is still printed.
  EXPECT_EQ(2, Run({"check", report, "vs>=1.1"}));
  EXPECT_NE(std::string::npos, err.find(report + ":13: expected")) << err;
  EXPECT_NE(std::string::npos, out.find("Met: 5 of 5 candidates meet them.")) << out;
  // A report of its header alone meets nothing, and says so.
  EXPECT_EQ(1, Run({"check", File("none.txt", "PC\n\n\n"), "vs>=1.1"}));
  // This wording differs from the one for a report holding only REF candidates, and has no "Left
  // out" line because nothing was left out.
  EXPECT_EQ("Requirements: vs>=1.1\nNot met: the report holds no candidate.\n", out);
}

TEST_F(CheckCommand, JsonHoldsTheSameAnswer) {
  const std::string report = File("r.txt", TwoCardReport());
  // mipmaps is a need without operator or value. The HAL device meets it, so it appears among the
  // requirements but not among the missed.
  ASSERT_EQ(1, Run({"check", "--json", report, "vs>=3.0", "type=HAL", "mipmaps"})) << err;
  const nlohmann::json json = nlohmann::json::parse(out);
  EXPECT_EQ("capscout-report-check", json["schema"]);
  EXPECT_EQ(2, json["schemaVersion"]);
  EXPECT_EQ(nlohmann::json({"vs>=3.0", "type=HAL", "mipmaps"}), json["requirements"]);
  EXPECT_FALSE(json["met"].get<bool>());
  EXPECT_EQ(5, json["candidates"]);
  EXPECT_EQ(2, json["referenceLeftOut"]);
  EXPECT_EQ(nlohmann::json({"vs>=3.0"}), json["missed"]);
  ASSERT_EQ(1u, json["devices"].size());
  const nlohmann::json& hal = json["devices"][0];
  EXPECT_EQ("HAL", hal["deviceType"]);
  EXPECT_EQ("First Card", hal["adapter"]["description"]);
  EXPECT_EQ(5, hal["candidates"]);
  EXPECT_EQ(6, hal["nearest"]["line"]);
  // The document uses this constant-like name where the printed text says "pure hardware".
  EXPECT_EQ("PURE_HARDWARE_VP", hal["nearest"]["vertexProcessing"]);
  ASSERT_EQ(1u, hal["nearest"]["misses"].size());
  EXPECT_EQ("vs>=3.0", hal["nearest"]["misses"][0]["requirement"]);
  EXPECT_EQ("vertex shader 1.1, needs 3.0", hal["nearest"]["misses"][0]["text"]);

  ASSERT_EQ(0, Run({"check", "--json", report, "vs>=3.0", "type=REF"})) << err;
  const nlohmann::json met = nlohmann::json::parse(out);
  EXPECT_EQ(0, met["referenceLeftOut"]);
  EXPECT_TRUE(met["met"].get<bool>());
  EXPECT_FALSE(met["maybe"].get<bool>());
  EXPECT_EQ(2, met["meeting"]);
  // With type=REF the HAL device is still judged and listed first, so the REF device is at index
  // 1. In the type=HAL run above, REF was left out and the list had one entry.
  const nlohmann::json& ref = met["devices"][1];
  // A device with candidates that meet the needs has cells to show and no nearest miss.
  EXPECT_TRUE(ref["nearest"].is_null());
  // The two REF candidates differ in display format, so each has a cell of its own with a count of
  // 1, in report order.
  ASSERT_EQ(2u, ref["cells"].size());
  EXPECT_EQ("5:6:5 RGB", ref["cells"][1]["displayFormat"]["words"]);
  EXPECT_EQ("SOFTWARE_VP", ref["cells"][1]["vertexProcessing"]);
  EXPECT_EQ(1, ref["cells"][1]["count"]);
}

TEST_F(CheckCommand, HelpListsEveryRequirementWord) {
  ASSERT_EQ(0, Run({"--help"}));
  // Goes through the word table itself, so a requirement word added there without a line in the
  // help fails this test.
  for (size_t i = 0; i < requirements::kRequirementWordsCount; ++i) {
    const requirements::RequirementWord& word = requirements::kRequirementWords[i];
    EXPECT_NE(std::string::npos, out.find(std::string("  ") + word.name + word.op + word.value)) << word.name;
  }
  EXPECT_NE(std::string::npos, out.find("check REPORT REQUIREMENT...")) << out;
}

}  // namespace
