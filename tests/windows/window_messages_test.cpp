// The main window's messages, sent to the real window of a shell running on the fake device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/app_error.h"
#include "shell/frame_timer.h"
#include "tests/windows/shell_fixture.h"

namespace {

using Sequence = std::vector<std::string>;

// The ending expected after the error's own text in the boxes of this file's tests.
const char kExit[] = "\n\nThis sample will now exit.";

// Messages go through SendMessageA, which returns after the window procedure has finished, so a
// test can check the effects on the next line. Window() reads app->window afresh at each call and
// gives null after a close; a test that asks about the closed window has to keep the handle
// beforehand.
class WindowMessagesTest : public shelltest::ShellFixture {
 protected:
  LRESULT Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendMessageA(Window(), msg, wParam, lParam);
  }
  LRESULT Command(WORD command) { return Send(WM_COMMAND, MAKEWPARAM(command, 0)); }
  // PM_NOREMOVE leaves the quit message in the queue, so asking does not change the answer, and
  // the filter keeps other messages out of it.
  bool QuitPosted() {
    MSG quit;
    return PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
  }
  // Releases of the Direct3D object: the shell holds one reference and gives it back once.
  size_t RuntimeReleases() const { return runtime->CountCalls("Release"); }
  // The end of a move or size loop, which measures the window.
  void FinishSizeLoop() {
    // Entering raises the pause level by one and leaving lowers it again, so the pair must stay
    // together for the level to return to where it was.
    Send(WM_ENTERSIZEMOVE);
    Send(WM_EXITSIZEMOVE);
  }
  // Returns void because ASSERT_EQ needs that. A failed toggle leaves this helper but not the test
  // that called it. The log is cleared so that later device counts start after the switch; the
  // hook counts of the application are kept apart from it and go on.
  void GoFullscreen() {
    ASSERT_EQ(S_OK, app->ToggleWindowMode());
    device.ClearLog();
  }
};

// Prepare makes the application but does not start it, so there is no device and no recorded
// window. The test registers a class of its own with the shell's window procedure, which lets
// messages reach the shell in that early state. CreateWindowExA already sends some of them before
// it returns the handle.
TEST_F(WindowMessagesTest, BeforeAnyDeviceOnlyTheTeardownDoesAnything) {
  Prepare();
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = WindowProcThunk;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = "Shell test window";
  RegisterClassA(&windowClass);
  HWND hwnd = CreateWindowExA(0, windowClass.lpszClassName, "early", WS_OVERLAPPEDWINDOW, 0, 0, 300,
                              200, nullptr, nullptr, windowClass.hInstance, nullptr);
  ASSERT_NE(nullptr, hwnd);
  ASSERT_EQ(nullptr, app->window);

  // Zeroed first, so the 100 by 100 minimum can have come from the message handler alone.
  MINMAXINFO limits = {};
  SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(100, limits.ptMinTrackSize.x);
  EXPECT_EQ(100, limits.ptMinTrackSize.y);
  SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 200));
  EXPECT_EQ(0u, app->windowStyle) << "no window recorded yet: nothing read";
  SendMessageA(hwnd, WM_PAINT, 0, 0);
  SendMessageA(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), HTCLIENT);
  SendMessageA(hwnd, WM_MOUSEMOVE, 0, 0);
  EXPECT_EQ(0, app->Count("DrawFrame"));
  EXPECT_FALSE(app->minimized || app->maximized);
  EXPECT_EQ(1, pauseCount);

  // The close works on the handle the message came with: app->window is still null here, yet the
  // window is destroyed and the quit message posted. The device hooks stay silent because there is
  // no device to take down.
  EXPECT_EQ(0, SendMessageA(hwnd, WM_CLOSE, 0, 0));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(1, app->Count("FinalTeardown"));
  EXPECT_EQ(0, app->Count("DestroyDeviceResources"));
  EXPECT_TRUE(QuitPosted());
  EXPECT_EQ(0u, runtime->CountCalls("Release")) << "no Direct3D object was held";
}

