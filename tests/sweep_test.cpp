// Sweep files, their plan, and the table of a sweep's results.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sweep/baseline_verdict.h"
#include "sweep/sweep_command.h"
#include "sweep/sweep_file.h"
#include "sweep/sweep_table.h"
#include "tests/report_text.h"

namespace {

TEST(SweepFile, ReadsNamesAndSettingsOfEveryKind) {
  // The text mixes the layouts a line may have: a leading indent, a tab between fields, a trailing
  // comment, a CR before the newline, and a last line with no newline at all.
  const sweep::SweepFile file = sweep::ParseSweepFile(
      "# what each shows\n"
      "\n"
      "default\n"
      "  vs-1   config:MaxShaderModelVS=1   # vertex shader 1.1\r\n"
      "card\tregistry:VideoPciVendorID=dword:0x1002 env:MESA_GL_VERSION_OVERRIDE=2.1\n"
      "empty-value env:EMPTY=");
  // The streamed message is evaluated only when the assertion fails, and then at least one problem
  // exists, so index 0 is in range.
  ASSERT_EQ(std::vector<sweep::SweepProblem>{}.size(), file.problems.size())
      << file.problems[0].message;
  ASSERT_EQ(4u, file.configurations.size());
  EXPECT_EQ("default", file.configurations[0].name);
  EXPECT_EQ(3u, file.configurations[0].line);
  EXPECT_TRUE(file.configurations[0].settings.empty());
  EXPECT_EQ(4u, file.configurations[1].line);
  // The plan has one line per configuration, with the name and each setting parted by a single
  // tab. Comments, indents and the CR are gone, and a setting with an empty value keeps its '='.
  EXPECT_EQ("default\n"
            "vs-1\tconfig:MaxShaderModelVS=1\n"
            "card\tregistry:VideoPciVendorID=dword:0x1002\tenv:MESA_GL_VERSION_OVERRIDE=2.1\n"
            "empty-value\tenv:EMPTY=\n",
            sweep::PlanOf(file));
  // Only the first ':' ends the kind and the first '=' ends the key, so the value keeps its own
  // colon: registry, VideoPciVendorID, dword:0x1002.
  const sweep::Setting& registry = file.configurations[2].settings[0];
  EXPECT_EQ(sweep::SettingKind::Registry, registry.kind);
  EXPECT_EQ("VideoPciVendorID", registry.key);
  EXPECT_EQ("dword:0x1002", registry.value);
  EXPECT_EQ(sweep::SettingKind::Env, file.configurations[2].settings[1].kind);
}

// Feeds one bad line at a time to the parser, set among good ones, and expects exactly one problem
// for it. The parser must neither stop at the bad line nor keep any part of it as a configuration.
TEST(SweepFile, EveryBadLineIsNamedWithItsNumberAndTheRestIsKept) {
  // 64 characters is the longest name allowed. The case with one more 'n' is the shortest that
  // must be refused, and the test of kept names uses the same 64 to hold the other side of the
  // limit.
  const std::string longest(64, 'n');
  // `says` is only a fragment of the message, enough to tell which rule refused the line. Several
  // cases sit right at a limit: 0x100000000 and 4294967296 are the same number, 2 to the power 32,
  // the first that no longer fits in 32 bits. The reserved names are tried in mixed case and with
  // an extension, because neither makes them usable.
  const struct {
    std::string line;
    const char* says;
  } cases[] = {
      {"bad/name", "is not a configuration name (letters, digits"},
      {"..", "is not a configuration name"},
      {"...", "must begin with a letter or a digit"},
      {"-x", "must begin with a letter or a digit"},
      {"_x", "must begin with a letter or a digit"},
      {"x.", "Windows drops a final '.'"},
      {"a..", "Windows drops a final '.'"},
      {longest + "n", "longer than 64 characters"},
      {"CON", "Windows or the sweep itself keeps that name"},
      {"nul.txt", "Windows or the sweep itself keeps that name"},
      {"Com1", "Windows or the sweep itself keeps that name"},
      {"lpt9.x", "Windows or the sweep itself keeps that name"},
      {"comparison.html", "Windows or the sweep itself keeps that name"},
      {"Sweep.JSON", "Windows or the sweep itself keeps that name"},
      {"good", "is named twice (line 1"},
      {"GOOD", "is named twice (line 1; names that differ only in case"},
      {"x MaxShaderModelVS=1", "is not KIND:KEY=VALUE"},
      {"x shader:MaxShaderModelVS=1", "is not KIND:KEY=VALUE with a kind of registry, config, env"},
      {"x config:MaxShaderModelVS", "has no KEY=VALUE after 'config:'"},
      {"x config:=1", "has no KEY=VALUE"},
      {"x env:A\\B=1", "is not an environment variable name"},
      {"x env:-Sx=1", "'-Sx' is not an environment variable name"},
      {"x env:--chdir=/elsewhere", "'--chdir' is not an environment variable name"},
      {"x env:1A=1", "is not an environment variable name"},
      {"x env:A-B=1", "is not an environment variable name"},
      {"x env:WINEPREFIX=/tmp/p", "would take over the session's own Wine prefix"},
      {"x env:WINEARCH=win64", "would take over the architecture"},
      {"x env:WINESERVER=/tmp/s", "would take over the session's Wine server"},
      {"x env:WINELOADER=/tmp/w", "would take over the Wine the session runs"},
      {"x env:PATH=/tmp", "would take over where the session finds Wine"},
      {"x env:TMPDIR=/tmp/t", "would take over where the session's Wine server"},
      {"x env:DISPLAY=:9", "would take over the session's virtual display"},
      {"x env:WINE_D3D_CONFIG=renderer=no3d", "use config:KEY=VALUE"},
      {"x env:A=b\x01q", "'b\\x01q' holds a control character"},
      {"x config:Max-VS=1", "is not a WINE_D3D_CONFIG option name"},
      {"x config:MaxShaderModelVS=1,renderer=no3d", "holds a ',', which would start another"},
      {"x registry:-v=1", "'-v' is not a registry value name"},
      {"x registry:/d=1", "'/d' is not a registry value name"},
      {"x registry:a\\b=1", "is not a registry value name"},
      {"x registry:csmt=dword:", "is not dword: with a 32-bit number"},
      {"x registry:csmt=dword:-1", "is not dword: with a 32-bit number"},
      {"x registry:csmt=dword:0x1g", "is not dword: with a 32-bit number"},
      {"x registry:csmt=dword:0x100000000", "is not dword: with a 32-bit number"},
      {"x registry:csmt=dword:4294967296", "is not dword: with a 32-bit number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const sweep::SweepFile file =
        sweep::ParseSweepFile("good config:a=1\n# note\n" + c.line + "\nlast\n");
    // Every case is tried, so that one broken rule does not hide another.
    EXPECT_EQ(1u, file.problems.size());
    // With no problem reported, problems[0] would not exist, so the remaining checks are skipped
    // for this case and the next one is tried.
    if (file.problems.size() != 1) continue;
    EXPECT_EQ(3u, file.problems[0].line);
    EXPECT_NE(std::string::npos, file.problems[0].message.find(c.says))
        << file.problems[0].message;
    EXPECT_EQ(2u, file.configurations.size()) << "the good lines are still read";
    // The size is tested again because EXPECT_EQ does not stop the test, and index 1 needs two
    // entries.
    if (file.configurations.size() == 2) {
      EXPECT_EQ("last", file.configurations[1].name);
    }
  }
}

// Every variable the session holds, refused on its own, each case one variable; the same name in
// lower case is another variable, which the session does not hold, and is kept.
TEST(SweepFile, EachVariableTheSessionHoldsIsRefusedOnItsOwn) {
  // WINE_D3D_CONFIG is in the list although its refusal reads differently: the user is pointed to
  // the config kind, which is why two wordings are accepted below.
  const char* const held[] = {"WINEPREFIX", "WINEARCH", "WINESERVER", "WINELOADER",
                              "PATH", "TMPDIR", "DISPLAY", "WAYLAND_DISPLAY",
                              "XAUTHORITY", "CAPSCOUT_WINE_SESSION", "WINE_D3D_CONFIG"};
  for (const char* name : held) {
    SCOPED_TRACE(name);
    const std::string variable = name;
    const sweep::SweepFile refused = sweep::ParseSweepFile("x env:" + variable + "=v\n");
    ASSERT_EQ(1u, refused.problems.size());
    // The quotes are part of the search, so the message must name exactly this variable. Without
    // them DISPLAY would also be found inside WAYLAND_DISPLAY.
    EXPECT_NE(std::string::npos, refused.problems[0].message.find("'" + variable + "'")) << refused.problems[0].message;
    EXPECT_TRUE(refused.problems[0].message.find("would take over") != std::string::npos ||
                refused.problems[0].message.find("use config:KEY=VALUE") != std::string::npos)
        << refused.problems[0].message;
    std::string lower = variable;
    // std::tolower is undefined for negative values other than EOF, and plain char may be signed,
    // hence the cast to unsigned char first.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const sweep::SweepFile kept = sweep::ParseSweepFile("x env:" + lower + "=v\n");
    EXPECT_TRUE(kept.problems.empty()) << kept.problems[0].message;
  }
}

// The counterpart of the refusals: each line comes as close to a rule as it can without breaking
// it. `console` and `com10` merely start like the reserved CON and COM1, 0xFFFFFFFF and 4294967295
// are the largest 32-bit number in both notations, and a key may begin with an underscore though a
// configuration name may not.
TEST(SweepFile, NamesAndKeysAtTheEdgeOfTheRulesAreKept) {
  const std::string longest(64, 'n');
  const sweep::SweepFile file = sweep::ParseSweepFile(
      longest + "\n"
      "console registry:csmt=dword:0xFFFFFFFF registry:renderer=gl registry:Video.Mem-1=512\n"
      "com10 env:LD_LIBRARY_PATH=/opt/mesa/lib env:_private=-x env:MESA_DEBUG=\n"
      "x.y_z config:MaxVersionGL=0x00040005 config:shader_backend=glsl registry:a=dword:4294967295\n");
  ASSERT_TRUE(file.problems.empty()) << file.problems[0].message;
  ASSERT_EQ(4u, file.configurations.size());
  EXPECT_EQ(longest, file.configurations[0].name);
  EXPECT_EQ("-x", file.configurations[2].settings[1].value) << "a value is data, never an option";
}

TEST(SweepFile, ANulByteIsShownAndCutsOffNoMessage) {
  // The length is passed explicitly because construction from a plain literal would end at the
  // first NUL. The first line takes 9 bytes and the second 11, newlines included, which makes 20.
  const std::string text = std::string("de\0fault\nx env:A=1\0\n", 20);
  const sweep::SweepFile file = sweep::ParseSweepFile(text);
  ASSERT_EQ(2u, file.problems.size());
  // Compares the whole message instead of searching for a piece, so that text lost after the NUL
  // byte would be noticed. The byte itself must appear as the four visible characters \x00.
  EXPECT_EQ("'de\\x00fault' is not a configuration name (letters, digits, '.', '_' and '-' only)",
            file.problems[0].message);
  EXPECT_EQ("'1\\x00' holds a control character", file.problems[1].message);
}

// Runs the tool in-process and checks its exit status with both output strings: 2 for a bad line,
// an absent file, an oversized file or an unknown command, and 0 for help.
TEST(SweepCommand, APlanOrTheBadLinesWithFileAndLineAndTrouble) {
  const std::string path = testing::TempDir() + "sweep_command_test.sweep";
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, file);
  std::fputs("default\nbroken config:\n", file);
  std::fclose(file);
  std::string out, err;
  EXPECT_EQ(2, sweep::RunSweepTool({"plan", path}, out, err));
  // Problems are printed as path, line number and message, the form that compilers use. The good
  // first line does not lead to a partial plan.
  EXPECT_EQ(path + ":2: 'config:' has no KEY=VALUE after 'config:'\n", err);
  EXPECT_EQ("", out) << "no plan from a file with a bad line";

  // Emptied between runs so that text left by the previous run cannot satisfy the next checks.
  out.clear();
  err.clear();
  EXPECT_EQ(2, sweep::RunSweepTool({"plan", testing::TempDir() + "missing.sweep"}, out, err));
  EXPECT_NE(std::string::npos, err.find("missing.sweep")) << err;

  // A wrong file of many megabytes (or /dev/zero) is not read into memory whole.
  const std::string huge = testing::TempDir() + "sweep_command_test_huge.sweep";
  file = std::fopen(huge.c_str(), "wb");
  ASSERT_NE(nullptr, file);
  // Each line is 1048576 '#' characters and a newline, so 17 of them come to 17825809 bytes, over
  // the limit of 16777216. Apart from its size the file is valid, just comments and one
  // configuration, so nothing but the limit can cause the refusal.
  const std::string comments(1 << 20, '#');
  for (int i = 0; i < 17; ++i) std::fputs((comments + "\n").c_str(), file);
  std::fputs("default\n", file);
  std::fclose(file);
  out.clear();
  err.clear();
  EXPECT_EQ(2, sweep::RunSweepTool({"plan", huge}, out, err));
  EXPECT_EQ("capscout-sweep: " + huge + ": larger than 16777216 bytes\n", err);
  EXPECT_EQ("", out);
  std::remove(huge.c_str());

  out.clear();
  EXPECT_EQ(0, sweep::RunSweepTool({"--help"}, out, err));
  EXPECT_NE(std::string::npos, out.find("registry  a value under HKCU")) << out;
  EXPECT_EQ(2, sweep::RunSweepTool({"bogus"}, out, err));
}

// Builds three reports and four results, then checks the text table, the exit status and the JSON
// document made from the same run. The row and device positions used further down depend on the
// order in which results and candidates are added here.
TEST(SweepTable, ARowPerConfigurationWithItsShadersCandidatesAndMessage) {
  fake::Direct3D9 runtime(report_text::TwoAdapters());
  // The low 16 bits of a Direct3D shader version hold major and minor, a byte each, below a tag
  // for vertex (0xFFFE) or pixel (0xFFFF) shaders. 0xFFFE0101 is therefore vertex shader 1.1, and
  // that is the only difference between `hal` and `halOld`.
  const D3DCAPS9 hal = report_text::Caps(0, D3DDEVTYPE_HAL, 0xFFFE0300, 0xFFFF0300);
  const D3DCAPS9 halOld = report_text::Caps(0, D3DDEVTYPE_HAL, 0xFFFE0101, 0xFFFF0300);
  const D3DCAPS9 ref = report_text::Caps(0, D3DDEVTYPE_REF, 0xFFFE0300, 0xFFFF0300);
  const D3DCAPS9 second = report_text::Caps(1, D3DDEVTYPE_HAL, 0xFFFE0200, 0xFFFF0200);
  // The last argument is how many candidates the device gets; left out, it is one. The table shows
  // these numbers in parentheses as (3), (2) and (1).
  const std::string full = report_text::ReportBuilder("PC", true)
                               .Adapters(runtime)
                               .Candidate(hal, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                          D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 3)
                               .Candidate(ref, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                          D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 2)
                               .Candidate(second, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                          D3DFMT_R5G6B5, D3DFMT_R5G6B5)
                               .text();
  const std::string older = report_text::ReportBuilder("PC", true)
                                .Adapters(runtime)
                                .Candidate(halOld, D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                           D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8)
                                .text();
  // A report with no adapters or candidates is still a report: its row must say that nothing was
  // listed, and must not count as FAILED.
  const std::string headerOnly = report_text::ReportBuilder("PC", true).text();
  // The line break falls inside the first sentence, so the shortened message is right only if
  // breaks are turned into spaces.
  const std::string noCompatible =
      "Could not find any compatible Direct3D\ndevices.\n\nThis sample will now exit.";
  sweep::SweepRun run;
  run.wineVersion = "wine-8.0 (Debian 8.0~repack-4)";
  // The fields are name, settings, failure, final message, seconds, report text and baseline word.
  // A non-empty failure is what makes a configuration FAILED; the baseline word is empty
  // throughout because this run has no baseline.
  run.results = {
      {"default", {}, "", noCompatible, 4.25, full, ""},
      {"vs-1", {"config:MaxShaderModelVS=1"}, "", noCompatible, 4.5, older, ""},
      {"no-3d", {"config:renderer=no3d"}, "", noCompatible, 3.0, headerOnly, ""},
      {"hung", {}, "no final message within 120 seconds", "", 120.0, "", ""},
  };

  const std::string table = sweep::SweepTable(run);

  const std::vector<std::string> expected = {
      "Wine: wine-8.0 (Debian 8.0~repack-4)", "", "configuration  adapter", "default", "vs-1",
      "no-3d", "hung"};
  std::vector<std::string> lines;
  for (size_t start = 0; start < table.size();) {
    const size_t end = table.find('\n', start);
    lines.push_back(table.substr(start, end - start));
    start = end + 1;
  }
  // Has to be an assertion that stops the test: the loop below indexes `expected` by the line
  // number, and `has` reads up to the seventh line.
  ASSERT_EQ(7u, lines.size()) << table;
  for (size_t i = 0; i < lines.size(); ++i) {
    // rfind with position 0 can match only at the start of the line, so this is a prefix test.
    EXPECT_EQ(0u, lines[i].rfind(expected[i], 0)) << lines[i];
  }
  EXPECT_EQ(std::string::npos, lines[2].find("baseline")) << "no verdict column without a baseline";
  // Two lines, the Wine version and a blank one, precede the heading. Row 0 is therefore the
  // heading, row 1 is lines[3], the default configuration, and row 4 is the hung one.
  const auto has = [&](size_t row, const std::string& text) {
    EXPECT_NE(std::string::npos, lines[row + 2].find(text)) << lines[row + 2];
  };
  has(1, "First Card; Second Card");
  // Devices of adapter 0 are listed without an ordinal, while those of another adapter carry it in
  // front, here #1.
  has(1, "HAL vs 3.0 ps 3.0 (3)  REF vs 3.0 ps 3.0 (2)  #1 HAL vs 2.0 ps 2.0 (1)");
  has(1, "4.2");
  has(1, "Could not find any compatible Direct3D devices.");
  has(2, "HAL vs 1.1 ps 3.0 (1)");
  has(3, "(no adapter listed)");
  has(3, "no candidates");
  has(4, "FAILED");
  has(4, "no final message within 120 seconds");
  // The heading and the first row must put the adapter column at the same offset, although their
  // first cells differ in length.
  EXPECT_EQ(lines[2].find("adapter"), lines[3].find("First Card")) << "columns line up";

  std::string why;
  // One failure is enough for status 2, even though the other three configurations ran.
  EXPECT_EQ(2, sweep::SweepStatus(run, why)) << "a configuration FAILED";
  EXPECT_EQ("1 of 4 configurations FAILED: hung\n", why);

  // The document holds what the table shows.
  const nlohmann::json document = nlohmann::json::parse(sweep::SweepJson(run, 2));
  EXPECT_EQ("capscout-sweep", document["schema"]);
  EXPECT_EQ(1, document["schemaVersion"]);
  EXPECT_EQ("wine-8.0 (Debian 8.0~repack-4)", document["wine"]);
  // What does not apply is null in the document, not an empty string; the same holds for the
  // failure of a configuration that ran.
  EXPECT_TRUE(document["baseline"].is_null());
  EXPECT_EQ(2, document["status"]);
  const nlohmann::json& configurations = document["configurations"];
  ASSERT_EQ(4u, configurations.size());
  EXPECT_EQ("vs-1", configurations[1]["name"]);
  // The setting goes into the run as one string and comes out split into kind, key and value.
  EXPECT_EQ((nlohmann::json{{"kind", "config"}, {"key", "MaxShaderModelVS"}, {"value", "1"}}),
            configurations[1]["settings"][0]);
  EXPECT_EQ("1.1", configurations[1]["devices"][0]["vertexShader"]);
  EXPECT_EQ("3.0", configurations[1]["devices"][0]["pixelShader"]);
  EXPECT_EQ(1, configurations[1]["devices"][0]["candidates"]);
  EXPECT_EQ(4.5, configurations[1]["seconds"]);
  EXPECT_EQ("Second Card", configurations[0]["adapters"][1]["description"]);
  // Devices form one flat list in report order: HAL and REF of adapter 0 come first, so index 2 is
  // the HAL device of adapter 1.
  EXPECT_EQ(1, configurations[0]["devices"][2]["ordinal"]);
  // The document carries the message twice, once whole with its line breaks and once cut to the
  // first sentence as in the table.
  EXPECT_EQ(noCompatible, configurations[2]["finalMessage"]);
  EXPECT_EQ("Could not find any compatible Direct3D devices.", configurations[2]["shortMessage"]);
  EXPECT_TRUE(configurations[2]["devices"].empty());
  EXPECT_TRUE(configurations[0]["failure"].is_null());
  EXPECT_EQ("no final message within 120 seconds", configurations[3]["failure"]);
  EXPECT_TRUE(configurations[3]["baseline"].is_null());
}

TEST(SweepStatus, FailuresAndMissingBaselinesAreTroubleLossesAndChangesAreDifferences) {
  // Builds a run from pairs of name and baseline word. The word "failed" is a marker of this test:
  // it also fills the failure text, which makes that row a FAILED configuration.
  const auto status = [](std::vector<std::pair<std::string, std::string>> rows, std::string* why) {
    sweep::SweepRun run;
    run.baseline = "/saved";
    for (const auto& row : rows) {
      run.results.push_back({row.first, {}, row.second == "failed" ? "it hung" : "", "", 1.0, "",
                             row.second});
    }
    return sweep::SweepStatus(run, *why);
  };
  std::string why;
  // A gain alone leaves the status at 0 and the explanation empty, so only a loss or a change
  // turns a finished comparison into status 1.
  EXPECT_EQ(0, status({{"a", "same"}, {"b", "gained"}}, &why));
  EXPECT_EQ("", why);
  EXPECT_EQ(1, status({{"a", "same"}, {"b", "lost"}}, &why));
  EXPECT_EQ("lost or changed against the baseline: b\n", why);
  EXPECT_EQ(1, status({{"a", "changed"}, {"b", "gained"}}, &why));
  // Trouble outranks a difference: `a` lost would give 1, but `b` has no report to compare with,
  // so the result is 2. The explanation then speaks of `b`, and it replaces the text of the
  // earlier call.
  EXPECT_EQ(2, status({{"a", "lost"}, {"b", "missing"}}, &why));
  EXPECT_EQ("no comparison with the baseline (its report is missing or unreadable): b\n", why);
  EXPECT_EQ(2, status({{"a", "same"}, {"b", "unreadable"}}, &why));
  EXPECT_EQ(2, status({{"a", "failed"}, {"b", "same"}}, &why));
  EXPECT_EQ(2, status({{"a", "failed"}, {"b", "failed"}}, &why));
  // When every configuration failed, one general sentence takes the place of the list of names.
  EXPECT_EQ("no configuration could run (each FAILED)\n", why);
}

// A comparison document as compare --json writes it, with one device type's changes.
nlohmann::ordered_json Comparison(nlohmann::ordered_json changes, bool onlyInA = false,
                                  bool onlyInB = false) {
  // A candidate that one side has and the other lacks. In `onlyInA` it belongs to the baseline and
  // has gone away; in `onlyInB` it is new.
  const nlohmann::ordered_json cell = {{"displayFormat", "8:8:8:8 _RGB"}, {"count", 1}};
  // nlohmann reads a brace list of pairs that start with a string as an object, and other lists as
  // arrays, so the extra braces around the adapter and the device make arrays of one object. The
  // empty arrays are spelled array() because bare empty braces would not give one.
  return {{"computer", {{"a", "PC"}, {"b", "PC"}, {"same", true}}},
          {"adapters", {{{"ordinal", 0}, {"same", true}, {"a", {}}, {"b", {}}}}},
          {"devices",
           {{{"ordinal", 0},
             {"deviceType", "HAL"},
             {"changes", changes},
             {"onlyInA", onlyInA ? nlohmann::ordered_json::array({cell}) : nlohmann::ordered_json::array()},
             {"onlyInB", onlyInB ? nlohmann::ordered_json::array({cell}) : nlohmann::ordered_json::array()}}}}};
}

// `a` is the value in the baseline and `b` the value now, both as text, numbers included. Swapping
// them turns a loss into a gain.
nlohmann::ordered_json Change(const char* capability, const char* a, const char* b) {
  return {{"capability", capability}, {"a", a}, {"b", b}};
}

TEST(BaselineVerdict, ALossIsToldFirstThenAChangeThenAGain) {
  using sweep::Verdict;
  // Values must be compared by meaning, not as text: "16" to "8" is a loss, though '1' sorts
  // before '8'. A texture size is lost when either side shrinks. For "powers of two only" and
  // "square only" a yes is a restriction, so its arrival is a loss. Vertex processing is a set,
  // where a missing member is a loss. Where no order exists, as with "3.0" against "3.0, 2.0", the
  // verdict is Changed.
  const struct {
    const char* what;
    nlohmann::ordered_json comparison;
    Verdict verdict;
  } cases[] = {
      {"nothing differs", Comparison(nlohmann::ordered_json::array()), Verdict::Same},
      {"lower vertex shader", Comparison({Change("vertex shader", "3.0", "1.1")}), Verdict::Lost},
      {"higher pixel shader", Comparison({Change("pixel shader", "2.0", "3.0")}), Verdict::Gained},
      {"fewer streams", Comparison({Change("streams", "16", "8")}), Verdict::Lost},
      {"more constants", Comparison({Change("vertex shader constants", "256", "1024")}), Verdict::Gained},
      {"narrower textures", Comparison({Change("texture size", "16384 x 16384", "8192 x 16384")}), Verdict::Lost},
      {"taller textures", Comparison({Change("texture size", "8192 x 8192", "8192 x 16384")}), Verdict::Gained},
      {"mipmaps gone", Comparison({Change("mipmaps", "yes", "no")}), Verdict::Lost},
      {"mipmaps come", Comparison({Change("mipmaps", "no", "yes")}), Verdict::Gained},
      {"powers of two only now", Comparison({Change("powers of two only", "no", "yes")}), Verdict::Lost},
      {"square only no longer", Comparison({Change("square only", "yes", "no")}), Verdict::Gained},
      {"a processing kind gone", Comparison({Change("vertex processing", "hardware, software", "software")}), Verdict::Lost},
      {"a processing kind more", Comparison({Change("vertex processing", "software", "hardware, software")}), Verdict::Gained},
      {"a loss beside a gain", Comparison({Change("pixel shader", "2.0", "3.0"), Change("streams", "16", "8")}), Verdict::Lost},
      {"another number of capability sets", Comparison({Change("vertex shader", "3.0", "3.0, 2.0")}), Verdict::Changed},
      {"a capability without an order", Comparison({Change("some new capability", "a", "b")}), Verdict::Changed},
      {"candidates went away", Comparison(nlohmann::ordered_json::array(), true, false), Verdict::Lost},
      {"new candidates", Comparison(nlohmann::ordered_json::array(), false, true), Verdict::Gained},
      {"candidates both ways", Comparison(nlohmann::ordered_json::array(), true, true), Verdict::Lost},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.verdict, sweep::VerdictOf(c.comparison)) << c.what;
  }

