#include <cstdio>

#include "platform/message_box.h"
#include "shell/render_app.h"
#include "shell/shell_state.h"

namespace {

// Latched by the first exit report: the teardown it starts must not stack further boxes.
bool exitErrorShown = false;

}  // namespace

void ResetErrorReportForTesting() { exitErrorShown = false; }

HRESULT RenderApp::ReportError(HRESULT code, ErrorSeverity severity) {
  // After the first exit report, and once the shell is gone however it went (the user may
  // close the window from inside a warning, and the hook report afterwards): no box.
  if (exitErrorShown || state == ShellState::Gone) return code;
  if (code == D3DERR_DRIVERINTERNALERROR) severity = ExitRequired;

  char text[512];
  std::snprintf(text, sizeof(text), "%s%s", ErrorMessage(code), SeveritySuffix(severity));

  const bool exit = severity == ExitRequired;
  if (exit) exitErrorShown = true;  // before the box, whose modal loop may report again
  platform::showMessageBox(nullptr, text, windowTitle, SeverityIcon(severity));
  if (exit) {
    // The window's WM_CLOSE handling tears everything down before SendMessageA returns. With
    // no window yet (a hook asked during the enumeration), letting the Direct3D object go is
    // all there is to close: the start then stops.
    if (window != nullptr) {
      SendMessageA(window, WM_CLOSE, 0, 0);
    } else {
      ReleaseDirect3D();
      state = ShellState::Gone;
    }
  }
  return code;
}
