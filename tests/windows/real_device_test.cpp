// An application that accepts a device and renders, run on the platform's own Direct3D 9: it
// drives itself through a resize, a switch to fullscreen and back, stopping time, a single
// step and the exit, and checks that the shell kept its resources in step all the way.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "shell/render_app.h"
#include "tests/windows/platform_seams.h"
#include "tests/windows/shell_reset.h"

namespace {

// What the application saw at the checkpoints of its script.
struct Observations {
  bool resized = false;
  UINT resizedWidth = 0;
  bool fullscreen = false;
  UINT fullscreenWidth = 0, fullscreenHeight = 0;
  bool windowedAgain = false;
  int advancesWhenStopped = -1;
  int advancesAfterStep = -1;
  bool timeStoppedAfterStep = false;
  std::string stats;
  std::string statsSize;  // the back buffer's size when the statistics were read
};

class DrivenApp : public RenderApp {
 public:
  DrivenApp() {
    windowTitle = "Shell on a real device";
    enumerator.needsDepthBuffer = true;
  }

  HRESULT CreateDeviceResources() override { return Count(creates); }
  HRESULT RestoreDeviceResources() override { return Count(restores); }
  HRESULT ReleaseVolatileResources() override { return Count(releases); }
  HRESULT DestroyDeviceResources() override { return Count(destroys); }
  HRESULT AdvanceFrame() override { return Count(advances); }

  HRESULT DrawFrame() override {
    HRESULT hr = device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                               D3DCOLOR_XRGB(0, 64, 128), 1.0f, 0);
    if (SUCCEEDED(hr)) hr = device->BeginScene();
    if (SUCCEEDED(hr)) hr = device->EndScene();
    if (FAILED(hr)) return hr;
    ++frames;
    Script();
    return S_OK;
  }

  int creates = 0, restores = 0, releases = 0, destroys = 0, advances = 0, frames = 0;
  bool exitRequested = false;
  float rateAtTheLastStep = 0.0f;
  Observations seen;

 private:
  static HRESULT Count(int& counter) {
    ++counter;
    return S_OK;
  }
  void Post(WORD command) { PostMessageA(window, WM_COMMAND, command, 0); }

  // One step per frame number; every request is posted, so it runs between frames.
  void Script() {
    switch (frames) {
      case 3:  // the user drags the window larger
        SetWindowPos(window, nullptr, 0, 0, 520, 420, SWP_NOMOVE | SWP_NOZORDER);
        PostMessageA(window, WM_ENTERSIZEMOVE, 0, 0);
        PostMessageA(window, WM_EXITSIZEMOVE, 0, 0);
        break;
      case 6: {
        RECT client = {};
        GetClientRect(window, &client);
        seen.resized = backBufferDesc.Width == static_cast<UINT>(client.right) &&
                       presentParams.BackBufferWidth == static_cast<UINT>(client.right);
        seen.resizedWidth = backBufferDesc.Width;
        Post(CmdToggleWindowMode);
        break;
      }
      case 9:
        seen.fullscreen = !windowed && !presentParams.Windowed;
        seen.fullscreenWidth = backBufferDesc.Width;
        seen.fullscreenHeight = backBufferDesc.Height;
        Post(CmdToggleWindowMode);
        break;
      case 12:
        seen.windowedAgain = windowed && presentParams.Windowed;
        Post(CmdToggleTime);
        break;
      case 15:
        seen.advancesWhenStopped = advances;
        Post(CmdSingleStep);
        break;
      case 18:
        seen.advancesAfterStep = advances;
        seen.timeStoppedAfterStep = !timeRunning;
        rateAtTheLastStep = framesPerSecond;
        Post(CmdToggleTime);
        break;
      default:
        // Once the statistics have been rebuilt over a full second of running since the window
        // is back (the rate changes only then; on a slow machine the last rebuild before may
        // have been fullscreen), the user exits.
        if (frames >= 21 && framesPerSecond > 1.0f && framesPerSecond != rateAtTheLastStep &&
            !exitRequested) {
          exitRequested = true;
          seen.stats = frameStats;
          seen.statsSize =
              std::to_string(backBufferDesc.Width) + "x" + std::to_string(backBufferDesc.Height);
          std::printf("frames %d, restores %d, resized to %u, fullscreen %ux%u, stats \"%s\"\n",
                      frames, restores, seen.resizedWidth, seen.fullscreenWidth,
                      seen.fullscreenHeight, frameStats);
          Post(CmdExit);
        }
        break;
    }
  }
};