TEST_F(WindowMessagesTest, TheCloseReleasesEverythingOnceInOrder) {
  StartClean();
  HWND hwnd = Window();
  EXPECT_EQ(0, Send(WM_CLOSE));
  // What RestoreDeviceResources made goes first, then what CreateDeviceResources made, then the
  // device itself, since resources have to be gone before the device's last reference.
  // FinalTeardown is not part of this list and is checked by its count.
  EXPECT_EQ(Sequence({"ReleaseVolatileResources", "DestroyDeviceResources", "Release"}),
            HooksAndLifetime());
  EXPECT_EQ(1u, RuntimeReleases());
  EXPECT_EQ(1, app->Count("FinalTeardown"));
  EXPECT_EQ(nullptr, app->window);
  EXPECT_EQ(nullptr, app->direct3D);
  EXPECT_EQ(nullptr, app->device);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_TRUE(QuitPosted());
  EXPECT_EQ(0u, device.References());
  EXPECT_EQ(0u, runtime->References());
}

TEST_F(WindowMessagesTest, ACloseInsideTheCloseTearsDownNothingTwice) {
  StartClean();
  // The shell's own reference and this one make 2. Its single Release leaves 1 instead of 0, which
  // is what gets reported as a leak.
  device.AddRef();  // a leaked reference: CleanupEnvironment's report closes the window again
  HWND hwnd = Window();

  EXPECT_EQ(0, Send(WM_CLOSE));

  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ(std::string(ErrorMessage(LeakedReferences)) + kExit, boxes.Boxes()[0].text);
  // The report sends a second close while the first is still at work. Each count of 1 from here on
  // shows that the inner close found the step already done, or left it for the outer one to do
  // once.
  EXPECT_EQ(1u, device.CountCalls("Release"));
  EXPECT_EQ(1, app->Count("ReleaseVolatileResources"));
  EXPECT_EQ(1, app->Count("DestroyDeviceResources"));
  EXPECT_EQ(1u, RuntimeReleases());
  EXPECT_EQ(1, app->Count("FinalTeardown"));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(nullptr, app->window);
  EXPECT_TRUE(QuitPosted());
}

// The command has to end in the same state as closing the window: window gone, one teardown and a
// quit message for the loop.
TEST_F(WindowMessagesTest, TheExitCommandCloses) {
  StartClean();
  EXPECT_EQ(0, Command(CmdExit));
  EXPECT_EQ(nullptr, app->window);
  EXPECT_EQ(1, app->Count("FinalTeardown"));
  EXPECT_TRUE(QuitPosted());
}

TEST_F(WindowMessagesTest, WhilePausedAPaintDrawsAndPresentsOneFrame) {
  StartClean();
  // The message is sent directly, so it arrives whether or not any part of the window needs
  // painting.
  Send(WM_PAINT);
  EXPECT_EQ(0, app->Count("DrawFrame")) << "active: the render loop draws";

  app->SetPaused(true);
  Send(WM_PAINT);
  EXPECT_EQ(1, app->Count("DrawFrame"));
  // Drawing has to come before presenting; the two names share one log, which is what makes their
  // order visible.
  EXPECT_EQ(Sequence({"DrawFrame", "Present"}), Filtered({"DrawFrame", "Present"}));

  app->deviceResourcesRestored = false;  // a reset is pending: nothing to draw with
  Send(WM_PAINT);
  EXPECT_EQ(1, app->Count("DrawFrame"));
  // Put back by hand, because the switch to fullscreen that follows relies on the flag telling the
  // truth about the device's resources.
  app->deviceResourcesRestored = true;

  GoFullscreen();  // fullscreen, the picture is the device's own: a paint draws nothing
  Send(WM_PAINT);
  EXPECT_EQ(1, app->Count("DrawFrame"));
  // GoFullscreen emptied the device's log, so the earlier Present is gone and the expected count
  // is 0. The DrawFrame count is not touched by that and stays at 1.
  EXPECT_EQ(0u, device.CountCalls("Present"));
  app->SetPaused(false);
}

