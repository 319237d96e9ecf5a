// A close that tears the shell down in the middle of an operation (an exit report closes the
// window at once; the user may close it while a box is up) stops that operation: one box, no
// call through what the close released, nothing released twice, every hook matched, and the
// close's quit message still there to end the program.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/app_error.h"
#include "tests/windows/closed_shell.h"

namespace {

using shelltest::BoxText;

std::string ExitText(HRESULT code) { return BoxText(code, ExitRequired); }

class ShellClosedTest : public shelltest::ClosedShellFixture {};

TEST_F(ShellClosedTest, ADriverErrorOnTheHardwareDeviceEndsTheStartInsteadOfFallingBack) {
  Prepare();  // a windowed reference choice exists
  runtime->FailCall("CreateDevice", D3DERR_DRIVERINTERNALERROR, 1);

  EXPECT_EQ(D3DERR_DRIVERINTERNALERROR, StartKeepingTheWindow());

  ExpectTornDownOnce(ExitText(D3DERR_DRIVERINTERNALERROR));
  EXPECT_EQ(1u, runtime->CountCalls("CreateDevice")) << "no retry through a released runtime";
  EXPECT_EQ(0u, device.Creations());
}

// With no window yet there is nothing to close: the exit report lets the Direct3D object go,
// the enumeration asks nothing more, and the start ends before it makes a window.
TEST_F(ShellClosedTest, AnExitReportedDuringTheEnumerationBeforeAnyWindowEndsTheStart) {
  Prepare();
  ExitInHook("AcceptDevice", D3DERR_NOTAVAILABLE);

  EXPECT_TRUE(FAILED(Start()));

  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ(ExitText(D3DERR_NOTAVAILABLE), boxes.Boxes()[0].text);
  EXPECT_EQ(1, app->Count("AcceptDevice")) << "nothing asked after the exit";
  EXPECT_EQ(nullptr, app->window);
  WNDCLASSA unused;
  EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), "D3D Window", &unused))
      << "no window class registered, no window made";
  EXPECT_EQ(nullptr, app->direct3D);
  EXPECT_EQ(0u, runtime->References());
  const std::vector<std::string> methods = runtime->Methods();
  ASSERT_FALSE(methods.empty());
  EXPECT_EQ("Release", methods.back()) << "nothing asked of the runtime after its release";
  EXPECT_EQ(0, app->Count("InitOnce"));
  EXPECT_EQ(0u, device.Creations());
}

// A creation hook fails, or reports an exit itself: the fallback search that would follow
// must not ask the released runtime for its desktop mode.
struct CreationCase {
  const char* name;
  const char* exitingHook;   // reports an exit, or null
  HRESULT exitCode;          // what it reports
  const char* failingHook;   // fails, or null
  bool leak;                 // the device keeps a reference, so its release is reported
  HRESULT expected;
  HRESULT shownCode;
};

class CreationClosedTest : public ShellClosedTest,
                           public testing::WithParamInterface<CreationCase> {};

TEST_P(CreationClosedTest, StopsTheStartWithOneBox) {
  const CreationCase& c = GetParam();
  Prepare();
  if (c.failingHook != nullptr) app->failing[c.failingHook] = E_OUTOFMEMORY;
  if (c.exitingHook != nullptr) ExitInHook(c.exitingHook, c.exitCode);
  if (c.leak) {
    app->onHook = [this](const std::string& name) {
      if (name == "CreateDeviceResources") LeakTheDevice();
    };
  }
  EXPECT_EQ(c.expected, StartKeepingTheWindow());

  ExpectTornDownOnce(ExitText(c.shownCode));
  EXPECT_EQ(1u, device.Creations());
  EXPECT_EQ(1u, device.CountCalls("Release")) << "released once, by whichever pass came first";
}

