#pragma once

#include <windows.h>
#include <d3d9.h>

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
  // True once the shell is gone: the window's close tore it down (an exit report closes it at
  // once, and the user can close it while any box or dialog is up), or an exit report with no
  // window to close let the Direct3D object go. Any hook can cause either, so every operation
  // looks after each hook it runs (and each box it shows) and, once the shell is gone, stops
  // at once: no further report, hook or call through what was released.
  bool ShellClosed() const { return direct3D == nullptr; }
  // What an operation stopped by such a close returns: its own failure, or E_ABORT when the
  // step that closed the shell succeeded.
  static HRESULT Stopped(HRESULT hr) { return FAILED(hr) ? hr : E_ABORT; }
  LRESULT OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam);
  LRESULT OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam);

  // A creation or restore hook is running: a close from inside it runs its counterpart with
  // the other due hooks, before the device is released and FinalTeardown runs.
  bool creatingResources = false;
  bool restoringResources = false;
  // The close is under way: a close asked for meanwhile (a hook's exit report, the user
  // while a hook's box is up) leaves it to finish, so nothing is torn down twice.
  bool closing = false;
};

// The application of this process, set by every RenderApp constructor; the platform's
// callbacks reach the application only through it.
extern RenderApp* currentApp;
extern int pauseCount;

// The window procedure of the shell's window class.
LRESULT CALLBACK WindowProcThunk(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The enumeration's acceptance callback: asks currentApp's AcceptDevice.
bool AcceptDeviceThunk(const D3DCAPS9* caps, VertexProcessingType type, D3DFORMAT adapterFormat,
                       D3DFORMAT backBufferFormat);