// The menu goes before the window does: destroying the window would take it too, so only a
// look from inside the window's own destruction shows the close destroyed it.
class MenuWatchingApp : public shelltest::HookedApp {
 public:
  using HookedApp::HookedApp;
  // Looks before passing the message on, while the window's own destruction is under way.
  LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_DESTROY && watched != nullptr) menuAliveAtDestroy = IsMenu(watched) != 0;
    return HookedApp::HandleMessage(hwnd, msg, wParam, lParam);
  }
  HMENU watched = nullptr;
  // Starts as true so that the test fails if WM_DESTROY never arrives or no menu was set to be
  // watched.
  bool menuAliveAtDestroy = true;
};

TEST_F(WindowMessagesTest, TheCloseDestroysTheWindowsMenuBeforeTheWindow) {
  // StartClean starts the application prepared here, so the returned reference stays good for the
  // whole test.
  auto& shell = Prepare<MenuWatchingApp>();
  StartClean();
  HMENU menu = CreateMenu();
  AppendMenuA(menu, MF_STRING, CmdExit, "E&xit");
  SetMenu(Window(), menu);
  shell.watched = menu;

  Send(WM_CLOSE);

  EXPECT_FALSE(shell.menuAliveAtDestroy);
  EXPECT_FALSE(IsMenu(menu));
}

// Fullscreen, the window's menu is held off the window, where destroying the window would not
// reach it.
TEST_F(WindowMessagesTest, TheCloseWhileFullscreenDestroysTheMenuTakenOffForIt) {
  StartClean();
  HMENU menu = CreateMenu();
  AppendMenuA(menu, MF_STRING, CmdExit, "E&xit");
  SetMenu(Window(), menu);
  GoFullscreen();
  // Both facts are needed for the test to mean anything: the shell holds the menu and the window
  // does not. Otherwise the system would destroy the menu along with the window and the last
  // checks would pass without the shell's help.
  ASSERT_EQ(menu, app->savedMenu);
  ASSERT_EQ(nullptr, GetMenu(Window()));

  Send(WM_CLOSE);

  EXPECT_FALSE(IsMenu(menu));
  EXPECT_EQ(nullptr, app->savedMenu);
}

TEST_F(WindowMessagesTest, FullscreenAnswersHitTestsAndSwallowsWindowCommands) {
  StartClean();
  GoFullscreen();
  // A hit anywhere counts as the client area, even at (5000, 5000), which may lie outside the
  // window. With no border or caption reported, the system offers no dragging or sizing.
  EXPECT_EQ(HTCLIENT, Send(WM_NCHITTEST, 0, MAKELPARAM(0, 0)));
  EXPECT_EQ(HTCLIENT, Send(WM_NCHITTEST, 0, MAKELPARAM(5000, 5000)));
  RECT before = {}, after = {};
  GetWindowRect(Window(), &before);
  // Each of these gets the answer 1 and goes no further. Passed on to the system, SC_SIZE or
  // SC_MOVE would start a modal loop and SC_MAXIMIZE would change the window, which the rectangle,
  // zoom and pause checks below would show.
  for (const WPARAM command : {SC_SIZE, SC_MOVE, SC_MAXIMIZE, SC_KEYMENU, SC_MONITORPOWER}) {
    EXPECT_EQ(1, Send(WM_SYSCOMMAND, command)) << std::hex << command;
  }
  GetWindowRect(Window(), &after);
  EXPECT_TRUE(EqualRect(&before, &after));
  EXPECT_FALSE(IsZoomed(Window()));
  EXPECT_EQ(0, pauseCount) << "no size loop was entered";
  // Only the exact commands are swallowed: one with its low bits set goes on to the system.
  EXPECT_EQ(0, Send(WM_SYSCOMMAND, SC_MAXIMIZE | 2));
  // The system uses the low four bits of the command itself and masks them off: 0xF032 becomes
  // 0xF030, which is SC_MAXIMIZE, so the window is maximised.
  EXPECT_TRUE(IsZoomed(Window()));
}

