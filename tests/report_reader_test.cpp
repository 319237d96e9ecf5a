// capscout-report: malformed reports, the summary, JSON and the comparison.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "report_reader/reader_command.h"
#include "report_reader/report_digest.h"
#include "report_reader/report_document.h"
#include "report_reader/report_summary.h"
#include "tests/reader_fixture.h"
#include "tests/report_text.h"

namespace {

using report_text::Caps;
using report_text::ReportBuilder;

// A well-formed candidate line without a line end, the base that several malformed cases break in
// one place.
const char kGood[] =
    "#0  Vertex: 3.0  Pixel: 3.0 HAL  _HARDWARE_  .MaxStreams:16  .MaxVConst:256 8:8:8:8 _RGB"
    "  8:8:8:8 ARGB  2^n:0  sq:0  mm:1  w:8192 h:4096";

std::string WithCandidate(const std::string& line) {
  return "PC\n\nAdapter#0  'Card'  card.dll  \"\\\\.\\DISPLAY1\"\n\n" + std::string(kGood) + "\n" +
         line + "\n" + kGood + "\n";
}

// Only the first place of `from` is replaced, and it must occur, as std::string::replace throws
// std::out_of_range for npos. A pattern carries enough context to hit one field: both shader
// versions read 3.0, so "3.0  Pixel" picks the vertex shader's minor number.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

struct Malformed {
  const char* name;
  std::string report;
  size_t line;
  const char* expected;  // part of what the reader says it expected
};

TEST(ReportReader, MalformedLinesAreReportedWithTheirLineNumbers) {
  const std::string good = kGood;
  const Malformed cases[] = {
      {"empty report", "", 1, "computer name"},
      {"header cut short", "PC\n", 2, "empty line after the computer name"},
      {"second line not empty", "PC\nmore\n\n", 2, "empty line after the computer name"},
      {"adapter block not ended", "PC\n\nAdapter#0  'a'  b  \"c\"\n", 4, "ends the adapter block"},
      {"adapter without quotes", "PC\n\nAdapter#0  a  b  c\n\n", 3, "quoted description"},
      {"candidate in the adapter block", "PC\n\n" + good + "\n", 3, "adapter line or the empty line"},
      {"shader version not a number", WithCandidate(Replaced(good, "3.0  Pixel", "3.O  Pixel")), 6,
       "vertex shader minor"},
      {"shader version out of range", WithCandidate(Replaced(good, "Vertex: 3.0", "Vertex: 256.0")), 6,
       "vertex shader major"},
      {"leading zero", WithCandidate(Replaced(good, "#0", "#00")), 6, "adapter ordinal"},
      {"unknown format words", WithCandidate(Replaced(good, "8:8:8:8 _RGB", "8:8:8:8 XRGB")), 6,
       "display format words"},
      {"device type with a word in hex", WithCandidate(Replaced(good, " HAL ", " 0x1 ")), 6, "device type"},
      {"upper-case hex", WithCandidate(Replaced(good, " HAL ", " 0xA ")), 6, "device type"},
      {"words out of order", WithCandidate(Replaced(good, " _HARDWARE_ ", " _PURE_  _HARDWARE_ ")), 6,
       "' .MaxStreams:' before"},
      {"texture bit not 0 or 1", WithCandidate(Replaced(good, "2^n:0", "2^n:2")), 6, "powers of two only: 0 or 1"},
      {"text after the line", WithCandidate(good + " x"), 6, "end of the line"},
      {"a stray line", WithCandidate("hello"), 6, "candidate line"},
      {"an empty line among candidates", WithCandidate(""), 6, "not an empty line"},
      {"an adapter line among candidates", WithCandidate("Adapter#1  'x'  y  \"z\""), 6,
       "adapter lines stand before"},
      {"mixed line ends", "PC\r\n\r\n\n", 3, "CRLF line end"},
      {"last line not ended", "PC\n\n\n" + good, 4, "line end after the last line"},
      {"NUL byte", std::string("PC\n\n\n#0\0\n", 9), 4, "NUL"},
  };
  for (const Malformed& c : cases) {
    SCOPED_TRACE(c.name);
    const report_reader::ReportDocument document = report_reader::ReadDocument(c.report);
    ASSERT_FALSE(document.problems.empty());
    EXPECT_EQ(c.line, document.problems[0].line);
    EXPECT_NE(std::string::npos, document.problems[0].expected.find(c.expected))
        << document.problems[0].expected;
  }
}

TEST(ReportReader, TheRestOfAReportIsStillRead) {
  const report_reader::ReportDocument document =
      report_reader::ReadDocument(WithCandidate("#0  Vertex: garbage"));
  ASSERT_EQ(1u, document.problems.size());
  EXPECT_EQ(2u, document.candidates.size());
  EXPECT_EQ(7u, document.candidates[1].line);
}

// A report of two adapters whose display and back-buffer formats differ.
std::string TwoAdapterReport(DWORD vertexShader = 0x0300) {
  fake::Direct3D9 runtime(report_text::TwoAdapters());
  // A version has its major number in the high byte and its minor in the low one: 0x0104 is shown
  // as 1.4. Only HAL follows the parameter, so reports made with different arguments differ in
  // that capability of adapter 0 alone.
  const D3DCAPS9 hal = Caps(0, D3DDEVTYPE_HAL, vertexShader, 0x0300);
  const D3DCAPS9 ref = Caps(1, D3DDEVTYPE_REF, 0x0101, 0x0104);
  return ReportBuilder("WORKSTATION")
      .Adapters(runtime)
      .Candidate(hal, 0x50, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 2)
      .Candidate(hal, 0x40, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 2)
      .Candidate(hal, 0x20, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8)
      .Candidate(hal, 0x40, D3DFMT_R5G6B5, D3DFMT_R5G6B5, 2)
      .Candidate(ref, 0x20, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5)
      .text();
}

report_reader::ReportDigest Digest(const std::string& report) {
  report_reader::ReportDigest digest;
  report_reader::ScanReport(report, digest);
  return digest;
}

TEST(ReportSummary, ShowsEachDeviceTypeWithItsGrid) {
  const std::string summary = report_reader::SummaryText(Digest(TwoAdapterReport()));
  // In the grid, X8R8G8B8 with A8R8G8B8 is PH 4 from two candidates with flags 0x50 and two with
  // 0x40; S 1 is the single 0x20 line and H 2 the R5G6B5 pair. A dash marks formats that no
  // candidate combines.
  const char* expected[] = {
      "Computer: WORKSTATION\n",
      "Adapter 0: 'First Card'  first.dll  \"\\\\.\\DISPLAY1\"\n",
      "Adapter 1: 'Second Card'  second.dll  \"\\\\.\\DISPLAY2\"\n",
      "Adapter 0, HAL: 7 candidates\n",
      "  vertex shader            3.0\n",
      "  vertex processing        pure hardware, hardware, software\n",
      "  texture size             8192 x 4096\n",
      // Rows are display formats, columns back-buffer formats.
      "  display \\ back buffer  A8R8G8B8  X8R8G8B8  R5G6B5\n"
      "  X8R8G8B8 (32-bit)      PH 4      S 1       -\n"
      "  R5G6B5 (16-bit)        -         -         H 2\n",
      "Adapter 1, REF: 1 candidate\n",
      "  vertex shader            1.1\n",
      "  pixel shader             1.4\n",
      "  X1R5G5B5 (16-bit)      S 1\n",
  };
  // Each search begins where the last part was found, so a part that occurs only earlier fails.
  // That ties the versions 1.1 and 1.4 to the REF adapter, whose heading comes before them.
  size_t from = 0;
  for (const char* part : expected) {
    const size_t at = summary.find(part, from);
    ASSERT_NE(std::string::npos, at) << "missing, or out of order: " << part << "\n" << summary;
    from = at;
  }
}

TEST(ReportSummary, AReportWithoutCandidatesGetsASentence) {
  const std::string summary = report_reader::SummaryText(Digest("PC\n\n"));
  EXPECT_EQ(0u, summary.find("Computer: PC\n\nNo candidate: the report holds only its header."))
      << summary;
}

using reader_test::ReaderCommand;

// Seven HAL lines differ between the files, as each repeats the device's capabilities. The change
// must be told once for the device, and the candidates must not be listed as held by one side
// only.
TEST_F(ReaderCommand, CompareShowsAShaderChangeOnceAndExitsOne) {
  const std::string a = File("a.txt", TwoAdapterReport(0x0300));
  const std::string b = File("b.txt", TwoAdapterReport(0x0101));
  // Exit status 1 means that both reports were read and differ; 0 stands for no difference and 2
  // for a problem, as the tests below show.
  EXPECT_EQ(1, Run({"compare", a, b})) << err;
  EXPECT_EQ("", err);
  const std::string change = "  vertex shader            3.0 -> 1.1\n";
  const size_t at = out.find(change);
  ASSERT_NE(std::string::npos, at) << out;
  EXPECT_EQ(std::string::npos, out.find(change, at + 1));
  EXPECT_EQ(std::string::npos, out.find("only in")) << out;
  EXPECT_NE(std::string::npos, out.find("Adapter 1, REF: 1 candidate, the same in both")) << out;
  EXPECT_NE(std::string::npos, out.find("The reports differ.")) << out;
}

TEST_F(ReaderCommand, CompareCountsRepeatedLines) {
  const D3DCAPS9 hal = Caps(0, D3DDEVTYPE_HAL, 0x0300, 0x0300);
  const std::string once = ReportBuilder("PC").Raw("").Candidate(hal, 0x40, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8).text();
  const std::string twice = ReportBuilder("PC").Raw("").Candidate(hal, 0x40, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 2).text();
  // A has the candidate once and B twice. Repeats are counted rather than folded, so the
  // difference is 2 - 1 = 1, shown as x1 under B, and A has nothing of its own.
  EXPECT_EQ(1, Run({"compare", File("once.txt", once), File("twice.txt", twice)}));
  EXPECT_NE(std::string::npos, out.find("  only in B: 1 candidate\n    X8R8G8B8 / A8R8G8B8  hardware  x1\n"))
      << out;
  EXPECT_EQ(std::string::npos, out.find("only in A")) << out;
}

TEST_F(ReaderCommand, CompareOfAReportWithItselfIsTheSame) {
  const std::string a = File("a.txt", TwoAdapterReport());
  // The same report with other line ends and its lines in another order.
  std::string crlf;
  for (const char c : TwoAdapterReport()) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // Status 0 although the files differ in their line ends: the comparison works on what was read,
  // not on bytes.
  EXPECT_EQ(0, Run({"compare", a, File("b.txt", crlf)})) << out << err;
  EXPECT_NE(std::string::npos, out.find("The reports are the same.")) << out;
}

TEST_F(ReaderCommand, CompareNamesWhatOnlyOneReportHas) {
  // A header alone is a readable report, so the status is 1 for a difference and not 2 for a
  // problem.
  const std::string header = File("header.txt", "PC\n\n");
  const std::string full = File("full.txt", TwoAdapterReport());
  EXPECT_EQ(1, Run({"compare", header, full}));
  EXPECT_NE(std::string::npos, out.find("Computer: PC -> WORKSTATION\n")) << out;
  EXPECT_NE(std::string::npos, out.find("Adapter 1: only in B: 'Second Card'")) << out;
  EXPECT_NE(std::string::npos, out.find("Adapter 0, HAL: only in B (7 candidates)")) << out;

  // The sides are swapped: A is the first file named, so what was only in B above is now only in
  // A.
  EXPECT_EQ(1, Run({"--json", "compare", full, header}));
  const nlohmann::json json = nlohmann::json::parse(out);
  EXPECT_FALSE(json["same"].get<bool>());
  EXPECT_EQ("WORKSTATION", json["computer"]["a"]);
  // Fatal before devices[1] is read: indexing a const nlohmann::json array outside its range is
  // undefined and does not throw.
  ASSERT_EQ(2u, json["devices"].size());
  EXPECT_EQ("REF", json["devices"][1]["deviceType"]);
  EXPECT_EQ(1, json["devices"][1]["candidatesA"]);
  EXPECT_EQ(0, json["devices"][1]["candidatesB"]);
  EXPECT_EQ("SOFTWARE_VP", json["devices"][1]["onlyInA"][0]["vertexProcessing"]);
  EXPECT_EQ("1:5:5:5 ARGB", json["devices"][1]["onlyInA"][0]["backBufferFormat"]["words"]);
}

TEST_F(ReaderCommand, CompareJsonListsCapabilityChanges) {
  EXPECT_EQ(1, Run({"compare", "--json", File("a.txt", TwoAdapterReport(0x0300)),
                    File("b.txt", TwoAdapterReport(0x0200))}));
  const nlohmann::json json = nlohmann::json::parse(out);
  ASSERT_EQ(1u, json["devices"][0]["changes"].size());
  EXPECT_EQ("vertex shader", json["devices"][0]["changes"][0]["capability"]);
  EXPECT_EQ("3.0", json["devices"][0]["changes"][0]["a"]);
  EXPECT_EQ("2.0", json["devices"][0]["changes"][0]["b"]);
  EXPECT_TRUE(json["devices"][1]["same"].get<bool>());
}

TEST_F(ReaderCommand, JsonHoldsEveryCandidateWithItsFields) {
  ASSERT_EQ(0, Run({"json", File("r.txt", TwoAdapterReport())})) << err;
  const nlohmann::json json = nlohmann::json::parse(out);
  EXPECT_EQ(1, json["schemaVersion"]);
  EXPECT_EQ("WORKSTATION", json["computer"]);
  EXPECT_EQ("second.dll", json["adapters"][1]["driver"]);
  // Repeated lines stay separate entries in the report's order, so index 7 is the REF line.
  ASSERT_EQ(8u, json["candidates"].size());
  const nlohmann::json& first = json["candidates"][0];
  EXPECT_EQ(6, first["line"]);
  EXPECT_EQ("HAL", first["deviceType"]);
  EXPECT_EQ(3, first["vertexShader"]["major"]);
  EXPECT_EQ("PURE_HARDWARE_VP", first["vertexProcessing"]);
  // The outer parentheses keep the macro from splitting its arguments at the comma inside the
  // braces, which the preprocessor does not treat as a group.
  EXPECT_EQ((std::vector<std::string>{"HARDWARE", "PURE"}), first["vertexProcessingWords"]);
  EXPECT_EQ("D3DFMT_X8R8G8B8", first["displayFormat"]["formats"][0]);
  EXPECT_EQ("D3DFMT_A8R8G8B8", first["backBufferFormat"]["formats"][0]);
  EXPECT_EQ(4096, first["texture"]["maxHeight"]);
  const nlohmann::json& last = json["candidates"][7];
  EXPECT_EQ(1, last["ordinal"]);
  EXPECT_EQ(4, last["pixelShader"]["minor"]);
  EXPECT_EQ("SOFTWARE_VP", last["vertexProcessing"]);
}

TEST_F(ReaderCommand, JsonShowsBytesThatAreNotUtf8) {
  fake::Machine machine;
  // The literal is cut after \xfc because a hex escape takes in every hex digit that follows, and
  // b and e are hex digits.
  machine.AddAdapter().Named("Karte \xfc" "ber", "d.dll", "n");  // code page 1252
  fake::Direct3D9 runtime(machine);
  const D3DCAPS9 caps = Caps(0, D3DDEVTYPE_HAL, 0x0300, 0x0300);
  const std::string report = ReportBuilder("PC").Adapters(runtime)
      .Candidate(caps, 0x40, D3DFMT_A8B8G8R8, D3DFMT_X8B8G8R8).text();
  ASSERT_EQ(0, Run({"json", File("r.txt", report)})) << err;
  const nlohmann::json json = nlohmann::json::parse(out);
  // The lone byte fc is not valid UTF-8, so it turns into U+FFFD, encoded ef bf bd. The hex field
  // keeps the ten original bytes; it is absent where nothing was replaced, as for the driver.
  EXPECT_EQ("Karte \xef\xbf\xbd" "ber", json["adapters"][0]["description"]);
  EXPECT_EQ("4b6172746520fc626572", json["adapters"][0]["descriptionHex"]);
  EXPECT_FALSE(json["adapters"][0].contains("driverHex"));
  // The report's words for this format fit both names, so the reader lists the two and does not
  // pick the one that was written.
  EXPECT_EQ((std::vector<std::string>{"D3DFMT_A8B8G8R8", "D3DFMT_X8B8G8R8"}),
            json["candidates"][0]["displayFormat"]["formats"]);
}

TEST_F(ReaderCommand, ProblemsGoToStandardErrorWithFileAndLine) {
  const std::string path = File("bad.txt", WithCandidate("#0  Vertex: x"));
  // Status 2 tells of the problem, yet the summary is still written from the two good lines around
  // the bad one.
  EXPECT_EQ(2, Run({"summary", path}));
  EXPECT_EQ("capscout-report: " + path + ":6: expected a vertex shader major version (0 to 255)\n", err);
  EXPECT_NE(std::string::npos, out.find("Adapter 0, HAL: 2 candidates")) << out;
  EXPECT_EQ(2, Run({"compare", path, path}));

  // Either side of a comparison tells its own problems, with its own name.
  const std::string good = File("good.txt", WithCandidate(kGood));
  const std::string problem = ":6: expected a vertex shader major version (0 to 255)\n";
  // The good file holds three candidates and the bad one two, so a plain difference would give 1;
  // 2 must win whichever side has the problem. Comparing the whole error text shows that the
  // problem is told just once.
  for (const auto& [a, b] : {std::pair{good, path}, std::pair{path, good}}) {
    SCOPED_TRACE(a + " against " + b);
    EXPECT_EQ(2, Run({"compare", a, b}));
    EXPECT_EQ("capscout-report: " + path + problem, err);
  }
}

TEST_F(ReaderCommand, ArgumentsAndFiles) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {{"--help"}, 0, "Usage: capscout-report", ""},
      {{"--version"}, 0, "capscout-report 1.", ""},
      {{}, 2, "", "no command given"},
      {{"frobnicate", "x"}, 2, "", "unknown command 'frobnicate'"},
      {{"summary"}, 2, "", "'summary' reads 1 or more reports"},
      {{"compare", "a"}, 2, "", "'compare' reads 2 reports"},
      {{"--bogus", "summary", "x"}, 2, "", "unknown option '--bogus'"},
      {{"summary", "x", "-o"}, 2, "", "needs a file name"},
      {{"--json", "summary", "x"}, 2, "", "--json goes with compare"},
      {{"summary", "/nonexistent/DeviceDump.txt"}, 2, "",
       "capscout-report: /nonexistent/DeviceDump.txt: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    EXPECT_EQ(c.status, Run(c.args));
    EXPECT_EQ(0u, out.find(c.out)) << out;
    EXPECT_NE(std::string::npos, err.find(c.err)) << err;
  }
}

