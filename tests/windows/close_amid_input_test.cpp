// The shell's boxes have no owner, so the main window goes on taking the user's input while one
// is up, a click on its close button among it. A close in the middle must hold wherever it
// comes: inside the reference switch's box, and in a frame of the render loop that a hook
// closes.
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
