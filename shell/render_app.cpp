/*
 * Gives a new application its defaults and does the bookkeeping the rest of the shell leans on:
 * the pause count, the nesting of operations and the release of the Direct3D object. The free
 * thunks lead platform callbacks to the instance in currentApp, which the constructor sets. The
 * settings members gather the enumeration, the Direct3D object and the client rectangle for the
 * free searches of the same names.
 */
#include "shell/render_app.h"

#include <cstring>

#include "shell/frame_timer.h"
#include "shell/settings_choice.h"
#include "shell/shell_state.h"

RenderApp* currentApp = nullptr;
int pauseCount = 0;

RenderApp::RenderApp() {
  currentApp = this;
  std::memset(&settings, 0, sizeof(settings));
  std::memset(&presentParams, 0, sizeof(presentParams));
  std::memset(&deviceCaps, 0, sizeof(deviceCaps));
  std::memset(&backBufferDesc, 0, sizeof(backBufferDesc));
  windowBounds = RECT{};
  clientRect = RECT{};
  windowStyle = 0;
  direct3D = nullptr;
  device = nullptr;
  window = nullptr;
  focusWindow = nullptr;
  savedMenu = nullptr;
  windowed = true;
  active = deviceLost = minimized = maximized = ignoreSizeChange = false;
  deviceResourcesCreated = deviceResourcesRestored = false;
  behaviorFlags = 0;
  timeRunning = true;
  singleStep = false;
  time = elapsedTime = framesPerSecond = 0.0f;
  deviceStats[0] = '\0';
  frameStats[0] = '\0';
  windowTitle = "D3D9 Application";
  windowWidth = 400;
  windowHeight = 300;
  showCursorFullscreen = false;
  startFullscreen = false;
  // A new application is paused once; Startup undoes it when everything is up. The call is
  // not virtual here: the derived class does not exist yet.
  RenderApp::SetPaused(true);
  clipCursorFullscreen = false;
}

// Destroys the enumeration records only. The device, the Direct3D object and the window are
// released by the WM_CLOSE handling or by Startup's failure paths.
RenderApp::~RenderApp() = default;

void RenderApp::ReleaseDirect3D() {
  if (direct3D == nullptr) return;
  IDirect3D9* released = direct3D;
  // Cleared before Release, so a repeated call returns at once.
  direct3D = nullptr;
  // The enumeration borrows the object: a walk still running stops at its next step.
  enumerator.SetDirect3D(nullptr);
  released->Release();
}

// Only an idle shell changes state here; a nested operation just raises the count, and a closing
// shell stays closing.
RenderApp::Operation::Operation(RenderApp& app) : app(app) {
  if (app.state == ShellState::Idle) app.state = ShellState::InOperation;
  ++app.operationsRunning;
}

RenderApp::Operation::~Operation() {
  // With a reset inside a toggle the count goes 2, 1, 0, and only the last step gets past this
  // test. The state turns idle and the flag is cleared before HandleSizeChange, so that it finds
  // the shell idle and a further size change can be noted.
  if (--app.operationsRunning > 0 || app.state != ShellState::InOperation) return;
  app.state = ShellState::Idle;
  if (app.sizeChangePending) {
    app.sizeChangePending = false;
    app.HandleSizeChange();  // it reports its own failure
  }
}

bool RenderApp::Reported(HRESULT code, ErrorSeverity severity) {
  return Ran([&] { return ReportError(code, severity); });
}

// Pauses nest: counts of 0, 1, 2, 1, 0 stop the timer at the first 1 and start it at the last 0,
// so each pause needs its own resume. While timeRunning is false the timer is left alone.
void RenderApp::SetPaused(bool pause) {
  pauseCount += pause ? 1 : -1;
  active = pauseCount == 0;
  if (pause && pauseCount == 1 && timeRunning) FrameTimer(TimerStop);
  if (pauseCount == 0 && timeRunning) FrameTimer(TimerStart);
}

HRESULT RenderApp::AcceptDevice(const D3DCAPS9*, DWORD, D3DFORMAT, D3DFORMAT) { return S_OK; }

bool AcceptDeviceThunk(const D3DCAPS9* caps, VertexProcessingType type, D3DFORMAT adapterFormat,
                       D3DFORMAT backBufferFormat) {
  if (currentApp == nullptr) return false;
  return SUCCEEDED(
      currentApp->AcceptDevice(caps, BehaviorFlagsFor(type), adapterFormat, backBufferFormat));
}

LRESULT CALLBACK WindowProcThunk(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (currentApp == nullptr) return DefWindowProcA(hwnd, msg, wParam, lParam);
  return currentApp->HandleMessage(hwnd, msg, wParam, lParam);
}

bool RenderApp::PickWindowedSettings(bool requireHal, bool requireReference) {
  // The leading :: reaches the free function, which the member of the same name hides.
  return ::PickWindowedSettings(SettingsSearch{enumerator, direct3D, clientRect}, settings,
                                requireHal, requireReference);
}

bool RenderApp::PickFullscreenSettings(bool requireHal, bool requireReference) {
  return ::PickFullscreenSettings(SettingsSearch{enumerator, direct3D, clientRect}, settings,
                                  requireHal, requireReference);
}

HRESULT RenderApp::ChooseInitialSettings() {
  return ::ChooseInitialSettings(SettingsSearch{enumerator, direct3D, clientRect}, settings,
                                 startFullscreen);
}

void ResetShellStateForTesting() {
  // Left at 1, it would become 2 in the next constructor, and Startup's single resume would not
  // activate the shell.
  pauseCount = 0;
  ResetErrorReportForTesting();
  ResetStatisticsForTesting();
  ResetFrameTimerForTesting();
}
