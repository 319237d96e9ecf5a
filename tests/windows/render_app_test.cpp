// The application object: defaults, pause nesting, the acceptance thunk and error reporting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/frame_timer.h"
#include "shell/render_app.h"
#include "tests/stepped_clock.h"
#include "tests/windows/platform_seams.h"
#include "tests/windows/shell_reset.h"

namespace {

// The tests assert on globals such as currentApp and pauseCount, which outlive any one RenderApp,
// so ForgetShell runs on both sides of each test.
class ShellTest : public testing::Test {
 protected:
  void SetUp() override { shelltest::ForgetShell(); }
  void TearDown() override { shelltest::ForgetShell(); }
};

// Records what AcceptDevice is asked and answers with a chosen code.
class AskedApp : public RenderApp {
 public:
  // The flags of every call are kept in order, while askedCaps holds only the latest pointer. The
  // two formats are not recorded.
  HRESULT AcceptDevice(const D3DCAPS9* caps, DWORD flags, D3DFORMAT, D3DFORMAT) override {
    askedCaps = caps;
    askedFlags.push_back(flags);
    return answer;
  }
  const D3DCAPS9* askedCaps = nullptr;
  std::vector<DWORD> askedFlags;
  HRESULT answer = S_OK;
};

TEST_F(ShellTest, ConstructionSetsTheDefaultsAndPausesOnce) {
  RenderApp app;
  EXPECT_EQ(&app, currentApp);
  // The constructor itself takes the first pause, so an application becomes active only after a
  // matching SetPaused(false).
  EXPECT_EQ(1, pauseCount);
  EXPECT_FALSE(app.active);
  EXPECT_TRUE(app.windowed);
  EXPECT_TRUE(app.timeRunning);
  EXPECT_STREQ("D3D9 Application", app.windowTitle);
  EXPECT_EQ(400, app.windowWidth);
  EXPECT_EQ(300, app.windowHeight);
  EXPECT_EQ(nullptr, app.direct3D);
  EXPECT_EQ(nullptr, app.device);
  EXPECT_EQ(nullptr, app.window);
  EXPECT_STREQ("", app.deviceStats);
  EXPECT_STREQ("", app.frameStats);
  EXPECT_FALSE(app.showCursorFullscreen || app.clipCursorFullscreen || app.startFullscreen);
}

// The pause count goes 1, 0, 1, 2, 1, 0, -1, 0 through this test. The application is active only
// when the count is exactly 0, and the inner steps between 1 and 2 must leave the timer as it is.
TEST_F(ShellTest, PausesNestAndOnlyTheOutermostMovesTheTimer) {
  RenderApp app;  // pause level 1, timer stopped
  FrameTimer(TimerGetElapsedTime);
  app.SetPaused(false);  // level 0: started
  EXPECT_TRUE(app.active);
  Sleep(20);
  EXPECT_GT(FrameTimer(TimerGetElapsedTime), 0.0f) << "the timer runs while active";

  app.SetPaused(true);
  app.SetPaused(true);
  app.SetPaused(false);
  EXPECT_EQ(1, pauseCount);
  EXPECT_FALSE(app.active);
  // The result is dropped on purpose: reading takes up the time that ran before the pause, so the
  // next reading covers only the sleep.
  FrameTimer(TimerGetElapsedTime);
  Sleep(20);
  EXPECT_EQ(0.0f, FrameTimer(TimerGetElapsedTime)) << "still stopped";

  app.SetPaused(false);
  app.SetPaused(false);  // below zero: not active, the timer is left alone
  EXPECT_EQ(-1, pauseCount);
  EXPECT_FALSE(app.active);
  // From -1 a pause request raises the count to 0, so here SetPaused(true) is the call that makes
  // the application active.
  app.SetPaused(true);  // back to zero from below starts the timer
  EXPECT_EQ(0, pauseCount);
  EXPECT_TRUE(app.active);
  Sleep(20);
  EXPECT_GT(FrameTimer(TimerGetElapsedTime), 0.0f);
}

TEST_F(ShellTest, WithTimeStoppedPausingNeverTouchesTheTimer) {
  RenderApp app;
  app.SetPaused(false);
  // Only the flag changes; the timer itself is still running. A stop sent by the pause below would
  // therefore show as zero elapsed time.
  app.timeRunning = false;
  FrameTimer(TimerGetElapsedTime);
  app.SetPaused(true);
  Sleep(20);
  EXPECT_GT(FrameTimer(TimerGetElapsedTime), 0.0f) << "a pause with time stopped sent a stop";
}

TEST_F(ShellTest, UnpausingWithTimeStoppedLeavesTimeStopped) {
  // Declared before the application, so the stepped clock is in place when the constructor runs
  // and is destroyed after the application.
  testclock::SteppedClock clock;
  RenderApp app;         // paused once from construction
  app.SetPaused(false);  // running
  app.timeRunning = false;
  FrameTimer(TimerStop);  // the user stopped time
  const float stopped = FrameTimer(TimerGetAppTime);

  app.SetPaused(true);
  app.SetPaused(false);
  // If the unpause had started the timer, these two seconds would appear in the application time
  // read below. An exact comparison works because stopped time does not move at all.
  clock.Advance(2.0);

  EXPECT_TRUE(app.active);
  EXPECT_EQ(stopped, FrameTimer(TimerGetAppTime)) << "the unpause started the stopped time";
}

TEST_F(ShellTest, AcceptDeviceThunkMapsVertexProcessingAndReadsTheResultsSign) {
  AskedApp app;
  D3DCAPS9 caps = {};
  // Each row pairs a vertex processing type with the creation flags that AcceptDevice must be
  // given. The pure hardware row is the hardware row's 0x40 with 0x10 added. Types 4 and
  // 0xFFFFFFFF lie outside the four named ones: they map to 0, and the application is still asked.
  const struct {
    UINT type;
    DWORD flags;
  } mapping[] = {{SOFTWARE_VP, 0x20}, {MIXED_VP, 0x80}, {HARDWARE_VP, 0x40},
                 {PURE_HARDWARE_VP, 0x50}, {4, 0}, {0xFFFFFFFF, 0}};
  for (const auto& row : mapping) {
    // The thunk is given no application, so app has to be constructed before this call for the
    // question to reach it.
    EXPECT_TRUE(AcceptDeviceThunk(&caps, static_cast<VertexProcessingType>(row.type),
                                  D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8));
    EXPECT_EQ(row.flags, app.askedFlags.back()) << "type " << row.type;
    EXPECT_EQ(row.flags, BehaviorFlagsFor(static_cast<VertexProcessingType>(row.type)));
  }
  EXPECT_EQ(&caps, app.askedCaps);
  // S_FALSE is 1, a success code, so the device is accepted although the answer is not S_OK.
  // E_FAIL is negative as an HRESULT and turns the device down.
  app.answer = S_FALSE;
  EXPECT_TRUE(AcceptDeviceThunk(&caps, SOFTWARE_VP, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8));
  app.answer = E_FAIL;
  EXPECT_FALSE(AcceptDeviceThunk(&caps, SOFTWARE_VP, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8));
}

// --- error reporting -------------------------------------------------------------------------

const char kExitSuffix[] = "\n\nThis sample will now exit.";

TEST_F(ShellTest, EveryCodeHasItsNumberAndItsWholeSentence) {
  // Expected for codes that have no sentence of their own: 0x82000002, which falls between two
  // known codes, E_FAIL, and even S_OK, which still brings up a box.
  const char kGeneric[] =
      "Generic application error. Enable\ndebug output for detailed information.";
  // Ends three of the sentences below: the two about rendering into a window and the one about
  // missing features under the current desktop settings.
  const char kPressF2[] = "Press F2 while the app is running to see a\nlist of available devices and modes.";
  // The number is spelled out beside the name so that a renumbered constant fails the test, even
  // when its sentence is still right.
  const struct {
    HRESULT code;
    HRESULT number;  // the code's value, written out
    std::string text;
  } cases[] = {
      {Direct3DUnavailable, static_cast<HRESULT>(0x82000001),
       "Could not initialize Direct3D. You may\nwant to check that the latest version of\n"
       "DirectX is correctly installed on your\nsystem.  Also make sure that this program\n"
       "was compiled with header files that match\nthe installed DirectX DLLs."},
      {NoCompatibleDevice, static_cast<HRESULT>(0x82000003),
       "Could not find any compatible Direct3D\ndevices."},
      {DesktopModeUnsupported, static_cast<HRESULT>(0x82000004),
       "This sample cannot run in a desktop\nwindow with the current display settings.\n"
       "Please change your desktop settings to a\n16- or 32-bit display mode and re-run this\n"
       "sample."},
      {NoHardwareDevice, static_cast<HRESULT>(0x82000005),
       "No hardware-accelerated Direct3D devices\nwere found."},
      {HardwareLacksFeatures, static_cast<HRESULT>(0x82000006),
       "This sample requires functionality that is\nnot available on your Direct3D hardware\n"
       "accelerator."},
      {HardwareCannotWindow, static_cast<HRESULT>(0x82000007),
       std::string("Your Direct3D hardware accelerator cannot\nrender into a window.\n") + kPressF2},
      {HardwareCannotWindowThisDesktop, static_cast<HRESULT>(0x82000008),
       std::string("Your Direct3D hardware accelerator cannot\nrender into a window with the "
                   "current\ndesktop display settings.\n") + kPressF2},
      {HardwareLacksFeaturesThisDesktop, static_cast<HRESULT>(0x82000009),
       std::string("This sample requires functionality that is\nnot available on your Direct3D "
                   "hardware\naccelerator with the current desktop display\nsettings.\n") +
           kPressF2},
      {LeakedReferences, static_cast<HRESULT>(0x8200000A),
       "A D3D object has a non-zero reference\ncount (meaning things were not properly\n"
       "cleaned up)."},
      {MediaNotFound, static_cast<HRESULT>(0x8200000B), "Could not load required media."},
      {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), static_cast<HRESULT>(0x80070002),
       "Could not load required media."},
      {DeviceResetFailed, static_cast<HRESULT>(0x8200000C), "Could not reset the Direct3D device."},
      {ReferenceDeviceStub, static_cast<HRESULT>(0x8200000D),
       "Warning: Nothing will be rendered.\nThe reference rendering device was selected, but "
       "your\ncomputer only has a reduced-functionality reference device\ninstalled.  Install "
       "the DirectX SDK to get the full\nreference device.\n"},
      {E_OUTOFMEMORY, static_cast<HRESULT>(0x8007000E), "Not enough memory."},
      {D3DERR_OUTOFVIDEOMEMORY, static_cast<HRESULT>(0x8876017C), "Not enough video memory."},
      {static_cast<HRESULT>(0x82000002), static_cast<HRESULT>(0x82000002), kGeneric},
      {S_OK, 0, kGeneric},
      {E_FAIL, static_cast<HRESULT>(0x80004005), kGeneric},
  };
  seams::MessageBoxRecorder boxes;
  RenderApp app;
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << c.number);
    EXPECT_EQ(c.number, c.code);
    // Warning is used because it adds no suffix and does not silence later reports, so a single
    // application can go through the whole table. The code comes back unchanged.
    EXPECT_EQ(c.code, app.ReportError(c.code, Warning));
    // Stops the test here if no box was shown, since back() on an empty vector is undefined.
    ASSERT_FALSE(boxes.Boxes().empty());
    EXPECT_EQ(c.text, boxes.Boxes().back().text);
  }
  // One box for each row: no report was silenced and none was shown twice.
  EXPECT_EQ(sizeof(cases) / sizeof(cases[0]), boxes.Boxes().size());
}

