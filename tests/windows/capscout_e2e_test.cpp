// Capscout as a process on Wine's real Direct3D 9 runtime, in a folder of its own.
#include <gtest/gtest.h>

#include <windows.h>
#include <d3d9.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "enumeration/enumeration_records.h"
#include "tests/windows/box_finder.h"

namespace {

const char kUnavailableText[] =
    "Could not initialize Direct3D. You may\nwant to check that the latest version of\n"
    "DirectX is correctly installed on your\nsystem.  Also make sure that this program\n"
    "was compiled with header files that match\nthe installed DirectX DLLs."
    "\n\nThis sample will now exit.";

// Runs the tool in a folder named after this test process, with an old report already there, and
// reads back the report the tool leaves.
class CapscoutEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(sizeof(temp), temp);
    folder = std::string(temp) + "capscout-e2e-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    report = folder + "\\DeviceDump.txt";
    // A long report from an earlier run, which the new one must replace.
    std::ofstream stale(report);
    // The stream closes at the end of SetUp, before the tool opens the same file. 5000 lines leave
    // a visible tail if the file is overwritten without being cut short.
    for (int i = 0; i < 5000; ++i) stale << "stale line " << i << " of an earlier report\n";
  }

  void TearDown() override {
    // The report goes first, because RemoveDirectoryA removes only an empty folder.
    DeleteFileA(report.c_str());
    RemoveDirectoryA(folder.c_str());
  }

  box_finder::BoxRun RunCapscout(bool runtimeAvailable) {
    box_finder::Launch launch;
    launch.program = CAPSCOUT_PATH;
    launch.workingDirectory = folder;
    launch.caption = "Capscout";
    launch.timeoutMs = 60000;
    // The variable is put back in this process once the child has started, so it does not affect
    // the enumeration that the tests run here.
    if (!runtimeAvailable) launch.environment.push_back({"WINE_D3D_CONFIG", "renderer=vulkan"});
    return box_finder::RunToBox(launch);
  }

  std::vector<std::string> ReportLines() {
    std::vector<std::string> lines;
    std::ifstream in(report);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  static std::string ComputerName() {
    char name[80] = "";
    DWORD size = sizeof(name);
    GetComputerNameA(name, &size);
    return name;
  }

  std::string folder;
  std::string report;
};

// The callback's parameters carry no context pointer, so the count lives outside it and is set to
// zero before each enumeration.
unsigned acceptanceCalls = 0;

bool CountAndRefuse(const D3DCAPS9*, VertexProcessingType, D3DFORMAT, D3DFORMAT) {
  ++acceptanceCalls;
  return false;
}

// The number of questions the tool's enumeration asks this runtime.
unsigned AcceptanceCallsOfTheRealRuntime() {
  IDirect3D9* direct3D = Direct3DCreate9(31);
  // Zero makes the comparison in the report test fail, as that test also demands at least one
  // candidate.
  if (direct3D == nullptr) return 0;
  acceptanceCalls = 0;
  {
    // The inner scope destroys the enumerator before the Direct3D object it was given is released.
    DeviceEnumerator enumerator;
    enumerator.needsDepthBuffer = true;
    enumerator.SetDirect3D(direct3D);
    enumerator.acceptCallback = CountAndRefuse;
    EXPECT_EQ(S_OK, enumerator.EnumerateAdapters());
  }
  direct3D->Release();
  return acceptanceCalls;
}

// Walks the report in order: computer name, empty line, one line per adapter, empty line, then one
// line per candidate up to the end of the file.
TEST_F(CapscoutEndToEnd, WritesTheWholeReportAndEndsWithNoCompatibleDevice) {
  const box_finder::BoxRun run = RunCapscout(true);
  ASSERT_TRUE(run.started);
  ASSERT_TRUE(run.boxFound);
  EXPECT_EQ("Capscout", run.caption);
  EXPECT_EQ("Could not find any compatible Direct3D\ndevices.\n\nThis sample will now exit.",
            run.text);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(0u, run.exitCode);

  const std::vector<std::string> lines = ReportLines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(ComputerName(), lines[0]);
  EXPECT_EQ("", lines[1]);

  const std::regex adapterLine(R"(Adapter#\d+  '.*'  .*  ".*")");
  // The flag group may repeat or be missing. With no flag, two spaces stand between the device
  // type and .MaxStreams, as in "HAL  .MaxStreams:".
  const std::regex candidateLine(
      R"(#\d+  Vertex: \d+\.\d+  Pixel: \d+\.\d+ (HAL|REF|SW|0x[0-9a-f]+) )"
      R"(( _(SOFTWARE|HARDWARE|MIXED|PURE)_ )* \.MaxStreams:\d+  \.MaxVConst:\d+ )"
      R"(.*  .*  2\^n:[01]  sq:[01]  mm:[01]  w:\d+ h:\d+)");
  size_t index = 2;
  size_t adapters = 0;
  while (index < lines.size() && std::regex_match(lines[index], adapterLine)) {
    ++adapters;
    ++index;
  }
  EXPECT_GE(adapters, 1u);
  ASSERT_LT(index, lines.size());
  EXPECT_EQ("", lines[index]) << "the adapter block ends in an empty line";
  ++index;

  size_t candidates = 0;
  for (; index < lines.size(); ++index) {
    EXPECT_TRUE(std::regex_match(lines[index], candidateLine)) << "line " << index << ": "
                                                               << lines[index];
    ++candidates;
  }
  for (const std::string& line : lines) {
    EXPECT_EQ(std::string::npos, line.find("stale")) << "the old report was appended to";
  }
  EXPECT_GT(candidates, 0u);
  // An enumeration made here, apart from the tool's process, supplies the expected number, so a
  // dropped or doubled report line shows up on whatever adapters the machine has.
  EXPECT_EQ(AcceptanceCallsOfTheRealRuntime(), candidates);
}

TEST_F(CapscoutEndToEnd, WithoutTheRuntimeReportsItAndWritesOnlyTheHeader) {
  const box_finder::BoxRun run = RunCapscout(false);
  ASSERT_TRUE(run.started);
  ASSERT_TRUE(run.boxFound);
  EXPECT_EQ("Capscout", run.caption);
  EXPECT_EQ(kUnavailableText, run.text);
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(0u, run.exitCode);
  // The stale lines must be gone here too, although no adapter or candidate is written.
  EXPECT_EQ((std::vector<std::string>{ComputerName(), ""}), ReportLines());
}

}  // namespace
