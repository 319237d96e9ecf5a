// The report body written during an enumeration, and the tool's road to its final message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "report_tool/caps_dump_app.h"
#include "tests/alloc_fault.h"
#include "tests/fake_direct3d9.h"
#include "tests/windows/platform_seams.h"
#include "tests/windows/shell_reset.h"

namespace {

fake::Machine ScriptedMachine() {
  fake::Machine machine;
  fake::Adapter& first = machine.AddAdapter().Named("Scripted Card", "scripted.dll", "\\\\.\\DISPLAY1");
  first.Mode(640, 480, 60, D3DFMT_X8R8G8B8).Device(D3DDEVTYPE_HAL,
                                                  D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE);
  D3DCAPS9& caps = first.devices[D3DDEVTYPE_HAL];
  caps.VertexShaderVersion = 0xFFFE0101;
  caps.PixelShaderVersion = 0xFFFF0104;
  caps.MaxStreams = 16;
  caps.MaxVertexShaderConst = 96;
  caps.TextureCaps = D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_POW2;
  caps.MaxTextureWidth = 2048;
  caps.MaxTextureHeight = 1024;
  machine.AddAdapter().Named("Unreadable Card", "hidden.dll", "\\\\.\\DISPLAY2");
  machine.AddAdapter().Named("Third Card", "third.dll", "\\\\.\\DISPLAY3");
  // The display format and the back-buffer format differ, so a line shows which is which.
  machine.checkDeviceType = [](UINT, D3DDEVTYPE, D3DFORMAT display, D3DFORMAT back, BOOL) {
    return display == D3DFMT_X8R8G8B8 && back == D3DFMT_A8R8G8B8 ? D3D_OK : D3DERR_NOTAVAILABLE;
  };
  return machine;
}

std::string Contents(FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

class ReportTool : public testing::Test {
 protected:
  void SetUp() override {
    shelltest::ForgetShell();
    app.reportFile = std::tmpfile();
  }
  void TearDown() override {
    std::fclose(app.reportFile);
    shelltest::ForgetShell();
  }

  // What Startup does before the window: hand the runtime over and enumerate.
  HRESULT Enumerate(fake::Direct3D9& runtime) {
    app.direct3D = &runtime;
    app.enumerator.SetDirect3D(&runtime);
    app.enumerator.acceptCallback = AcceptDeviceThunk;
    return app.enumerator.EnumerateAdapters();
  }

  CapsDumpApp app;
};

TEST_F(ReportTool, ConstructionSetsTheToolsTitleAndDepthRequirement) {
  EXPECT_STREQ("Capscout", app.windowTitle);
  EXPECT_TRUE(app.enumerator.needsDepthBuffer);
  EXPECT_EQ(0, app.adapterListPrinted);
  EXPECT_EQ(&app, currentApp);
}

TEST_F(ReportTool, WritesTheAdapterBlockOnceThenOneLinePerQuestion) {
  fake::Direct3D9 runtime(ScriptedMachine());
  // 1: the enumeration reads adapter 0; 2 and 3: the adapter block, during the first question.
  runtime.FailCall("GetAdapterIdentifier", E_FAIL, 3);
  seams::DebugOutputRecorder debugger;

  ASSERT_EQ(S_OK, Enumerate(runtime));

  // The display format's words, then the back buffer's.
  const std::string tail = " .MaxStreams:16  .MaxVConst:96 8:8:8:8 _RGB  8:8:8:8 ARGB"
                           "  2^n:1  sq:0  mm:1  w:2048 h:1024\n";
  const std::string prefix = "#0  Vertex: 1.1  Pixel: 1.4 HAL ";
  const std::string pure = prefix + " _HARDWARE_  _PURE_ " + tail;
  const std::string hardware = prefix + " _HARDWARE_ " + tail;
  const std::string software = prefix + " _SOFTWARE_ " + tail;
  const std::string expected =
      "Adapter#0  'Scripted Card'  scripted.dll  \"\\\\.\\DISPLAY1\"\n"
      "Adapter#2  'Third Card'  third.dll  \"\\\\.\\DISPLAY3\"\n"
      "\n" +
      pure + hardware + software +  // fullscreen
      pure + hardware + software;   // windowed
  EXPECT_EQ(expected, Contents(app.reportFile));
  EXPECT_EQ((std::vector<std::string>{pure, hardware, software, pure, hardware, software}),
            debugger.Texts());
  EXPECT_EQ(1, app.adapterListPrinted);
  EXPECT_EQ(0u, app.enumerator.adapters->Size()) << "every candidate is refused";
}

TEST_F(ReportTool, NoQuestionMeansNoAdapterBlock) {
  fake::Machine machine = ScriptedMachine();
  machine.checkDepthStencilMatch = [](UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) {
    return D3DERR_NOTAVAILABLE;  // no usable depth buffer: no combination reaches the tool
  };
  fake::Direct3D9 runtime(machine);
  ASSERT_EQ(S_OK, Enumerate(runtime));
  EXPECT_EQ("", Contents(app.reportFile));
}

TEST_F(ReportTool, AdapterBlockWithoutAdaptersIsOneEmptyLine) {
  fake::Direct3D9 runtime(fake::Machine{});
  app.direct3D = &runtime;
  D3DCAPS9 caps = fake::MakeCaps(0, D3DDEVTYPE_HAL);
  EXPECT_EQ(E_FAIL, app.AcceptDevice(&caps, 0x40, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8));
  EXPECT_EQ(E_FAIL, app.AcceptDevice(&caps, 0x20, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8));
  const std::string text = Contents(app.reportFile);
  ASSERT_EQ('\n', text[0]);
  EXPECT_EQ(3, std::count(text.begin(), text.end(), '\n')) << text;
}

TEST_F(ReportTool, TheRoadEndsAtTheSettingsChoice) {
  fake::Direct3D9 runtime(ScriptedMachine());
  ASSERT_EQ(S_OK, Enumerate(runtime));
  EXPECT_EQ(static_cast<HRESULT>(NoCompatibleDevice), app.ChooseInitialSettings());
}

// The tool, noting where the allocations stand at each question it is asked.
class CountingTool : public CapsDumpApp {
 public:
  HRESULT AcceptDevice(const D3DCAPS9* caps, DWORD flags, D3DFORMAT adapterFormat,
                       D3DFORMAT backBufferFormat) override {
    if (questions++ == 0) attemptsAtFirstQuestion = alloc_fault::Attempts();
    if (alloc_fault::Failures() > 0) ++questionsAfterAFailure;
    return CapsDumpApp::AcceptDevice(caps, flags, adapterFormat, backBufferFormat);
  }
  unsigned questions = 0;
  unsigned attemptsAtFirstQuestion = 0;
  unsigned questionsAfterAFailure = 0;
};

// The allocation right after the first line is the next combination's record: its failure is
// carried up, no question follows, and the run ends with the out-of-memory message, not with
// the search's "no compatible device".
TEST_F(ReportTool, MemoryRunningOutAfterTheFirstLinesIsReportedAsSuch) {
  fake::Direct3D9 runtime(ScriptedMachine());
  seams::Direct3DFactory factory(&runtime);
  seams::MessageBoxRecorder boxes;
  struct Run {
    HRESULT hr;
    unsigned attemptsAtFirstQuestion;
    unsigned questionsAfterAFailure;
    size_t lines;
  };
  const auto run = [](unsigned failAt) {
    shelltest::ForgetShell();  // the previous run's exit report is latched
    CountingTool tool;
    tool.reportFile = std::tmpfile();
    alloc_fault::Arm(failAt, alloc_fault::Mode::Once);
    const HRESULT hr = tool.Startup(GetModuleHandleA(nullptr));
    alloc_fault::Disarm();
    const std::string report = Contents(tool.reportFile);
    std::fclose(tool.reportFile);
    return Run{hr, tool.attemptsAtFirstQuestion, tool.questionsAfterAFailure,
               static_cast<size_t>(std::count(report.begin(), report.end(), '#'))};
  };

  const Run counted = run(0);
  ASSERT_EQ(static_cast<HRESULT>(NoCompatibleDevice), counted.hr);
  boxes.Clear();

  const Run failed = run(counted.attemptsAtFirstQuestion + 1);

  EXPECT_EQ(E_OUTOFMEMORY, failed.hr);
  EXPECT_LT(0u, failed.lines) << "lines were written before the failure";
  EXPECT_EQ(0u, failed.questionsAfterAFailure);
  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ("Not enough memory.\n\nThis sample will now exit.", boxes.Boxes()[0].text);
}

// The same for a device type's record: the enumeration asks about adapter 0's HAL (its six
// lines are written), then cannot allocate the record of the next device type. The failure is
// carried up, no question follows, and the run ends with the out-of-memory message.
TEST_F(ReportTool, MemoryRunningOutForADeviceTypesRecordIsReportedAsSuch) {
  fake::Direct3D9 runtime(ScriptedMachine());
  seams::Direct3DFactory factory(&runtime);
  seams::MessageBoxRecorder boxes;
  CountingTool tool;
  tool.reportFile = std::tmpfile();
  alloc_fault::ArmSized(sizeof(DeviceEntry), 2);  // the first is HAL's
  const HRESULT hr = tool.Startup(GetModuleHandleA(nullptr));
  const unsigned failures = alloc_fault::Failures();
  alloc_fault::Disarm();
  const std::string report = Contents(tool.reportFile);
  std::fclose(tool.reportFile);

  EXPECT_EQ(1u, failures);
  EXPECT_EQ(E_OUTOFMEMORY, hr);
  size_t lines = 0;
  for (size_t at = report.find("\n#"); at != std::string::npos; at = report.find("\n#", at + 1)) ++lines;
  EXPECT_EQ(6u, lines) << report;
  EXPECT_EQ(6u, tool.questions);
  EXPECT_EQ(0u, tool.questionsAfterAFailure);
  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ("Not enough memory.\n\nThis sample will now exit.", boxes.Boxes()[0].text);
}

TEST_F(ReportTool, StartupShowsNoCompatibleDeviceAfterReleasingTheRuntimeAndClosesTheWindow) {
  fake::Direct3D9 runtime(ScriptedMachine());
  seams::Direct3DFactory factory(&runtime);
  seams::MessageBoxRecorder boxes;
  ULONG referencesWhileShown = 99;
  HWND windowWhileShown = nullptr;
  boxes.onShow = [&](const seams::ShownBox&) {
    referencesWhileShown = runtime.References();
    windowWhileShown = app.window;
  };

  EXPECT_EQ(static_cast<HRESULT>(NoCompatibleDevice), app.Startup(GetModuleHandleA(nullptr)));

  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ("Could not find any compatible Direct3D\ndevices.\n\nThis sample will now exit.",
            boxes.Boxes()[0].text);
  EXPECT_EQ("Capscout", boxes.Boxes()[0].caption);
  EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), boxes.Boxes()[0].type);
  EXPECT_EQ(0u, referencesWhileShown) << "released before the report";
  ASSERT_NE(nullptr, windowWhileShown);
  EXPECT_FALSE(IsWindow(windowWhileShown)) << "the report's WM_CLOSE destroyed the window";
  EXPECT_EQ(nullptr, app.window);
  EXPECT_EQ(nullptr, app.direct3D);
  EXPECT_EQ(std::vector<UINT>{31}, factory.RequestedVersions());
  MSG quit = {};
  EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "quit posted";
  const std::string report = Contents(app.reportFile);
  size_t lines = 0;
  for (size_t at = report.find("\n#0 "); at != std::string::npos; at = report.find("\n#0 ", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(6u, lines);
}

}  // namespace
