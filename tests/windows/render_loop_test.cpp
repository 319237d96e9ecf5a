// The render loop, one frame and the frame statistics, on the fake device with a stepped clock.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "shell/frame_timer.h"
#include "tests/stepped_clock.h"
#include "tests/windows/shell_fixture.h"

namespace {

using Sequence = std::vector<std::string>;

class RenderLoopTest : public shelltest::ShellFixture {
 protected:
  // The frame's visible work, in order.
  Sequence FrameWork() const {
    // Other logged calls are filtered out, so the expected sequences stay valid whatever else a
    // frame asks of the device.
    return Filtered({"TestCooperativeLevel", "Reset", "AdvanceFrame", "DrawFrame", "Present"});
  }
  // Clears the log first, so FrameWork() afterwards describes this frame alone.
  HRESULT Frame() {
    device.ClearLog();
    return app->RenderEnvironment();
  }

  // Time moves only when a test advances it, or by a fixed amount at each read once StepEveryRead
  // is set. That makes elapsed times exact.
  testclock::SteppedClock clock;
};

TEST_F(RenderLoopTest, AFrameAdvancesDrawsAndPresents) {
  StartClean();
  clock.Advance(0.25);
  ASSERT_EQ(S_OK, Frame());
  EXPECT_EQ(Sequence({"AdvanceFrame", "DrawFrame", "Present"}), FrameWork());
  EXPECT_FLOAT_EQ(0.25f, app->elapsedTime);
  EXPECT_FLOAT_EQ(0.25f, app->time);
  EXPECT_NE("", std::string(app->frameStats)) << "the first frame builds the statistics";
}

TEST_F(RenderLoopTest, AFrameWithNoTimePassedIsSkippedWhileTimeRuns) {
  StartClean();
  clock.Advance(0.1);
  ASSERT_EQ(S_OK, Frame());
  const std::string stats = app->frameStats;
  // A frame without elapsed time is no error: it returns S_OK, but neither advances, draws nor
  // presents.
  ASSERT_EQ(S_OK, Frame());  // the clock has not moved
  EXPECT_EQ(Sequence({}), FrameWork());
  EXPECT_EQ(stats, app->frameStats);
}

TEST_F(RenderLoopTest, WithTimeStoppedASingleStepAdvancesOnceThenFramesOnlyDraw) {
  StartClean();
  clock.Advance(0.5);
  app->timeRunning = false;
  FrameTimer(TimerStop);
  app->singleStep = true;
  // Read after the stop, so it is the frozen time that both frames below must report.
  const float appTime = FrameTimer(TimerGetAppTime);

  ASSERT_EQ(S_OK, Frame());
  EXPECT_EQ(Sequence({"AdvanceFrame", "DrawFrame", "Present"}), FrameWork());
  EXPECT_FALSE(app->singleStep);
  // The step runs AdvanceFrame once and clears its flag, but the application time stays at the
  // frozen reading.
  EXPECT_FLOAT_EQ(appTime, app->time);

  clock.Advance(0.5);
  ASSERT_EQ(S_OK, Frame());  // stopped time: drawn again, without advancing, even at 0 elapsed
  EXPECT_EQ(Sequence({"DrawFrame", "Present"}), FrameWork());
  EXPECT_FLOAT_EQ(appTime, app->time);
}

TEST_F(RenderLoopTest, ALostDeviceWaitsThenTakesTheDesktopFormatAndResetsThenDrawsAgain) {
  StartClean();
  // Present reports the loss. The frame still returns S_OK and only sets deviceLost, leaving
  // recovery to later frames.
  device.presentResults = {D3DERR_DEVICELOST};
  clock.Advance(0.1);
  ASSERT_EQ(S_OK, Frame());
  EXPECT_TRUE(app->deviceLost);

  // One answer is used up by each of the next three frames: the first waits, the second resets the
  // device, and the third finds it ready and draws.
  device.cooperativeLevels = {D3DERR_DEVICELOST, D3DERR_DEVICENOTRESET, D3D_OK};
  clock.Advance(0.1);
  ASSERT_EQ(S_OK, Frame());
  EXPECT_EQ(Sequence({"TestCooperativeLevel"}), FrameWork()) << "lost: nothing drawn";

  // The desktop changes format while the device is lost, so the right back buffer format can only
  // come from a fresh query. The runtime's log is cleared so that just this frame's query is
  // counted.
  runtime->Description().adapters[0].Desktop(1024, 768, 60, D3DFMT_R5G6B5);
  runtime->ClearLog();
  ASSERT_EQ(S_OK, Frame());
  // The frame that resets the device ends there; drawing resumes on the next one.
  EXPECT_EQ(Sequence({"TestCooperativeLevel", "Reset"}), FrameWork());
  EXPECT_EQ(1u, runtime->CountCalls("GetAdapterDisplayMode"));
  EXPECT_EQ(D3DFMT_R5G6B5, app->settings.winDisplayMode.Format);
  EXPECT_EQ(D3DFMT_R5G6B5, device.ResetParameters().BackBufferFormat);
  EXPECT_TRUE(app->deviceLost) << "tested again on the next pass";

  clock.Advance(0.1);
  ASSERT_EQ(S_OK, Frame());
  EXPECT_EQ(Sequence({"TestCooperativeLevel", "AdvanceFrame", "DrawFrame", "Present"}),
            FrameWork());
  EXPECT_FALSE(app->deviceLost);
}

TEST_F(RenderLoopTest, AFullscreenResetKeepsItsBackBufferFormat) {
  Prepare().startFullscreen = true;
  StartClean();
  // Set by hand in place of a failed Present, so the next frame goes straight to the cooperative
  // level test.
  app->deviceLost = true;
  device.cooperativeLevels = {D3DERR_DEVICENOTRESET};
  const D3DFORMAT format = app->presentParams.BackBufferFormat;
  ASSERT_EQ(S_OK, Frame());
  // Only a windowed back buffer has to follow the desktop, so no display mode is queried here.
  EXPECT_EQ(0u, runtime->CountCalls("GetAdapterDisplayMode"));
  EXPECT_EQ(format, device.ResetParameters().BackBufferFormat);
}

TEST_F(RenderLoopTest, PresentFailuresOtherThanALostDeviceAreIgnored) {
  StartClean();
  device.presentResults = {E_FAIL};
  clock.Advance(0.1);
  EXPECT_EQ(S_OK, Frame());
  EXPECT_FALSE(app->deviceLost);
}

// One way for a frame to fail, with the work that must be seen up to that point.
struct FrameFailure {
  const char* name;
  const char* failingHook;        // or null
  HRESULT cooperativeLevel;       // answered while lost; S_OK: the device is not lost
  const char* failingDeviceCall;  // or null
  // The calls expected in the log, the failing one last; nothing may follow it.
  Sequence work;
};

class FrameFailureTest : public RenderLoopTest, public testing::WithParamInterface<FrameFailure> {};

TEST_P(FrameFailureTest, ReturnsTheFirstFailure) {
  const FrameFailure& c = GetParam();
  StartClean();
  // A code used for nothing else in this test, so getting it back shows that the failure was
  // passed on and not replaced by another.
  const HRESULT failure = static_cast<HRESULT>(0x88760002);
  if (c.failingHook != nullptr) app->failing[c.failingHook] = failure;
  if (c.failingDeviceCall != nullptr) device.FailCall(c.failingDeviceCall, failure);
  if (c.cooperativeLevel != S_OK) {
    app->deviceLost = true;
    // E_FAIL in a row stands for the test's own failure code. D3DERR_DEVICENOTRESET is answered as
    // it is, so that the frame goes on to the Reset that fails.
    device.cooperativeLevels = {c.cooperativeLevel == E_FAIL ? failure : c.cooperativeLevel};
  }
  // Set in every case so that the AdvanceFrame case can check that a failed step leaves the
  // request standing. The other cases do not look at it.
  app->singleStep = true;
  clock.Advance(0.1);

  EXPECT_EQ(failure, Frame());
  EXPECT_EQ(c.work, FrameWork());
  if (c.failingHook != nullptr && std::string(c.failingHook) == "AdvanceFrame") {
    EXPECT_TRUE(app->singleStep) << "left as it was";
  }
}

// The last argument names each case after its row. GoogleTest needs these names to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Steps, FrameFailureTest,
    testing::Values(
        FrameFailure{"CooperativeLevel", nullptr, E_FAIL, nullptr, {"TestCooperativeLevel"}},
        FrameFailure{
            "Reset", nullptr, D3DERR_DEVICENOTRESET, "Reset", {"TestCooperativeLevel", "Reset"}},
        FrameFailure{"AdvanceFrame", "AdvanceFrame", S_OK, nullptr, {"AdvanceFrame"}},
        FrameFailure{"DrawFrame", "DrawFrame", S_OK, nullptr, {"AdvanceFrame", "DrawFrame"}}),
    [](const testing::TestParamInfo<FrameFailure>& info) { return info.param.name; });