INSTANTIATE_TEST_SUITE_P(
    Hooks, CreationClosedTest,
    testing::Values(
        CreationCase{"FailingCreateHookWithALeak", nullptr, S_OK, "CreateDeviceResources", true,
                     E_OUTOFMEMORY, LeakedReferences},
        CreationCase{"CreateHookReportsAndFails", "CreateDeviceResources", D3DERR_NOTAVAILABLE,
                     "CreateDeviceResources", false, E_OUTOFMEMORY, D3DERR_NOTAVAILABLE},
        CreationCase{"CreateHookReportsAndSucceeds", "CreateDeviceResources",
                     D3DERR_NOTAVAILABLE, nullptr, false, E_ABORT, D3DERR_NOTAVAILABLE},
        CreationCase{"RestoreHookReportsAndSucceeds", "RestoreDeviceResources",
                     D3DERR_OUTOFVIDEOMEMORY, nullptr, false, E_ABORT,
                     D3DERR_OUTOFVIDEOMEMORY}),
    [](const testing::TestParamInfo<CreationCase>& info) { return info.param.name; });

TEST_F(ShellClosedTest, TheUserClosingTheWindowDuringTheReferenceWarningStopsTheCreation) {
  fake::Machine machine = shelltest::MachineWithReference();
  for (auto& entry : machine.adapters[0].devices) {
    entry.second.PrimitiveMiscCaps |= D3DPMISCCAPS_NULLREFERENCE;
  }
  Prepare(std::move(machine));
  boxes.onShow = [this](const seams::ShownBox&) { SendMessageA(Window(), WM_CLOSE, 0, 0); };

  EXPECT_EQ(E_ABORT, StartKeepingTheWindow());

  ASSERT_EQ(1u, boxes.Boxes().size()) << "the warning, and no report of the stop";
  EXPECT_EQ(std::string(ErrorMessage(ReferenceDeviceStub)), boxes.Boxes()[0].text);
  EXPECT_EQ(0u, runtime->CountCalls("CreateDevice"));
  EXPECT_EQ(0u, runtime->References());
  EXPECT_FALSE(IsWindow(closedWindow));
}

// Mode switches release the device before they make the next one; the release's leak report
// closes the window, and no device may be made on the torn-down shell.
struct SwitchCase {
  const char* name;
  bool startFullscreen;
  std::function<void(RenderApp&)> prepare;
  std::function<HRESULT(RenderApp&)> run;
};

class SwitchClosedTest : public ShellClosedTest, public testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchClosedTest, StopsBeforeMakingTheNextDevice) {
  const SwitchCase& c = GetParam();
  Prepare().startFullscreen = c.startFullscreen;
  seams::DialogAnswer accept(IDOK);
  StartCleanKeepingTheWindow();
  if (c.prepare) c.prepare(*app);
  LeakTheDevice();

  EXPECT_TRUE(FAILED(c.run(*app)));

  ExpectTornDownOnce(ExitText(LeakedReferences));
  EXPECT_EQ(0u, runtime->CountCalls("CreateDevice")) << "no device made after the close";
  EXPECT_EQ(1u, device.CountCalls("Release"));
}

INSTANTIATE_TEST_SUITE_P(
    Switches, SwitchClosedTest,
    testing::Values(
        SwitchCase{"ToggleToAnotherDeviceType", false,
                   [](RenderApp& app) {
                     // The fullscreen half names the reference device.
                     ASSERT_TRUE(app.PickFullscreenSettings(false, true));
                     app.settings.windowed = true;
                   },
                   [](RenderApp& app) { return app.ToggleWindowMode(); }},
        SwitchCase{"ForceWindowed", true, nullptr,
                   [](RenderApp& app) { return app.ForceWindowedMode(); }},
        SwitchCase{"ChooseNewDevice", false, nullptr,
                   [](RenderApp& app) { return app.ChooseNewDevice(); }}),
    [](const testing::TestParamInfo<SwitchCase>& info) { return info.param.name; });