TEST_F(WindowMessagesTest, WindowedTheSystemAnswersHitTestsCursorsAndWindowCommands) {
  // The fullscreen cursor option is switched on deliberately, to show that it has no effect while
  // the shell is windowed.
  Prepare().showCursorFullscreen = true;
  StartClean();
  RECT bounds = {};
  GetWindowRect(Window(), &bounds);
  // WM_NCHITTEST takes screen coordinates, so the point is built from the window's rectangle: 60
  // pixels in from the left and 5 down from the top, which is frame and not client area.
  const LPARAM titleBar = MAKELPARAM(bounds.left + 60, bounds.top + 5);
  // Comparing with the system's own answer keeps the test independent of border widths and themes.
  // The next line makes sure that this answer differs from the one given in fullscreen.
  EXPECT_EQ(DefWindowProcA(Window(), WM_NCHITTEST, 0, titleBar), Send(WM_NCHITTEST, 0, titleBar));
  EXPECT_NE(HTCLIENT, Send(WM_NCHITTEST, 0, titleBar));
  Send(WM_SETCURSOR, reinterpret_cast<WPARAM>(Window()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(0u, device.CountCalls("ShowCursor")) << "the system cursor is used while windowed";
  EXPECT_EQ(0, Send(WM_SYSCOMMAND, SC_MAXIMIZE)) << "passed on, not swallowed";
  EXPECT_TRUE(IsZoomed(Window()));
}

// Size messages from the display may reset the device at any time, clipping once more for the
// mode of the moment, so each step is checked by the clips it made.
TEST_F(WindowMessagesTest, FullscreenClipsTheCursorToTheWindowUntilMinimisedOrWindowed) {
  // Made before the application starts, so the clip made by the start itself is recorded and can
  // be checked first.
  seams::CursorClipRecorder clips;
  Prepare().clipCursorFullscreen = true;
  StartClean();
  size_t seen = 0;
  // The clips made since the last look: each must be free, or confined to `bounds`.
  const auto expectNewClips = [&](bool free, const RECT& bounds, const char* when) {
    SCOPED_TRACE(when);
    // At least one new clip is required. On failure the assertion leaves this lambda only, and the
    // test carries on with its next step.
    ASSERT_LT(seen, clips.Clips().size()) << "no clip was made";
    // The index is kept between calls, so each look covers just the newer clips. With seen at 1
    // and three clips recorded, entries 1 and 2 are checked and seen ends at 3.
    for (; seen < clips.Clips().size(); ++seen) {
      const auto& clip = clips.Clips()[seen];
      EXPECT_EQ(free, clip.free);
      if (!free) {
        EXPECT_TRUE(EqualRect(&bounds, &clip.bounds));
      }
    }
  };
  const RECT none = {};
  expectNewClips(true, none, "windowed: free");

  GoFullscreen();
  RECT bounds = {};
  GetWindowRect(Window(), &bounds);
  expectNewClips(false, bounds, "fullscreen: within the window");

  // Only the message is sent; the window itself is not minimised, so its rectangle stays as it
  // was.
  Send(WM_SIZE, SIZE_MINIMIZED);
  expectNewClips(true, none, "minimised: free");
  Send(WM_SIZE, SIZE_RESTORED);  // may reset the device, clipping again while fullscreen
  // Skips whatever the restore produced without judging it, so that the last step sees only the
  // clips made by the switch back.
  seen = clips.Clips().size();

  ASSERT_EQ(S_OK, app->ToggleWindowMode());
  expectNewClips(true, none, "windowed again: free");
}

TEST_F(WindowMessagesTest, FullscreenHidesTheSystemCursorAndShowsTheDeviceCursorWhenAsked) {
  for (const bool show : {false, true}) {
    SCOPED_TRACE(show ? "showCursorFullscreen" : "system cursor hidden only");
    // Each round prepares a new application on the same device. The log is cleared on the way into
    // fullscreen, so the second round does not count the first one's calls.
    Prepare().showCursorFullscreen = show;
    StartClean();
    GoFullscreen();
    // TRUE tells the system that the cursor has been dealt with, so it does not put its own back.
    // That answer is the same in both rounds; what differs is whether the device's cursor is
    // shown.
    EXPECT_EQ(TRUE, Send(WM_SETCURSOR, reinterpret_cast<WPARAM>(Window()), HTCLIENT));
    EXPECT_EQ(show ? 1u : 0u, device.CountCalls("ShowCursor"));
    // Ends this round's shell before the next Prepare replaces the application.
    Send(WM_CLOSE);
  }
}

TEST_F(WindowMessagesTest, MouseMovesPlaceTheDeviceCursorInTheModesCoordinates) {
  StartClean();
  SetCursorPos(250, 200);
  // The position is read back instead of assumed, because the system may keep the cursor within
  // the screen or a clip.
  POINT screen = {};
  GetCursorPos(&screen);
  Send(WM_MOUSEMOVE);
  ASSERT_EQ(1u, device.CountCalls("SetCursorPosition"));
  // Kept as a copy, since the switch to fullscreen clears the log.
  const fake::Call windowed = device.CallsTo("SetCursorPosition")[0];
  EXPECT_EQ(static_cast<unsigned long long>(screen.x), windowed.args[0]) << "screen coordinates";
  EXPECT_EQ(static_cast<unsigned long long>(screen.y), windowed.args[1]);
  EXPECT_EQ(0u, windowed.args[2]);

  GoFullscreen();
  POINT client = screen;
  ScreenToClient(Window(), &client);
  Send(WM_MOUSEMOVE);
  ASSERT_EQ(1u, device.CountCalls("SetCursorPosition"));
  const fake::Call fullscreen = device.CallsTo("SetCursorPosition")[0];
  // The cursor can be left of or above the client area, which makes the coordinate negative.
  // Widened with its sign, -5 becomes 2 to the power 64 minus 5, and the logged argument is
  // expected in that same form.
  EXPECT_EQ(static_cast<unsigned long long>(static_cast<long long>(client.x)), fullscreen.args[0]);
  EXPECT_EQ(static_cast<unsigned long long>(static_cast<long long>(client.y)), fullscreen.args[1]);

  app->SetPaused(true);
  Send(WM_MOUSEMOVE);
  // The count is still that of the one move made before the pause.
  EXPECT_EQ(1u, device.CountCalls("SetCursorPosition")) << "not while paused";
  app->SetPaused(false);
}

TEST_F(WindowMessagesTest, MenuAndSizeLoopsPauseAndUnpause) {
  StartClean();
  Send(WM_ENTERMENULOOP);
  EXPECT_EQ(1, pauseCount);
  EXPECT_FALSE(app->active);
  Send(WM_EXITMENULOOP);
  EXPECT_EQ(0, pauseCount);
  Send(WM_ENTERSIZEMOVE);
  Send(WM_ENTERMENULOOP);
  // Levels add up: the size loop brings 1 and the menu loop inside it 2. Leaving the menu loop
  // alone would give 1, still paused; the shell becomes active again when the count is back at 0.
  EXPECT_EQ(2, pauseCount);
  Send(WM_EXITMENULOOP);
  Send(WM_EXITSIZEMOVE);
  EXPECT_EQ(0, pauseCount);
  EXPECT_TRUE(app->active);
}

TEST_F(WindowMessagesTest, AskingWhetherTheSystemMaySuspendIsAlwaysAnsweredYes) {
  StartClean();
  EXPECT_EQ(TRUE, Send(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND));
  // A notice that asks nothing gets TRUE as well, so the answer does not depend on which of the
  // two events came.
  EXPECT_EQ(TRUE, Send(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND));
}

// One WM_SIZE message and the state expected right after it.
struct SizeStep {
  WPARAM state;
  int pauseLevel;
  bool minimized;
  bool maximized;
  bool measured;  // HandleSizeChange ran
};

// The steps run in order on one shell, so what a step should give depends on those before it. The
// name becomes part of the test's name and so must be unique and free of spaces.
struct SizeStory {
  const char* name;
  std::vector<SizeStep> steps;
};

class SizeStatesTest : public WindowMessagesTest, public testing::WithParamInterface<SizeStory> {};

TEST_P(SizeStatesTest, KeepPauseLevelsAndMeasureOnEveryChangeThatMayResize) {
  StartClean();
  for (const SizeStep& step : GetParam().steps) {
    SCOPED_TRACE(step.state);
    // Emptied before each message: a rectangle that is no longer empty afterwards proves that this
    // step measured the window, not an earlier one.
    app->windowBounds = RECT{};  // HandleSizeChange measures it again
    Send(WM_SIZE, step.state, MAKELPARAM(400, 300));
    EXPECT_EQ(step.pauseLevel, pauseCount);
    EXPECT_EQ(step.minimized, app->minimized);
    EXPECT_EQ(step.maximized, app->maximized);
    EXPECT_EQ(step.measured, !IsRectEmpty(&app->windowBounds));
  }
}

// Minimising adds one pause level, and the restore or maximise that follows takes it away: the
// second story goes 0, 1, 0. A restore of a window that was neither minimised nor maximised is not
// measured, because such messages also arrive throughout a drag and the end of the size loop does
// the measuring.
INSTANTIATE_TEST_SUITE_P(
    Stories, SizeStatesTest,
    testing::Values(SizeStory{"MinimiseThenRestore",
                              {{SIZE_MINIMIZED, 1, true, false, false},
                               {SIZE_RESTORED, 0, false, false, true}}},
                    SizeStory{"MaximiseMinimiseMaximise",
                              {{SIZE_MAXIMIZED, 0, false, true, true},
                               {SIZE_MINIMIZED, 1, true, false, false},
                               {SIZE_MAXIMIZED, 0, false, true, true}}},
                    SizeStory{"MaximiseThenRestore",
                              {{SIZE_MAXIMIZED, 0, false, true, true},
                               {SIZE_RESTORED, 0, false, false, true}}},
                    SizeStory{"RestoreWhileNormal", {{SIZE_RESTORED, 0, false, false, false}}},
                    SizeStory{"OtherStates",
                              {{SIZE_MAXSHOW, 0, false, false, false},
                               {SIZE_MAXHIDE, 0, false, false, false}}}),
    [](const testing::TestParamInfo<SizeStory>& info) { return info.param.name; });

TEST_F(WindowMessagesTest, ASizeMessageRecordsTheWindowedStyle) {
  StartClean();
  // Changes the style behind the shell's back, so the recorded value is out of date until the size
  // message arrives. The recorded style is the one put back when fullscreen ends.
  SetWindowLongA(Window(), GWL_STYLE, GetWindowLongA(Window(), GWL_STYLE) & ~WS_MAXIMIZEBOX);
  Send(WM_SIZE, SIZE_RESTORED);
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(Window(), GWL_STYLE)), app->windowStyle);
}