// Six reports are made and four boxes appear. The first three only warn, the fourth demands an
// exit and latches, and the last two are silent, whether they ask for an exit or only warn.
// Silenced reports still return their code.
TEST_F(ShellTest, SeveritiesChooseIconAndSuffixAndTheFirstExitSilencesTheRest) {
  seams::MessageBoxRecorder boxes;
  RenderApp app;
  // Set after construction, so the caption has to be read when the report is made.
  app.windowTitle = "Caption Of The Moment";
  app.ReportError(E_OUTOFMEMORY, Warning);
  // A severity of 7 gets the same plain text and warning icon as Warning.
  app.ReportError(E_OUTOFMEMORY, static_cast<ErrorSeverity>(7));
  app.ReportError(E_OUTOFMEMORY, SwitchedToReference);
  EXPECT_EQ(static_cast<HRESULT>(DeviceResetFailed), app.ReportError(DeviceResetFailed, ExitRequired));
  EXPECT_EQ(E_OUTOFMEMORY, app.ReportError(E_OUTOFMEMORY, ExitRequired));
  EXPECT_EQ(E_OUTOFMEMORY, app.ReportError(E_OUTOFMEMORY, Warning));

  // Fatal on a mismatch, because the checks below index b[0] to b[3].
  ASSERT_EQ(4u, boxes.Boxes().size());
  const std::vector<seams::ShownBox>& b = boxes.Boxes();
  EXPECT_EQ("Not enough memory.", b[0].text);
  EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING), b[0].type);
  EXPECT_EQ("Not enough memory.", b[1].text);
  EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING), b[1].type);
  EXPECT_EQ("Not enough memory.\n\nSwitching to the reference rasterizer,\na software device that "
            "implements the entire\nDirect3D feature set, but runs very slowly.",
            b[2].text);
  EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING), b[2].type);
  EXPECT_EQ(std::string("Could not reset the Direct3D device.") + kExitSuffix, b[3].text);
  EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), b[3].type);
  for (const seams::ShownBox& box : b) {
    EXPECT_EQ("Caption Of The Moment", box.caption);
    // The application has no window in this test, so its boxes have no owner.
    EXPECT_EQ(nullptr, box.owner);
  }
}

