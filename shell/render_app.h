#pragma once

#include <windows.h>
#include <d3d9.h>

#include <type_traits>

#include "enumeration/enumeration_records.h"
#include "shell/app_error.h"
#include "shell/behavior_flags.h"
#include "shell/device_settings.h"

// Shell commands, carried in the low word of WM_COMMAND's wParam.
enum ShellCommand : WORD {
  CmdChangeDevice = 40002,
  CmdToggleWindowMode = 40003,
  CmdToggleTime = 40004,
  CmdSingleStep = 40005,
  CmdExit = 40006,
};

// The application shell: the main window, the Direct3D object and device, the enumeration
// and the chosen settings. An application derives from it, changes defaults in its
// constructor and overrides the hooks.
class RenderApp {
 public:
  RenderApp();
  RenderApp(const RenderApp&) = delete;
  RenderApp& operator=(const RenderApp&) = delete;

  // Virtual operations, in slot order; the destructor is the last slot.
  virtual HRESULT AdjustWindowForModeChange();
  virtual void UpdateStatsText();
  virtual HRESULT AcceptDevice(const D3DCAPS9* caps, DWORD behaviorFlags,
                               D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat);
  virtual HRESULT InitOnce() { return S_OK; }
  virtual HRESULT CreateDeviceResources() { return S_OK; }
  virtual HRESULT RestoreDeviceResources() { return S_OK; }
  virtual HRESULT AdvanceFrame() { return S_OK; }
  virtual HRESULT DrawFrame() { return S_OK; }
  virtual HRESULT ReleaseVolatileResources() { return S_OK; }
  virtual HRESULT DestroyDeviceResources() { return S_OK; }
  virtual HRESULT FinalTeardown() { return S_OK; }
  virtual HRESULT Startup(HINSTANCE instance);
  virtual int RunLoop();
  virtual LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  virtual void SetPaused(bool pause);
  virtual ~RenderApp();

  // Error reporting: shows the code's message and, for an exit, closes the window. Returns
  // the code it was given.
  HRESULT ReportError(HRESULT code, ErrorSeverity severity);

  // Settings choice.
  bool PickWindowedSettings(bool requireHal, bool requireReference);
  bool PickFullscreenSettings(bool requireHal, bool requireReference);
  HRESULT ChooseInitialSettings();

  // Device lifecycle.
  void BuildPresentParameters();
  HRESULT InitEnvironment();
  HRESULT ResetEnvironment();
  void CleanupEnvironment();

  // Window mode switching.
  HRESULT ToggleWindowMode();
  HRESULT ForceWindowedMode();
  HRESULT ChooseNewDevice();

  HRESULT HandleSizeChange();
  HRESULT RenderEnvironment();

  DeviceEnumerator enumerator;
  DeviceSettings settings;
  bool windowed;
  bool active;
  bool deviceLost;
  bool minimized;
  bool maximized;
  bool ignoreSizeChange;
  bool deviceResourcesCreated;
  bool deviceResourcesRestored;
  bool timeRunning;
  bool singleStep;
  D3DPRESENT_PARAMETERS presentParams;
  HWND window;
  HWND focusWindow;
  HMENU savedMenu;
  IDirect3D9* direct3D;
  IDirect3DDevice9* device;
  D3DCAPS9 deviceCaps;
  D3DSURFACE_DESC backBufferDesc;
  DWORD behaviorFlags;
  DWORD windowStyle;
  RECT windowBounds;
  RECT clientRect;
  float time;
  float elapsedTime;
  float framesPerSecond;
  // Characters a statistics text keeps before its terminator.
  static constexpr size_t kStatsTextLength = 89;
  char deviceStats[kStatsTextLength + 1];
  char frameStats[kStatsTextLength + 1];
  const char* windowTitle;
  int windowWidth;
  int windowHeight;
  bool showCursorFullscreen;
  bool clipCursorFullscreen;
  bool startFullscreen;

 private:
  void ReadBackBufferDescription();
  void ApplyFullscreenCursor();
  void BuildDeviceStats(const AdapterEntry* adapter, D3DDEVTYPE type, DWORD flags);
  HRESULT RunCreationHooks();
  void RestoreWindowBounds();
  void ReturnToWindowedForm();
  HRESULT ReportFailedSwitch(HRESULT hr);
  void AdvanceOneFrameWhileStopped();
  void OnClose(HWND hwnd);
  // Lets go of the Direct3D object, and of the enumeration's borrowed pointer to it.
  void ReleaseDirect3D();
  LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam);
  LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam);
  void Repaint();

  // What the shell is doing. Idle: nothing of its own is running, so the user's toggle, device
  // change or size change may start. In an operation: the start, a creation, a reset, a
  // cleanup, a toggle, a forced windowed mode, a device change, a frame, a repaint or a size
  // change is running, including while its boxes or the settings dialog are up (they have no
  // owner, so the window still takes the user's input): another of those does not start.
  // Closing: the window's close is tearing the shell down. Gone: the close has run, or an exit
  // report with no window to close let the Direct3D object go; nothing of the shell runs and
  // no box shows any more.
  enum class ShellState { Idle, InOperation, Closing, Gone };

  // Marks a device operation as running for its lifetime; one started inside another is part
  // of it. When the outermost ends on a shell still up, a size change that came meanwhile is
  // handled then, so the back buffer follows the window.
  class Operation {
   public:
    explicit Operation(RenderApp& app);
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

   private:
    RenderApp& app;
  };

  // The one place where an operation runs a step that can end the shell: an application hook,
  // a box, the settings dialog, or an operation inside it. Any hook may close the shell (an
  // exit report closes the window at once; the user may close it while a box is up). Runs the
  // step, keeps its result in *result when asked, and answers whether the operation may go
  // on: not once the shell is gone. An operation that is told no stops at once with
  // Stopped(hr): no further box, hook or call through what was released.
  template <class Step>
  bool Ran(Step step, HRESULT* result = nullptr);
  // Ran for a box: shows the report and answers whether the operation may go on.
  bool Reported(HRESULT code, ErrorSeverity severity);
  // What an operation stopped by a close returns: its own failure, or E_ABORT when the step
  // that closed the shell succeeded.
  static HRESULT Stopped(HRESULT hr) { return FAILED(hr) ? hr : E_ABORT; }

  ShellState state = ShellState::Idle;
  int operationsRunning = 0;  // the operation and those started inside it
  // The window changed size while an operation ran; handled when it ends.
  bool sizeChangePending = false;
  // A creation or restore hook is running: a close from inside it runs its counterpart with
  // the other due hooks, before the device is released and FinalTeardown runs.
  bool creatingResources = false;
  bool restoringResources = false;
};

template <class Step>
bool RenderApp::Ran(Step step, HRESULT* result) {
  const auto run = [this, &step] {
    if constexpr (std::is_member_function_pointer_v<Step>) {
      return (this->*step)();
    } else {
      return step();
    }
  };
  if constexpr (std::is_void_v<decltype(run())>) {
    run();
  } else {
    const HRESULT hr = run();
    if (result != nullptr) *result = hr;
  }
  return state != ShellState::Gone;
}

// The application of this process, set by every RenderApp constructor; the platform's
// callbacks reach the application only through it.
extern RenderApp* currentApp;
extern int pauseCount;

// The window procedure of the shell's window class.
LRESULT CALLBACK WindowProcThunk(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The enumeration's acceptance callback: asks currentApp's AcceptDevice.
bool AcceptDeviceThunk(const D3DCAPS9* caps, VertexProcessingType type, D3DFORMAT adapterFormat,
                       D3DFORMAT backBufferFormat);
