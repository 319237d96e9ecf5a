// Startup's paths on the fake runtime with a real window.
#include <gtest/gtest.h>

#include "shell/frame_timer.h"
#include "shell/render_app.h"
#include "tests/alloc_fault.h"
#include "tests/fake_direct3d9.h"
#include "tests/windows/platform_seams.h"
#include "tests/windows/shell_fixture.h"
#include "tests/windows/shell_reset.h"

namespace {

// The ending expected after an error's own text. The tests either search for it or append it to
// the message and compare the whole text, so a change of wording in the shell has to be made here
// too.
const char kExit[] = "\n\nThis sample will now exit.";

// An application whose start fails at InitOnce, before any device is created. Its two counters let
// a test tell that the hook ran once and that the failed start still went through FinalTeardown
// once.
class NeedsMedia : public RenderApp {
 public:
  HRESULT InitOnce() override {
    ++initOnceCalls;
    return MediaNotFound;
  }
  HRESULT FinalTeardown() override {
    ++teardowns;
    return S_OK;
  }
  int initOnceCalls = 0;
  int teardowns = 0;
};

// Each test builds its own runtime, factory and application, in that order, so that destruction
// runs backwards and the application goes while the runtime it used still exists. ForgetShell runs
// on both sides: before, because another suite may have left a class or a quit message, and after,
// for the suites that follow.
class StartupTest : public testing::Test {
 protected:
  void SetUp() override { shelltest::ForgetShell(); }
  void TearDown() override { shelltest::ForgetShell(); }
  seams::MessageBoxRecorder boxes;
};

TEST_F(StartupTest, WithoutARuntimeShowsOneBoxAndNoWindow) {
  seams::Direct3DFactory factory(nullptr);
  RenderApp app;
  EXPECT_EQ(static_cast<HRESULT>(0x82000001), app.Startup(GetModuleHandleA(nullptr)));
  ASSERT_EQ(1u, boxes.Boxes().size());
  // rfind with position 0 can match only at the very start, so a result of 0 means the text begins
  // with this sentence. What stands between it and the exit line is left open.
  EXPECT_EQ(0u, boxes.Boxes()[0].text.rfind("Could not initialize Direct3D.", 0));
  EXPECT_NE(std::string::npos, boxes.Boxes()[0].text.find(kExit));
  EXPECT_EQ(nullptr, app.window);
  EXPECT_EQ(nullptr, FindWindowA("D3D Window", nullptr));
  // The pause level is 1 before Startup and a completed start brings it to 0, so 1 here shows that
  // the start never reached its end.
  EXPECT_EQ(1, pauseCount);
}

TEST_F(StartupTest, AnEnumerationOutOfMemoryIsReportedBeforeAnyWindow) {
  fake::Direct3D9 runtime(fake::TypicalMachine());
  seams::Direct3DFactory factory(&runtime);
  RenderApp app;
  // Armed around Startup alone. The runtime and the application are built before, and Disarm comes
  // ahead of the first assertion, because the assertions allocate too and would fail for the wrong
  // reason.
  alloc_fault::Arm(1, alloc_fault::Mode::FromThenOn);
  const HRESULT hr = app.Startup(GetModuleHandleA(nullptr));
  alloc_fault::Disarm();
  EXPECT_EQ(E_OUTOFMEMORY, hr);
  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ(std::string("Not enough memory.") + kExit, boxes.Boxes()[0].text);
  EXPECT_EQ(nullptr, app.direct3D);
  // The runtime had been obtained before the enumeration failed, so the failing path has to give
  // its reference back as well as clear the pointer.
  EXPECT_EQ(0u, runtime.References());
  EXPECT_EQ(nullptr, app.window);
}

TEST_F(StartupTest, AFailingInitOnceClosesTheWindowThroughTheReport) {
  fake::Direct3D9 runtime(fake::TypicalMachine());
  seams::Direct3DFactory factory(&runtime);
  NeedsMedia app;
  RECT client = {};
  // The client area is measured while the box is up, because the report closes the window
  // afterwards and app.window is null once Startup returns. If the box never came, the rectangle
  // would stay empty and the width check of 400 would fail.
  boxes.onShow = [&](const seams::ShownBox&) { GetClientRect(app.window, &client); };

  EXPECT_EQ(static_cast<HRESULT>(MediaNotFound), app.Startup(GetModuleHandleA(nullptr)));

  EXPECT_EQ(1, app.initOnceCalls);
  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ(std::string("Could not load required media.") + kExit, boxes.Boxes()[0].text);
  EXPECT_EQ("D3D9 Application", boxes.Boxes()[0].caption);
  EXPECT_EQ(400, client.right - client.left) << "the default client area";
  EXPECT_EQ(1, app.teardowns);
  EXPECT_EQ(nullptr, app.window);
  EXPECT_EQ(nullptr, app.direct3D);
  EXPECT_EQ(0u, runtime.References());
  EXPECT_TRUE(app.settings.windowed) << "the settings were chosen before InitOnce";
  EXPECT_EQ(0u, runtime.CountCalls("CreateDevice"));
}

TEST_F(StartupTest, AWindowSetBeforehandIsUsedAndMeasured) {
  // A window of a system class, placed at (10, 20) and 300 by 200 in size, plays the window an
  // application made itself. The distinct numbers show that the shell measured this window and did
  // not fall back on its defaults.
  HWND own = CreateWindowExA(0, "STATIC", "own", WS_OVERLAPPED | WS_VISIBLE, 10, 20, 300, 200,
                             nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(nullptr, own);
  fake::Machine machine = fake::TypicalMachine();
  // Refusing every device type leaves the enumeration without a usable device. Startup then fails
  // after it has taken over the window, and the box gives the test a moment to look at what was
  // recorded.
  machine.checkDeviceType = [](UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) {
    return D3DERR_NOTAVAILABLE;
  };
  fake::Direct3D9 runtime(machine);
  seams::Direct3DFactory factory(&runtime);
  RenderApp app;
  app.window = own;
  RECT boundsWhileShown = {};
  HWND focusWhileShown = nullptr;
  // The two styles start out different, so their comparison below can succeed only if onShow ran
  // and stored both.
  DWORD recordedStyle = 0, actualStyle = 1;
  boxes.onShow = [&](const seams::ShownBox&) {
    boundsWhileShown = app.windowBounds;
    focusWhileShown = app.focusWindow;
    recordedStyle = app.windowStyle;
    actualStyle = static_cast<DWORD>(GetWindowLongA(own, GWL_STYLE));
  };

  EXPECT_EQ(static_cast<HRESULT>(NoCompatibleDevice), app.Startup(GetModuleHandleA(nullptr)));

  WNDCLASSA unused;
  // This check relies on SetUp having unregistered the class; one left by an earlier test would
  // still be found here.
  EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), "D3D Window", &unused))
      << "no class may be registered for a window the application brought";
  EXPECT_EQ(own, focusWhileShown);
  EXPECT_EQ(10, boundsWhileShown.left);
  EXPECT_EQ(20, boundsWhileShown.top);
  EXPECT_EQ(300, boundsWhileShown.right - boundsWhileShown.left);
  EXPECT_EQ(actualStyle, recordedStyle);
  // The report may already have closed the window, so the handle is tested before it is destroyed.
  if (IsWindow(own)) DestroyWindow(own);
}