TEST_F(WindowMessagesTest, AMoveWithoutResizingMeasuresButDoesNotReset) {
  StartClean();
  // The flag keeps the move itself from being measured, so the values checked below come from the
  // end of the size loop. SWP_NOSIZE makes the two zero sizes irrelevant.
  app->ignoreSizeChange = true;
  SetWindowPos(Window(), nullptr, 37, 41, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  app->ignoreSizeChange = false;
  FinishSizeLoop();
  EXPECT_EQ(37, app->windowBounds.left);
  EXPECT_EQ(41, app->windowBounds.top);
  // The client area kept its size, so the back buffer still fits and no reset is needed.
  EXPECT_EQ(0u, device.CountCalls("Reset"));
  EXPECT_EQ(0, pauseCount);
}

TEST_F(WindowMessagesTest, AResizeResetsTheDeviceToTheNewClientSize) {
  StartClean();
  app->ignoreSizeChange = true;  // the resize itself only; the size loop's end measures
  SetWindowPos(Window(), nullptr, 0, 0, 500, 420, SWP_NOMOVE | SWP_NOZORDER);
  app->ignoreSizeChange = false;
  const RECT before = app->clientRect;

  FinishSizeLoop();

  RECT client = {};
  GetClientRect(Window(), &client);
  // Makes sure the resize really changed the client area; without that, a missing reset would be
  // correct.
  EXPECT_FALSE(EqualRect(&before, &client));
  ASSERT_EQ(1u, device.CountCalls("Reset"));
  // A client rectangle starts at (0, 0), so right and bottom are its width and height. They are
  // smaller than the 500 by 420 given above, which include the frame.
  EXPECT_EQ(static_cast<UINT>(client.right), device.ResetParameters().BackBufferWidth);
  EXPECT_EQ(static_cast<UINT>(client.bottom), device.ResetParameters().BackBufferHeight);
  EXPECT_EQ(0, pauseCount);
  EXPECT_EQ(0u, boxes.Boxes().size());
}

TEST_F(WindowMessagesTest, WhileTheModeIsSwitchingASizeChangeIsNotMeasured) {
  StartClean();
  app->ignoreSizeChange = true;
  const RECT bounds = app->windowBounds;
  SetWindowPos(Window(), nullptr, 10, 10, 500, 420, SWP_NOZORDER);
  // Called directly with the flag still set: it reports success and leaves both the recorded
  // bounds and the device alone, although the window has moved and grown.
  EXPECT_EQ(S_OK, app->HandleSizeChange());
  EXPECT_TRUE(EqualRect(&bounds, &app->windowBounds));
  EXPECT_EQ(0u, device.CountCalls("Reset"));
}

// Pairs the code Reset fails with and the code whose message the user should see.
struct ResetFailure {
  const char* name;
  HRESULT failure;
  HRESULT reported;
};

class ResizeFailureTest : public WindowMessagesTest,
                          public testing::WithParamInterface<ResetFailure> {};

// The report closes the window inside HandleSizeChange; what remains of it does no harm.
TEST_P(ResizeFailureTest, IsReportedOnceAndTheCloseInsideItReleasesOnce) {
  const ResetFailure& c = GetParam();
  StartClean();
  device.FailCall("Reset", c.failure);
  app->ignoreSizeChange = true;
  SetWindowPos(Window(), nullptr, 0, 0, 520, 440, SWP_NOMOVE | SWP_NOZORDER);
  app->ignoreSizeChange = false;
  // Kept now, because Window() gives null once the report has closed the window.
  HWND hwnd = Window();

  // The reset fails while WM_EXITSIZEMOVE is being handled, so the window is closed from within
  // its own message. The handler still has to lower the pause level afterwards, which the last
  // check looks for.
  FinishSizeLoop();

  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ(std::string(ErrorMessage(c.reported)) + kExit, boxes.Boxes()[0].text);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(1u, device.CountCalls("Release"));
  EXPECT_EQ(1, app->Count("ReleaseVolatileResources"));
  EXPECT_EQ(1, app->Count("DestroyDeviceResources"));
  EXPECT_EQ(1u, RuntimeReleases());
  EXPECT_EQ(1, app->Count("FinalTeardown"));
  EXPECT_EQ(0, pauseCount) << "the size loop's pause levels are balanced";
}

// Running out of video memory keeps its own message; D3DERR_INVALIDCALL is turned into the general
// DeviceResetFailed.
INSTANTIATE_TEST_SUITE_P(
    Codes, ResizeFailureTest,
    testing::Values(ResetFailure{"OutOfVideoMemory", D3DERR_OUTOFVIDEOMEMORY,
                                 D3DERR_OUTOFVIDEOMEMORY},
                    ResetFailure{"AnyOther", D3DERR_INVALIDCALL, DeviceResetFailed}),
    [](const testing::TestParamInfo<ResetFailure>& info) { return info.param.name; });

TEST_F(WindowMessagesTest, ToggleTimeStopsAndRestartsApplicationTime) {
  StartClean();
  Command(CmdToggleTime);
  EXPECT_FALSE(app->timeRunning);
  const float stopped = FrameTimer(TimerGetAppTime);
  Sleep(30);
  // Exact equality is right here: a stopped clock has to give the same number however long the
  // wait.
  EXPECT_EQ(stopped, FrameTimer(TimerGetAppTime));

  Command(CmdToggleTime);
  EXPECT_TRUE(app->timeRunning);
  Sleep(30);
  EXPECT_GT(FrameTimer(TimerGetAppTime), stopped);
}

TEST_F(WindowMessagesTest, SingleStepStopsTimeThenMovesTheStoppedClockOnByOneStep) {
  StartClean();
  Command(CmdSingleStep);
  EXPECT_FALSE(app->timeRunning);
  EXPECT_TRUE(app->singleStep);
  const float stopped = FrameTimer(TimerGetAppTime);
  Sleep(30);
  EXPECT_EQ(stopped, FrameTimer(TimerGetAppTime));

  // Cleared by hand, so that finding it set again shows the second command did it.
  app->singleStep = false;
  Command(CmdSingleStep);
  EXPECT_TRUE(app->singleStep);
  EXPECT_FALSE(app->timeRunning);
  // A clock stopped at 0.5 seconds should now read 0.6. The small tolerance allows for the
  // rounding of float sums, and the 30 milliseconds slept must not show up in the result.
  EXPECT_NEAR(stopped + 0.1f, FrameTimer(TimerGetAppTime), 1e-4);
}

// The two directions are checked separately, since a level lost one way and gained the other would
// cancel out over the pair.
TEST_F(WindowMessagesTest, TheToggleCommandSwitchesWithBalancedPauses) {
  StartClean();
  EXPECT_EQ(0, Command(CmdToggleWindowMode));
  EXPECT_FALSE(app->windowed);
  EXPECT_EQ(0, pauseCount);
  EXPECT_EQ(0, Command(CmdToggleWindowMode));
  EXPECT_TRUE(app->windowed);
  EXPECT_EQ(0, pauseCount);
}

// ToggleWindowMode reports and closes inside the command's bracket; the command's own report
// is silent and the closed window is released once.
TEST_F(WindowMessagesTest, AFailingToggleCommandShowsOneBoxAndReleasesOnce) {
  StartClean();
  device.FailCall("Reset", E_FAIL);
  HWND hwnd = Window();

  // The command answers 0 even when the switch fails, so a failure shows in the box and the closed
  // window, not in the result.
  EXPECT_EQ(0, SendMessageA(hwnd, WM_COMMAND, CmdToggleWindowMode, 0));

  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ(std::string("Could not reset the Direct3D device.") + kExit, boxes.Boxes()[0].text);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(1u, device.CountCalls("Release"));
  EXPECT_EQ(1u, RuntimeReleases());
  EXPECT_EQ(1, app->Count("DestroyDeviceResources"));
  EXPECT_EQ(1, app->Count("FinalTeardown"));
}

TEST_F(WindowMessagesTest, TheDeviceCommandWithoutADialogChangesNothing) {
  StartClean();
  EXPECT_EQ(0, Command(CmdChangeDevice));
  EXPECT_EQ(0, pauseCount);
  EXPECT_EQ(&device, app->device);
  // A creation is logged as "Created"; the one made by the start was cleared away, so 0 means that
  // the device was not replaced.
  EXPECT_EQ(0u, device.CountCalls("Created"));
}

}  // namespace
