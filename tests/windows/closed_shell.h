#pragma once
// A shell that something closes in the middle of an operation (an exit report closes the
// window at once; the user may close it while a box is up), and what such a close must leave.

#include <string>
#include <vector>

#include "shell/render_app.h"
#include "tests/windows/shell_fixture.h"

namespace shelltest {

// A box's full text as the user reads it.
std::string BoxText(HRESULT code, ErrorSeverity severity);

class ClosedShellFixture : public ShellFixture {
 protected:
  // The window's handle is kept: the close clears the shell's own.
  HRESULT StartKeepingTheWindow();
  void StartCleanKeepingTheWindow();
  // Makes the named hook report `code` as an exit the first time it runs.
  void ExitInHook(const std::string& hook, HRESULT code);
  // The device keeps one reference too many, so its release is reported as a leak.
  void LeakTheDevice() { device.AddRef(); }

  // What every operation stopped by the close leaves behind: `boxText` the last box and the
  // only one from the `firstBox`th on; the window, the device and the Direct3D object gone,
  // each released once and the runtime not called after its release; the hooks in their
  // order (HookOrderFault), FinalTeardown once; the quit message posted.
  void ExpectTornDownOnce(const std::string& boxText, size_t firstBox = 0);

  HWND closedWindow = nullptr;
  bool reported = false;
};

}  // namespace shelltest