TEST_F(RenderLoopTest, AQuitWaitingAtTheStartEndsTheLoopAtOnce) {
  StartClean();
  // The quit is already queued when the loop starts, so its code 7 must come back before a single
  // frame is drawn.
  PostQuitMessage(7);
  EXPECT_EQ(7, app->RunLoop());
  EXPECT_EQ(0, app->Count("DrawFrame"));
}

// Draws until a given frame, then asks to exit as a menu would.
class ExitingApp : public shelltest::HookedApp {
 public:
  using HookedApp::HookedApp;
  HRESULT DrawFrame() override {
    Hook("DrawFrame");
    // Hook has already counted this call, so the test is true in the fifth frame and posts once.
    // Posting lets that frame finish and be presented before the exit is handled, which is why
    // five draws match five presents.
    if (Count("DrawFrame") == exitAfter) PostMessageA(window, WM_COMMAND, CmdExit, 0);
    return S_OK;
  }
  int exitAfter = 5;
};

TEST_F(RenderLoopTest, WhileActiveTheLoopRendersUntilTheWindowCloses) {
  Prepare<ExitingApp>();
  // Each read of the clock moves it on by a millisecond. With a still clock every frame would be
  // skipped for lack of elapsed time, and the fifth would never come.
  clock.StepEveryRead(0.001);
  StartClean();

  EXPECT_EQ(0, app->RunLoop());
  EXPECT_EQ(5, app->Count("DrawFrame"));
  EXPECT_EQ(5u, device.CountCalls("Present"));
  EXPECT_EQ(nullptr, app->window);
  EXPECT_EQ(1, app->Count("FinalTeardown"));
}

