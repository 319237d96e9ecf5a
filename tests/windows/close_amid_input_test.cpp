// The shell's boxes have no owner, so the main window goes on taking the user's input while one
// is up: a menu command, a drag of its border, the cursor over it, a click on its
// close button. A close torn down in the middle must hold against all of it: the close's own
// hook boxes, the reference switch's box, and a frame of the render loop that a hook closes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "shell/app_error.h"
#include "tests/windows/closed_shell.h"
#include "tests/windows/platform_seams.h"

namespace {

using shelltest::BoxText;

// What a hook reports.
constexpr HRESULT kHookCode = D3DERR_NOTAVAILABLE;

class CloseAmidInputTest : public shelltest::ClosedShellFixture {
 protected:
  // From inside the first box shown: `input` (messages posted to the window, as the user's
  // actions would arrive), then a click on the window's close button, then the modal loop.
  void UserActsInTheFirstBox(std::function<void(HWND)> input) {
    boxes.modal = true;
    boxes.onShow = [this, input](const seams::ShownBox&) {
      if (acted) return;
      acted = true;
      closedWindow = app->window;
      if (input) input(closedWindow);
      seams::ClickCloseButton(closedWindow);
    };
  }
  // Makes `hook` warn the first time it runs, so its box is up while the hook runs.
  void WarnInHook(const std::string& hook) {
    app->onHook = [this, hook](const std::string& name) {
      if (name != hook || warned) return;
      warned = true;
      firstBox = boxes.Boxes().size();
      app->ReportError(kHookCode, Warning);
    };
  }