class StartupWithDeviceTest : public shelltest::ShellFixture {};

TEST_F(StartupWithDeviceTest, ASuccessfulStartLeavesTheShellRunning) {
  ASSERT_EQ(S_OK, Start());

  EXPECT_EQ(runtime.get(), app->direct3D);
  EXPECT_EQ(1u, runtime->References()) << "held";
  ASSERT_NE(nullptr, Window());
  EXPECT_TRUE(IsWindowVisible(Window()));
  EXPECT_EQ(Window(), app->focusWindow);
  // settings.windowed is the chosen mode and windowed the mode in force; after a start the two
  // have to agree.
  EXPECT_TRUE(app->settings.windowed && app->windowed);
  EXPECT_NE(nullptr, app->settings.winCombo);
  EXPECT_TRUE(app->active);
  EXPECT_EQ(0, pauseCount);
  EXPECT_EQ(&device, app->device);
  EXPECT_TRUE(app->deviceResourcesCreated && app->deviceResourcesRestored);
  EXPECT_EQ(0u, boxes.Boxes().size());
  const float started = FrameTimer(TimerGetAppTime);
  Sleep(20);
  EXPECT_GT(FrameTimer(TimerGetAppTime), started) << "application time runs";
  // The programs carry no menu, yet the size allows for one: one menu bar taller.
  EXPECT_EQ(400, app->clientRect.right - app->clientRect.left);
  // With a menu bar 20 pixels tall, for example, the client area is 320 high. The metric is read
  // at run time because it depends on the system's settings.
  EXPECT_EQ(300 + GetSystemMetrics(SM_CYMENU), app->clientRect.bottom - app->clientRect.top);
}