TEST_F(RenderLoopTest, AFailingFrameClosesTheWindowWithoutABox) {
  Prepare().failing["DrawFrame"] = E_FAIL;
  clock.StepEveryRead(0.001);
  StartClean();

  // The loop ends with the ordinary exit code 0 although the frame failed. The failure shows only
  // in the closed window and in DrawFrame not being tried again.
  EXPECT_EQ(0, app->RunLoop());
  EXPECT_EQ(1, app->Count("DrawFrame"));
  EXPECT_EQ(nullptr, app->window);
  EXPECT_EQ(0u, boxes.Boxes().size());
  EXPECT_EQ(0u, device.References());
}

TEST_F(RenderLoopTest, WhilePausedNothingIsDrawnAndMessagesStillArrive) {
  StartClean();
  ValidateRect(Window(), nullptr);  // no paint is due, which would draw while paused
  app->SetPaused(true);
  app->deviceLost = true;  // the idle pass after the quit only sleeps
  clock.StepEveryRead(0.001);
  // Taken outside the lambda, where it names the thread that runs the loop; inside, it would name
  // the posting thread.
  const DWORD loopThread = GetCurrentThreadId();
  std::thread poster([loopThread] {
    // The delay gives the loop time to go round while paused, so a stray frame would have a chance
    // to show up.
    Sleep(50);
    PostThreadMessageA(loopThread, WM_QUIT, 3, 0);
  });

  const int code = app->RunLoop();
  // A std::thread that is still joinable when destroyed ends the program, so it is joined before
  // anything else.
  poster.join();

  EXPECT_EQ(3, code);
  EXPECT_EQ(0, app->Count("DrawFrame"));
  EXPECT_EQ(0u, device.CountCalls("TestCooperativeLevel")) << "nothing rendered while paused";
  // Undoes the pause made above, so the fixture takes the application down with the count it
  // started with.
  app->SetPaused(false);
}

class FrameStatsTest : public RenderLoopTest {
 protected:
  void SetUp() override {
    RenderLoopTest::SetUp();
    StartClean();
  }
  // Moves the clock on by more than a second and rebuilds the text.
  std::string Rebuilt() {
    // Two seconds is past the one-second limit, so the text is sure to be rebuilt on this call.
    clock.Advance(2.0);
    app->UpdateStatsText();
    return app->frameStats;
  }
};

// Each direct call to UpdateStatsText counts as one frame. The first covers 5 seconds, giving 1 /
// 5 = 0.20.
TEST_F(FrameStatsTest, AreRebuiltOnlyWhenMoreThanASecondHasPassed) {
  app->UpdateStatsText();  // absolute time 5.0, last update at 0: the rate covers all of it
  EXPECT_FLOAT_EQ(1.0f / 5.0f, app->framesPerSecond);
  const std::string first = app->frameStats;
  EXPECT_EQ(0u, first.rfind("0.20 fps (", 0)) << first;

  clock.Advance(0.5);
  app->UpdateStatsText();
  // The limit is strict: 0.5 + 0.5 is exactly 1 second in floating point, and the old text must
  // stay.
  clock.Advance(0.5);  // exactly one second: not yet
  app->UpdateStatsText();
  EXPECT_EQ(first, app->frameStats);
  EXPECT_FLOAT_EQ(0.2f, app->framesPerSecond);

  clock.Advance(0.25);
  app->UpdateStatsText();
  // Three calls since the last rebuild, the two that changed nothing included, over 0.5 + 0.5 +
  // 0.25 seconds: 3 / 1.25 = 2.40.
  EXPECT_FLOAT_EQ(3.0f / 1.25f, app->framesPerSecond);
  EXPECT_EQ(0u, std::string(app->frameStats).rfind("2.40 fps (", 0)) << app->frameStats;
}