class RealDeviceTest : public testing::Test {
 protected:
  void SetUp() override { shelltest::ForgetShell(); }
  void TearDown() override { shelltest::ForgetShell(); }
  seams::MessageBoxRecorder boxes;  // a report would otherwise wait for a click
};

TEST_F(RealDeviceTest, StartsWithAWindowedHardwareDevice) {
  DrivenApp app;
  ASSERT_EQ(S_OK, app.Startup(GetModuleHandleA(nullptr)))
      << (boxes.Boxes().empty() ? "" : boxes.Boxes()[0].text);
  EXPECT_TRUE(app.windowed);
  EXPECT_EQ(D3DDEVTYPE_HAL, app.settings.CurrentDeviceType());
  EXPECT_EQ(0u, std::string(app.deviceStats).rfind("HAL (", 0)) << app.deviceStats;
  EXPECT_EQ(1, app.creates);
  EXPECT_EQ(1, app.restores);
  EXPECT_TRUE(app.active);
  SendMessageA(app.window, WM_CLOSE, 0, 0);
  EXPECT_EQ(1, app.destroys);
  EXPECT_EQ(1, app.releases);
  EXPECT_EQ(0u, boxes.Boxes().size());
}

TEST_F(RealDeviceTest, RunsThroughResizeModeSwitchesTimeCommandsAndExitInStep) {
  DrivenApp app;
  ASSERT_EQ(S_OK, app.Startup(GetModuleHandleA(nullptr)))
      << (boxes.Boxes().empty() ? "" : boxes.Boxes()[0].text);
  IDirect3D9* direct3D = app.direct3D;
  direct3D->AddRef();  // to see, after the exit, whether the shell gave back all of its own

  const int exitCode = app.RunLoop();

  EXPECT_EQ(0, exitCode);
  EXPECT_EQ(0u, direct3D->Release()) << "no reference left on the Direct3D object";
  EXPECT_EQ(0u, boxes.Boxes().size())
      << "a leaked device reference or a failed reset would have been reported: "
      << (boxes.Boxes().empty() ? "" : boxes.Boxes()[0].text);
  EXPECT_EQ(nullptr, app.window);
  EXPECT_EQ(nullptr, app.device);

  EXPECT_GE(app.frames, 21);
  EXPECT_GE(app.restores, 4) << "start, resize, fullscreen, windowed";
  EXPECT_EQ(app.creates, app.destroys) << "every successful create has one destroy";
  EXPECT_EQ(app.restores, app.releases) << "every successful restore has one release";

  EXPECT_TRUE(app.seen.resized) << "the back buffer follows the window: " << app.seen.resizedWidth;
  EXPECT_GT(app.seen.resizedWidth, 400u) << "the window was made wider than it started";
  EXPECT_TRUE(app.seen.fullscreen);
  EXPECT_EQ(static_cast<UINT>(GetSystemMetrics(SM_CXSCREEN)), app.seen.fullscreenWidth);
  EXPECT_EQ(static_cast<UINT>(GetSystemMetrics(SM_CYSCREEN)), app.seen.fullscreenHeight);
  EXPECT_TRUE(app.seen.windowedAgain);
  EXPECT_EQ(app.seen.advancesWhenStopped + 1, app.seen.advancesAfterStep)
      << "stopped time advances only for the single step";
  EXPECT_TRUE(app.seen.timeStoppedAfterStep);
  const std::regex statsForm(R"(^\d+\.\d\d fps \(\d+x\d+\), [A-Z0-9]+ \(D[A-Z0-9]+\)$)");
  EXPECT_TRUE(std::regex_match(app.seen.stats, statsForm)) << app.seen.stats;
  EXPECT_NE(std::string::npos, app.seen.stats.find("(" + app.seen.statsSize + ")"))
      << app.seen.stats;
}

}  // namespace