  // Starts from a comparison that alone would be a gain and alters only the adapter record, so
  // that any other verdict must come from the identity.
  nlohmann::ordered_json identity = Comparison({Change("pixel shader", "2.0", "3.0")});
  identity["adapters"][0] = {{"ordinal", 0}, {"same", false}, {"a", {{"description", "Old"}}},
                             {"b", {{"description", "New"}}}};
  EXPECT_EQ(Verdict::Changed, sweep::VerdictOf(identity)) << "another identity is a change, told before a gain";
  // A null `b` means that the adapter no longer exists on the new side. That outranks the gain
  // still present in the changes.
  identity["adapters"][0]["b"] = nullptr;
  EXPECT_EQ(Verdict::Lost, sweep::VerdictOf(identity)) << "an adapter gone is a loss";
  nlohmann::ordered_json computer = Comparison(nlohmann::ordered_json::array());
  // Both names still read "PC", so the verdict has to come from the `same` flag and not from
  // comparing the names.
  computer["computer"]["same"] = false;
  EXPECT_EQ(Verdict::Changed, sweep::VerdictOf(computer));
  // VerdictWord is compared by content here; EXPECT_EQ on two C strings would compare their
  // addresses.
  EXPECT_STREQ("lost", sweep::VerdictWord(Verdict::Lost));
}