TEST_F(StartupWithDeviceTest, ADeviceThatCannotBeCreatedIsReportedOnceAfterTheRelease) {
  Prepare(fake::TypicalMachine());  // no reference device to fall back to
  runtime->FailCall("CreateDevice", D3DERR_NOTAVAILABLE);
  // These three start at the opposite of what is expected: a held runtime, one reference, no
  // window. If the box were never shown, the checks on them would fail instead of passing by
  // accident.
  IDirect3D9* heldDuringBox = runtime.get();
  ULONG referencesDuringBox = 1;
  bool windowDuringBox = false;
  boxes.onShow = [&](const seams::ShownBox&) {
    heldDuringBox = app->direct3D;
    referencesDuringBox = runtime->References();
    windowDuringBox = IsWindow(app->window) != FALSE;
  };

  EXPECT_EQ(D3DERR_NOTAVAILABLE, Start());

  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ(std::string(ErrorMessage(D3DERR_NOTAVAILABLE)) + kExit, boxes.Boxes()[0].text);
  EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), boxes.Boxes()[0].type);
  // By the time the user sees the box the runtime is already let go: the pointer is null and the
  // count is 0. The window is still there, since the box needs it.
  EXPECT_EQ(nullptr, heldDuringBox);
  EXPECT_EQ(0u, referencesDuringBox);
  EXPECT_TRUE(windowDuringBox) << "the box is shown over the window, which it then closes";
  EXPECT_EQ(nullptr, app->window);
  EXPECT_EQ(nullptr, app->device);
  EXPECT_EQ(0u, device.Creations());
  EXPECT_EQ(1, pauseCount) << "still paused";
  // FinalTeardown runs although no device ever existed, so an application's override must cope
  // with a start that ended early.
  EXPECT_EQ(1, app->Count("FinalTeardown"));
  EXPECT_EQ(0, app->Count("CreateDeviceResources"));
}

TEST_F(StartupWithDeviceTest, AFailingCreateHookEndsTheStartWithNothingLeft) {
  // Prepare returns the application before it is started, which is the moment to plant a failing
  // hook. The adapter has no reference device, so no second attempt on another device blurs the
  // counts.
  Prepare(fake::TypicalMachine()).failing["CreateDeviceResources"] = MediaNotFound;

  EXPECT_EQ(static_cast<HRESULT>(MediaNotFound), Start());

  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ(std::string("Could not load required media.") + kExit, boxes.Boxes()[0].text);
  // A failed CreateDeviceResources is still followed by DestroyDeviceResources, which therefore
  // has to accept resources that were only partly made. ReleaseVolatileResources is not called,
  // because RestoreDeviceResources never had its turn.
  EXPECT_EQ(1, app->Count("DestroyDeviceResources"));
  EXPECT_EQ(0, app->Count("ReleaseVolatileResources"));
  EXPECT_EQ(0u, device.References());
  EXPECT_EQ(0u, runtime->References());
  EXPECT_EQ(nullptr, app->window);
}

}  // namespace
