// Sweep files, their plan, and the table of a sweep's results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sweep/sweep_command.h"
#include "sweep/sweep_file.h"
#include "sweep/sweep_table.h"
#include "tests/report_text.h"

namespace {

TEST(SweepFile, ReadsNamesAndSettingsOfEveryKind) {
  const sweep::SweepFile file = sweep::ParseSweepFile(
      "# what each shows\n"
      "\n"
      "default\n"
      "  vs-1   config:MaxShaderModelVS=1   # vertex shader 1.1\r\n"
      "card\tregistry:VideoPciVendorID=dword:0x1002 env:MESA_GL_VERSION_OVERRIDE=2.1\n"
      "empty-value env:EMPTY=");
  ASSERT_EQ(std::vector<sweep::SweepProblem>{}.size(), file.problems.size())
      << file.problems[0].message;
  ASSERT_EQ(4u, file.configurations.size());
  EXPECT_EQ("default", file.configurations[0].name);
  EXPECT_EQ(3u, file.configurations[0].line);
  EXPECT_TRUE(file.configurations[0].settings.empty());
  EXPECT_EQ(4u, file.configurations[1].line);
  EXPECT_EQ("default\n"
            "vs-1\tconfig:MaxShaderModelVS=1\n"
            "card\tregistry:VideoPciVendorID=dword:0x1002\tenv:MESA_GL_VERSION_OVERRIDE=2.1\n"
            "empty-value\tenv:EMPTY=\n",
            sweep::PlanOf(file));
  const sweep::Setting& registry = file.configurations[2].settings[0];
  EXPECT_EQ(sweep::SettingKind::Registry, registry.kind);
  EXPECT_EQ("VideoPciVendorID", registry.key);
  EXPECT_EQ("dword:0x1002", registry.value);
  EXPECT_EQ(sweep::SettingKind::Env, file.configurations[2].settings[1].kind);
}

TEST(SweepFile, EveryBadLineIsNamedWithItsNumberAndTheRestIsKept) {
  const struct {
    const char* line;
    const char* says;
  } cases[] = {
      {"bad/name", "is not a configuration name"},
      {"..", "is not a configuration name"},
      {"x MaxShaderModelVS=1", "is not KIND:KEY=VALUE"},
      {"x shader:MaxShaderModelVS=1", "is not KIND:KEY=VALUE with a kind of registry, config, env"},
      {"x config:MaxShaderModelVS", "has no KEY=VALUE after 'config:'"},
      {"x config:=1", "has no KEY=VALUE"},
      {"x env:A\\B=1", "is not a setting name"},
      {"good", "is named twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const sweep::SweepFile file =
        sweep::ParseSweepFile(std::string("good config:a=1\n# note\n") + c.line + "\nlast\n");
    ASSERT_EQ(1u, file.problems.size());
    EXPECT_EQ(3u, file.problems[0].line);
    EXPECT_NE(std::string::npos, file.problems[0].message.find(c.says))
        << file.problems[0].message;
    ASSERT_EQ(2u, file.configurations.size()) << "the good lines are still read";
    EXPECT_EQ("last", file.configurations[1].name);
  }
}

TEST(SweepCommand, APlanOrTheBadLinesWithFileAndLineAndTrouble) {
  const std::string path = testing::TempDir() + "sweep_command_test.sweep";
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, file);
  std::fputs("default\nbroken config:\n", file);
  std::fclose(file);
  std::string out, err;
  EXPECT_EQ(2, sweep::RunSweepTool({"plan", path}, out, err));
  EXPECT_EQ(path + ":2: 'config:' has no KEY=VALUE after 'config:'\n", err);
  EXPECT_EQ("", out) << "no plan from a file with a bad line";

  out.clear();
  err.clear();
  EXPECT_EQ(2, sweep::RunSweepTool({"plan", testing::TempDir() + "missing.sweep"}, out, err));
  EXPECT_NE(std::string::npos, err.find("missing.sweep")) << err;
  out.clear();
  EXPECT_EQ(0, sweep::RunSweepTool({"--help"}, out, err));
  EXPECT_NE(std::string::npos, out.find("registry  a value under HKCU")) << out;
  EXPECT_EQ(2, sweep::RunSweepTool({"bogus"}, out, err));
}

TEST(SweepTable, ARowPerConfigurationWithItsShadersCandidatesAndMessage) {
  fake::Direct3D9 runtime(report_text::TwoAdapters());
  const D3DCAPS9 hal = report_text::Caps(0, D3DDEVTYPE_HAL, 0xFFFE0300, 0xFFFF0300);
  const D3DCAPS9 halOld = report_text::Caps(0, D3DDEVTYPE_HAL, 0xFFFE0101, 0xFFFF0300);
  const D3DCAPS9 ref = report_text::Caps(0, D3DDEVTYPE_REF, 0xFFFE0300, 0xFFFF0300);
  const D3DCAPS9 second = report_text::Caps(1, D3DDEVTYPE_HAL, 0xFFFE0200, 0xFFFF0200);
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
  const std::string headerOnly = report_text::ReportBuilder("PC", true).text();
  const std::string noCompatible =
      "Could not find any compatible Direct3D\ndevices.\n\nThis sample will now exit.";
  const std::vector<sweep::RunResult> results = {
      {"default", "", noCompatible, 4.25, full},
      {"vs-1", "", noCompatible, 4.5, older},
      {"no-3d", "", noCompatible, 3.0, headerOnly},
      {"hung", "no final message within 120 seconds", "", 120.0, ""},
  };

  const std::string table = sweep::SweepTable(results);

  const std::vector<std::string> expected = {
      "configuration  adapter", "default", "vs-1", "no-3d", "hung"};
  std::vector<std::string> lines;
  for (size_t start = 0; start < table.size();) {
    const size_t end = table.find('\n', start);
    lines.push_back(table.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(5u, lines.size()) << table;
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(0u, lines[i].rfind(expected[i], 0)) << lines[i];
  }
  const auto has = [&](size_t row, const std::string& text) {
    EXPECT_NE(std::string::npos, lines[row].find(text)) << lines[row];
  };
  has(1, "First Card; Second Card");
  has(1, "HAL vs 3.0 ps 3.0 (3)  REF vs 3.0 ps 3.0 (2)  #1 HAL vs 2.0 ps 2.0 (1)");
  has(1, "4.2");
  has(1, "Could not find any compatible Direct3D devices.");
  has(2, "HAL vs 1.1 ps 3.0 (1)");
  has(3, "(no adapter listed)");
  has(3, "no candidates");
  has(4, "FAILED");
  has(4, "no final message within 120 seconds");
  EXPECT_EQ(lines[0].find("adapter"), lines[1].find("First Card")) << "columns line up";
}

TEST(SweepTable, AShortMessageEndsAtItsFirstFullStopOnOneLine) {
  EXPECT_EQ("Could not initialize Direct3D.",
            sweep::ShortMessage("Could not initialize Direct3D. You may\nwant to check"));
  EXPECT_EQ("Could not find any compatible Direct3D devices.",
            sweep::ShortMessage("Could not find any compatible Direct3D\r\ndevices.\n\nThis"));
  EXPECT_EQ("no stop at all", sweep::ShortMessage("no  stop\nat all "));
}

}  // namespace