// After "--" every word is a report, so one whose name starts with '-' can still be read.
TEST_F(ReaderCommand, AReportNamedLikeAnOptionIsReadAfterTwoDashes) {
  // A path with the folder in it would not start with '-', so the test runs inside the folder and
  // gives the bare name.
  File("-r.txt", TwoAdapterReport());
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(Folder());
  const int named = Run({"summary", "--", "-r.txt"});
  const std::string summary = out;
  const int asOption = Run({"summary", "-r.txt"});
  // The working directory belongs to the whole process, so it is put back before the first check.
  std::filesystem::current_path(before);
  EXPECT_EQ(0, named);
  EXPECT_EQ(0u, summary.find("Computer: WORKSTATION\n")) << summary;
  EXPECT_EQ(2, asOption) << "without '--' it is an option";
}

TEST_F(ReaderCommand, OutputGoesToTheNamedFile) {
  const std::string target = Path("summary-out.txt");
  EXPECT_EQ(0, Run({"summary", File("r.txt", TwoAdapterReport()), "-o", target}));
  EXPECT_EQ("", out);
  // Binary mode leaves line ends as they were written. The extra parentheses below keep the
  // declaration from being read as a function.
  std::ifstream in(target, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(0u, written.find("Computer: WORKSTATION\n"));
}

// More reports than a page can show side by side get a page that points to the fleet, not
// megabytes of differences; as many as it can show still get the comparison.
TEST_F(ReaderCommand, AComparisonOfMoreReportsThanAPageCanShowPointsToTheFleet) {
  // args[0] is the command, so the reports are args[1] to args[51], and args[51] is r50.txt, the
  // last one, which the page must still list.
  std::vector<std::string> args = {"html"};
  for (int i = 0; i < 51; ++i) args.push_back(File("r" + std::to_string(i) + ".txt", TwoAdapterReport()));
  // Too many reports is told on standard error but is not a failure, since a page is written.
  ASSERT_EQ(0, Run(args)) << err;
  EXPECT_NE(std::string::npos, out.find("<title>Capscout: 51 reports, more than one page can show</title>")) << out;
  EXPECT_NE(std::string::npos, out.find("capscout-fleet add fleet.db REPORT...")) << out;
  EXPECT_NE(std::string::npos, out.find("<li>" + args[51] + "</li>")) << out;
  EXPECT_EQ(std::string::npos, out.find("<table")) << out;
  EXPECT_NE(std::string::npos, err.find("51 reports are more than one page can show (50)")) << err;
  // Fifty is the limit itself and still gets the comparison, so the two runs pin both sides of it.
  args.pop_back();
  ASSERT_EQ(0, Run(args)) << err;
  EXPECT_NE(std::string::npos, out.find("Capscout comparison of 50 reports")) << out.substr(0, 400);
  EXPECT_EQ("", err);
}

}  // namespace
