/*
 * Gives tests the steps for closing a shell partway through an operation and for checking what is
 * left. A start method saves the window handle, ExitInHook can plant the exit report, and
 * ExpectTornDownOnce then reads the logs of the boxes, the runtime, the device and the hooks. Two
 * helpers reduce a method log to the calls made after the last release. The handle has to be saved
 * before the close, because the checks expect the shell's own to be null by then.
 */
#include "tests/windows/closed_shell.h"

#include <algorithm>

#include "shell/app_error.h"
#include "tests/windows/hook_order.h"

namespace shelltest {

namespace {

// The runtime's calls after its last release: calls through a pointer to it that someone
// kept (the enumeration borrows one).
std::vector<std::string> CallsAfterLastRelease(const std::vector<std::string>& methods) {
  std::vector<std::string> after;
  // Each Release empties the list, so CreateDevice, Release, Release leaves nothing, and a call
  // after the second Release stays. A log without any Release comes back whole, which is why
  // releases are also counted separately.
  for (const std::string& method : methods) {
    if (method == "Release") {
      after.clear();
    } else {
      after.push_back(method);
    }
  }
  return after;
}

// The device's own calls after its last release: calls through a pointer to it that someone
// kept. The hooks' notes in its log are not calls.
std::vector<std::string> DeviceCallsAfterLastRelease(const std::vector<std::string>& methods,
                                                     const std::vector<HookRun>& hooks) {
  std::vector<std::string> after;
  for (const std::string& method : CallsAfterLastRelease(methods)) {
    const bool hook = std::any_of(hooks.begin(), hooks.end(),
                                  [&method](const HookRun& run) { return run.hook == method; });
    if (!hook) after.push_back(method);
  }
  return after;
}

}  // namespace

std::string BoxText(HRESULT code, ErrorSeverity severity) {
  return std::string(ErrorMessage(code)) + SeveritySuffix(severity);
}

HRESULT ClosedShellFixture::StartKeepingTheWindow() {
  const HRESULT hr = Start();
  closedWindow = Window();
  return hr;
}

void ClosedShellFixture::StartCleanKeepingTheWindow() {
  StartClean();
  closedWindow = Window();
}

void ClosedShellFixture::ExitInHook(const std::string& hook, HRESULT code) {
  app->onHook = [this, hook, code](const std::string& name) {
    if (name == hook && !reported) {
      // Set before the report, so the same hook running again during the close does not report a
      // second time.
      reported = true;
      app->ReportError(code, ExitRequired);
    }
  };
}

void ClosedShellFixture::ExpectTornDownOnce(const std::string& boxText, size_t firstBox) {
  // With firstBox 2 there must be exactly three boxes. The check is fatal because back() below
  // needs at least one.
  ASSERT_EQ(firstBox + 1, boxes.Boxes().size()) << "one box, then nothing more";
  EXPECT_EQ(boxText, boxes.Boxes().back().text);
  EXPECT_EQ(nullptr, app->window);
  EXPECT_EQ(nullptr, app->device);
  EXPECT_EQ(nullptr, app->direct3D);
  EXPECT_FALSE(closedWindow != nullptr && IsWindow(closedWindow)) << "the window is gone";
  EXPECT_EQ(0u, runtime->References());
  EXPECT_EQ(1u, runtime->CountCalls("Release"));
  EXPECT_EQ(std::vector<std::string>(), CallsAfterLastRelease(runtime->Methods()))
      << "runtime calls after its release";
  // Comparing with the number of creations also covers a start that never made a device: both are
  // then zero.
  EXPECT_EQ(device.Creations(), device.CountCalls("Release")) << "each device released once";
  EXPECT_EQ(std::vector<std::string>(),
            DeviceCallsAfterLastRelease(device.Methods(), app->Runs()))
      << "device calls after its release";
  EXPECT_EQ("", HookOrderFault(app->Runs()));
  EXPECT_EQ(1, app->Count("FinalTeardown"));
  MSG quit = {};
  // PM_REMOVE takes the quit message off this thread's queue, so a later message loop does not end
  // on it.
  ASSERT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
      << "the close posted the quit message";
  EXPECT_EQ(0u, quit.wParam);
}

}  // namespace shelltest