TEST_F(ShellClosedTest, TheToggleCommandStoppedByTheCloseShowsOneBox) {
  Prepare();
  StartCleanKeepingTheWindow();
  ASSERT_TRUE(app->PickFullscreenSettings(false, true));
  app->settings.windowed = true;
  LeakTheDevice();

  SendMessageA(Window(), WM_COMMAND, CmdToggleWindowMode, 0);

  ExpectTornDownOnce(ExitText(LeakedReferences));
  EXPECT_EQ(0u, runtime->CountCalls("CreateDevice"));
}

TEST_F(ShellClosedTest, TheUserClosingTheWindowDuringAHooksWarningEndsTheToggleQuietly) {
  Prepare();
  StartCleanKeepingTheWindow();
  app->onHook = [this](const std::string& name) {
    if (name == "RestoreDeviceResources") app->ReportError(D3DERR_NOTAVAILABLE, Warning);
  };
  boxes.onShow = [this](const seams::ShownBox&) { SendMessageA(Window(), WM_CLOSE, 0, 0); };

  SendMessageA(Window(), WM_COMMAND, CmdToggleWindowMode, 0);  // a reset of the same device

  ExpectTornDownOnce(std::string(ErrorMessage(D3DERR_NOTAVAILABLE)) + SeveritySuffix(Warning));
  EXPECT_EQ(1u, device.CountCalls("Reset"));
}

// A hook that reports an exit in the middle of a reset, a frame, a repaint or a cleanup.
struct HookCase {
  const char* name;
  const char* hook;
  std::function<void(RenderApp&)> run;
  const char* neverCalled;  // the device call the operation would have made next, or null
  const char* neverRun;     // the hook it would have run next, or null
};

class HookClosedTest : public ShellClosedTest, public testing::WithParamInterface<HookCase> {};

TEST_P(HookClosedTest, LeavesTheReleasedDeviceAlone) {
  const HookCase& c = GetParam();
  StartCleanKeepingTheWindow();
  ExitInHook(c.hook, D3DERR_NOTAVAILABLE);

  c.run(*app);

  ExpectTornDownOnce(ExitText(D3DERR_NOTAVAILABLE));
  EXPECT_EQ(1u, device.CountCalls("Release")) << "released once";
  if (c.neverCalled != nullptr) {
    EXPECT_EQ(0u, device.CountCalls(c.neverCalled));
  }
  if (c.neverRun != nullptr) {
    EXPECT_EQ(0, app->Count(c.neverRun));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Hooks, HookClosedTest,
    testing::Values(
        HookCase{"ResetsRelease", "ReleaseVolatileResources",
                 [](RenderApp& app) { app.ResetEnvironment(); }, "Reset", nullptr},
        HookCase{"ResetsRestore", "RestoreDeviceResources",
                 [](RenderApp& app) { app.ResetEnvironment(); }, nullptr, nullptr},
        HookCase{"FramesAdvance", "AdvanceFrame",
                 [](RenderApp& app) {
                   app.timeRunning = false;  // a single step advances whatever the clock says
                   app.singleStep = true;
                   app.RenderEnvironment();
                 },
                 "Present", "DrawFrame"},
        HookCase{"FramesDraw", "DrawFrame",
                 [](RenderApp& app) {
                   app.timeRunning = false;
                   app.RenderEnvironment();
                 },
                 "Present", nullptr},
        HookCase{"PaintWhilePaused", "DrawFrame",
                 [](RenderApp& app) {
                   app.SetPaused(true);
                   SendMessageA(app.window, WM_PAINT, 0, 0);
                 },
                 "Present", nullptr},
        HookCase{"CleanupsDestroy", "DestroyDeviceResources",
                 [](RenderApp& app) { app.CleanupEnvironment(); }, nullptr, nullptr}),
    [](const testing::TestParamInfo<HookCase>& info) { return info.param.name; });

}  // namespace