TEST_F(ShellTest, ADriverInternalErrorIsAlwaysAnExit) {
  seams::MessageBoxRecorder boxes;
  RenderApp app;
  // Reported as a mere warning, yet it gets the exit suffix and the error icon, and it latches:
  // the out-of-memory warning that follows shows no box.
  app.ReportError(D3DERR_DRIVERINTERNALERROR, Warning);
  app.ReportError(E_OUTOFMEMORY, Warning);
  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ(std::string("A serious problem occured inside the display driver.") + kExitSuffix,
            boxes.Boxes()[0].text);
  EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), boxes.Boxes()[0].type);
}

// A window whose procedure counts WM_CLOSE; DefWindowProc would destroy it.
UINT closes = 0;
LRESULT CALLBACK CountCloses(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CLOSE) {
    ++closes;
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(ShellTest, AnExitReportClosesARealWindowAfterTheBox) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = CountCloses;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "CloseCounter";
  RegisterClassA(&windowClass);
  HWND window = CreateWindowExA(0, "CloseCounter", "t", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                nullptr, nullptr, windowClass.hInstance, nullptr);
  ASSERT_NE(nullptr, window);

  seams::MessageBoxRecorder boxes;
  // Starts at 99 so that the 0 expected later can only come from the callback, which copies the
  // close count while a box is up.
  UINT closesWhileShown = 99;
  boxes.onShow = [&](const seams::ShownBox&) { closesWhileShown = closes; };
  RenderApp app;
  // Reported before the window is assigned, so a warning is also covered while app.window is null.
  app.ReportError(E_OUTOFMEMORY, Warning);
  app.window = window;
  app.ReportError(E_OUTOFMEMORY, Warning);
  EXPECT_EQ(0u, closes) << "a warning closes nothing";
  // The check above is not fatal, so the count is cleared to keep an earlier failure out of the
  // next ones.
  closes = 0;
  app.ReportError(NoCompatibleDevice, ExitRequired);
  EXPECT_EQ(0u, closesWhileShown);
  // No message loop runs in this test, so the WM_CLOSE must have been delivered before ReportError
  // returned. Together with the 0 seen during the box, this puts the close after the box.
  EXPECT_EQ(1u, closes);
  app.ReportError(NoCompatibleDevice, ExitRequired);
  EXPECT_EQ(1u, closes) << "a silenced report sends nothing";
  // CountCloses swallows WM_CLOSE, so the window is still there and has to be destroyed by hand.
  DestroyWindow(window);
}

// With no window there is nothing to close, but the first exit report must still silence the
// second one.
TEST_F(ShellTest, AnExitReportWithoutAWindowStillLatches) {
  seams::MessageBoxRecorder boxes;
  RenderApp app;
  app.ReportError(Direct3DUnavailable, ExitRequired);
  app.ReportError(NoCompatibleDevice, ExitRequired);
  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), boxes.Boxes()[0].type);
}

}  // namespace