  bool acted = false;
  bool warned = false;
  size_t firstBox = 0;
};

// The user's input while a box of the close is up, and the hook of the close that shows it.
struct Input {
  const char* name;
  bool fullscreen;  // the shell runs fullscreen when the user closes it
  std::function<void(HWND)> post;
};

struct InputCase {
  const Input* input;
  const char* hook;
};

const Input kToggleCommand = {"TheToggleCommand", false, [](HWND window) {
                                PostMessageA(window, WM_COMMAND, CmdToggleWindowMode, 0);
                              }};
const Input kToggleCommandFullscreen = {"TheToggleCommandWhileFullscreen", true,
                                        [](HWND window) {
                                          PostMessageA(window, WM_COMMAND,
                                                       CmdToggleWindowMode, 0);
                                        }};
const Input kChangeDeviceCommand = {"TheChangeDeviceCommand", false, [](HWND window) {
                                      PostMessageA(window, WM_COMMAND, CmdChangeDevice, 0);
                                    }};
// The end of a drag of the border that made the client area larger.
const Input kSizeDrag = {"ADragOfTheBorder", false, [](HWND window) {
                           RECT bounds = {};
                           GetWindowRect(window, &bounds);
                           SetWindowPos(window, nullptr, 0, 0, bounds.right - bounds.left + 40,
                                        bounds.bottom - bounds.top + 30,
                                        SWP_NOMOVE | SWP_NOZORDER);
                           PostMessageA(window, WM_EXITSIZEMOVE, 0, 0);
                         }};
const Input kCursorOverFullscreen = {
    "TheCursorOverTheFullscreenWindow", true, [](HWND window) {
      PostMessageA(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window),
                   MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
      PostMessageA(window, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    }};
class CloseInputTest : public CloseAmidInputTest, public testing::WithParamInterface<InputCase> {};

TEST_P(CloseInputTest, RunsNothingOfTheShellAfterTheClose) {
  const InputCase& c = GetParam();
  Prepare().showCursorFullscreen = true;
  seams::DialogAnswer accept(IDOK);
  StartCleanKeepingTheWindow();
  if (c.input->fullscreen) {
    ASSERT_EQ(S_OK, app->ToggleWindowMode());
    device.ClearLog();
  }
  WarnInHook(c.hook);
  UserActsInTheFirstBox(c.input->post);

  SendMessageA(closedWindow, WM_COMMAND, CmdExit, 0);  // the user closes the window

  ASSERT_TRUE(warned) << c.hook << " did not run";
  ExpectTornDownOnce(BoxText(kHookCode, Warning), firstBox);
  EXPECT_EQ(0, accept.Shown()) << "no settings dialog over a closing shell";
  EXPECT_EQ(0u, device.CountCalls("Reset")) << "no reset in the middle of the close";
}

const InputCase kInputCases[] = {
    {&kToggleCommand, "ReleaseVolatileResources"},
    {&kToggleCommand, "DestroyDeviceResources"},
    {&kToggleCommand, "FinalTeardown"},
    {&kToggleCommandFullscreen, "FinalTeardown"},
    {&kChangeDeviceCommand, "ReleaseVolatileResources"},
    {&kChangeDeviceCommand, "FinalTeardown"},
    {&kSizeDrag, "ReleaseVolatileResources"},
    {&kSizeDrag, "FinalTeardown"},
    {&kCursorOverFullscreen, "ReleaseVolatileResources"},
    {&kCursorOverFullscreen, "FinalTeardown"},
};

INSTANTIATE_TEST_SUITE_P(
    WhileTheClosesBoxIsUp, CloseInputTest, testing::ValuesIn(kInputCases),
    [](const testing::TestParamInfo<InputCase>& info) {
      return std::string(info.param.input->name) + "_" + info.param.hook;
    });

// The hardware device cannot be made; the user closes the window from inside the box that says
// the shell switches to the reference device: no retry is made on the closed shell.
TEST_F(CloseAmidInputTest, TheUserClosingTheReferenceSwitchsBoxStopsTheRetry) {
  Prepare();
  runtime->FailCall("CreateDevice", D3DERR_NOTAVAILABLE, 1);
  UserActsInTheFirstBox(nullptr);

  EXPECT_TRUE(FAILED(StartKeepingTheWindow()));

  ExpectTornDownOnce(BoxText(D3DERR_NOTAVAILABLE, SwitchedToReference));
  EXPECT_EQ(1u, runtime->CountCalls("CreateDevice")) << "no retry on the closed shell";
  EXPECT_EQ(2, app->Count("AdjustWindowForModeChange"))
      << "the start's and the switch's window adjustments, and no retry's";
}

// A frame hook closes the shell in the middle of a frame of the render loop: the loop ends with
// the quit message the close posted (exit code 0) and sends no close of its own.
struct LoopCase {
  const char* hook;
  bool userCloses;  // the hook warns and the user closes; otherwise it reports an exit
};

class LoopClosedTest : public CloseAmidInputTest, public testing::WithParamInterface<LoopCase> {};

TEST_P(LoopClosedTest, EndsWithTheClosesQuit) {
  const LoopCase& c = GetParam();
  StartCleanKeepingTheWindow();
  app->timeRunning = false;  // one step is due: the frame runs every frame hook
  app->singleStep = true;
  if (c.userCloses) {
    WarnInHook(c.hook);
    UserActsInTheFirstBox(nullptr);
  } else {
    ExitInHook(c.hook, kHookCode);
  }

  EXPECT_EQ(0, app->RunLoop());

  ASSERT_EQ(1u, boxes.Boxes().size()) << "one box, then nothing more";
  EXPECT_EQ(BoxText(kHookCode, c.userCloses ? Warning : ExitRequired), boxes.Boxes()[0].text);
  EXPECT_FALSE(IsWindow(closedWindow));
  EXPECT_EQ(nullptr, app->direct3D);
  EXPECT_EQ(1, app->Count("FinalTeardown"));
  EXPECT_EQ(1u, device.CountCalls("Release"));
  EXPECT_EQ(0u, device.CountCalls("Present")) << "nothing presented after the close";
  MSG left = {};
  EXPECT_FALSE(PeekMessageA(&left, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
      << "the loop took the close's quit, and no other was posted";
}

INSTANTIATE_TEST_SUITE_P(
    EachFrameHook, LoopClosedTest,
    testing::Values(LoopCase{"AdvanceFrame", false}, LoopCase{"AdvanceFrame", true},
                    LoopCase{"DrawFrame", false}, LoopCase{"DrawFrame", true},
                    LoopCase{"UpdateStatsText", false}, LoopCase{"UpdateStatsText", true}),
    [](const testing::TestParamInfo<LoopCase>& info) {
      return std::string(info.param.hook) +
             (info.param.userCloses ? "_UserClosesTheWarning" : "_ExitReport");
    });

}  // namespace