// A change of identity (another adapter, another computer name) beside what the capabilities did:
// a loss is told over it, a gain under it. Each case differs from the one before in one thing.
TEST(BaselineVerdict, AnIdentityChangeBesideALossIsALossAndBesideAGainAChange) {
  using sweep::Verdict;
  // Chooses which part of the comparison is marked as different before the verdict is taken; kSame
  // leaves the document as Comparison built it.
  enum Identity { kSame, kAdapter, kComputer };
  const struct {
    const char* what;
    Identity identity;
    std::vector<nlohmann::ordered_json> changes;
    bool candidatesGone;
    Verdict verdict;
  } cases[] = {
      {"another adapter alone", kAdapter, {}, false, Verdict::Changed},
      {"another adapter and a gain", kAdapter, {Change("pixel shader", "2.0", "3.0")}, false, Verdict::Changed},
      {"another adapter and a loss", kAdapter, {Change("pixel shader", "3.0", "2.0")}, false, Verdict::Lost},
      {"the same adapter and a loss", kSame, {Change("pixel shader", "3.0", "2.0")}, false, Verdict::Lost},
      {"another adapter, a loss and a gain", kAdapter,
       {Change("pixel shader", "3.0", "2.0"), Change("streams", "8", "16")}, false, Verdict::Lost},
      {"another adapter and candidates gone", kAdapter, {}, true, Verdict::Lost},
      {"another computer name and a loss", kComputer, {Change("pixel shader", "3.0", "2.0")}, false, Verdict::Lost},
      {"another computer name and a gain", kComputer, {Change("pixel shader", "2.0", "3.0")}, false, Verdict::Changed},
  };
  for (const auto& c : cases) {
    // Converting the vector yields a JSON array even when it is empty, so the cases without
    // capability changes have the same document shape as the others.
    nlohmann::ordered_json comparison = Comparison(nlohmann::ordered_json(c.changes), c.candidatesGone);
    if (c.identity == kAdapter) {
      comparison["adapters"][0] = {{"ordinal", 0}, {"same", false}, {"a", {{"description", "Old"}}},
                                   {"b", {{"description", "New"}}}};
    }
    if (c.identity == kComputer) comparison["computer"] = {{"a", "PC"}, {"b", "LAB"}, {"same", false}};
    EXPECT_EQ(c.verdict, sweep::VerdictOf(comparison)) << c.what;
  }
}

// Covers the three ways a message can end up short: cut at the first full stop, joined across a
// CRLF that counts as one space, and kept whole for want of a stop. In the last case the double
// space shrinks to one and the trailing space goes.
TEST(SweepTable, AShortMessageEndsAtItsFirstFullStopOnOneLine) {
  EXPECT_EQ("Could not initialize Direct3D.",
            sweep::ShortMessage("Could not initialize Direct3D. You may\nwant to check"));
  EXPECT_EQ("Could not find any compatible Direct3D devices.",
            sweep::ShortMessage("Could not find any compatible Direct3D\r\ndevices.\n\nThis"));
  EXPECT_EQ("no stop at all", sweep::ShortMessage("no  stop\nat all "));
}

}  // namespace