struct StatsRow {
  const char* name;
  D3DFORMAT displayFormat;
  D3DFORMAT backFormat;
  bool needsDepthBuffer;
  D3DFORMAT depthFormat;
  D3DMULTISAMPLE_TYPE multisample;
  const char* afterRate;  // the text after the frame rate
};

class FrameStatsPartsTest : public FrameStatsTest, public testing::WithParamInterface<StatsRow> {};

TEST_P(FrameStatsPartsTest, NameTheFormatsDepthAndMultisampling) {
  const StatsRow& row = GetParam();
  app->backBufferDesc.Width = 640;
  app->backBufferDesc.Height = 480;
  app->backBufferDesc.Format = row.backFormat;
  app->settings.winDisplayMode.Format = row.displayFormat;
  app->enumerator.needsDepthBuffer = row.needsDepthBuffer;
  // Set even in rows without a depth buffer, to show that needsDepthBuffer and not the format
  // decides whether it is named.
  app->settings.winDepthStencilFormat = row.depthFormat;
  app->settings.winMultisampleType = row.multisample;

  const std::string text = Rebuilt();
  // The rate depends on the clock and not on the row, so the comparison starts after the number.
  const size_t rate = text.find(" fps ");
  ASSERT_NE(std::string::npos, rate) << text;
  EXPECT_EQ(row.afterRate, text.substr(rate)) << text;
}

// Equal formats are named once, different ones as back buffer and adapter. Sample counts are named
// up to 16, while 17 adds nothing. D3DMULTISAMPLE_NONMASKABLE has the value 1 and must get its own
// word, not "1x".
INSTANTIATE_TEST_SUITE_P(
    Rows, FrameStatsPartsTest,
    testing::Values(
        StatsRow{"SameFormatWithDepth", D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, true, D3DFMT_D16,
                 D3DMULTISAMPLE_NONE, " fps (640x480), X8R8G8B8 (D16)"},
        StatsRow{"DifferentFormats", D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, true, D3DFMT_D24S8,
                 D3DMULTISAMPLE_4_SAMPLES,
                 " fps (640x480), backbuf A8R8G8B8, adapter X8R8G8B8 (D24S8) (4x Multisample)"},
        StatsRow{"WithoutDepth", D3DFMT_R5G6B5, D3DFMT_R5G6B5, false, D3DFMT_D16,
                 D3DMULTISAMPLE_NONE, " fps (640x480), R5G6B5"},
        StatsRow{"Nonmaskable", D3DFMT_R5G6B5, D3DFMT_R5G6B5, false, D3DFMT_D16,
                 D3DMULTISAMPLE_NONMASKABLE, " fps (640x480), R5G6B5 (Nonmaskable Multisample)"},
        StatsRow{"SixteenSamples", D3DFMT_R5G6B5, D3DFMT_R5G6B5, false, D3DFMT_D16,
                 D3DMULTISAMPLE_16_SAMPLES, " fps (640x480), R5G6B5 (16x Multisample)"},
        StatsRow{"BeyondSixteen", D3DFMT_R5G6B5, D3DFMT_R5G6B5, false, D3DFMT_D16,
                 static_cast<D3DMULTISAMPLE_TYPE>(17), " fps (640x480), R5G6B5"},
        StatsRow{"UnknownFormat", static_cast<D3DFORMAT>(1), static_cast<D3DFORMAT>(1), false,
                 D3DFMT_D16, D3DMULTISAMPLE_NONE, " fps (640x480), Unknown format"}),
    [](const testing::TestParamInfo<StatsRow>& info) { return info.param.name; });

TEST_F(FrameStatsTest, ALongTextIsCutAt89Characters) {
  app->backBufferDesc.Width = 2000000000;
  app->backBufferDesc.Height = 2000000000;
  app->backBufferDesc.Format = D3DFMT_A16B16G16R16F;
  app->settings.winDisplayMode.Format = D3DFMT_A2R10G10B10;
  app->enumerator.needsDepthBuffer = true;
  app->settings.winDepthStencilFormat = D3DFMT_D24X4S4;
  app->settings.winMultisampleType = D3DMULTISAMPLE_NONMASKABLE;

  const std::string text = Rebuilt();
  // The uncut text, with the rate taken from the actual one. Everything after the rate is 108
  // characters long, so with a rate such as "0.14" the whole is 112, and the cut falls just inside
  // the multisample part.
  const std::string whole = text.substr(0, text.find(" fps ")) +
                            " fps (2000000000x2000000000), backbuf A16B16G16R16F, adapter "
                            "A2R10G10B10 (D24X4S4) (Nonmaskable Multisample)";
  // Makes sure there is something to cut; a shorter text would pass the next check without testing
  // it.
  ASSERT_GT(whole.size(), 89u);
  EXPECT_EQ(whole.substr(0, 89), text);
}

}  // namespace
