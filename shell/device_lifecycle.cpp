// Creating, resetting and releasing the device with the application's resource hooks in step.
#include <cstring>

#include "platform/cursor_clip.h"
#include "shell/bounded_strings.h"
#include "shell/device_cursor.h"
#include "shell/frame_timer.h"
#include "shell/render_app.h"

namespace {

constexpr DWORD kFullscreenStyle = WS_POPUP | WS_VISIBLE | WS_SYSMENU;  // 0x90080000

struct VertexProcessingWords {
  DWORD flags;  // all of these must be set
  const char* hal;
  const char* other;
};

// First matching row wins.
const VertexProcessingWords kVertexProcessingWords[] = {
    {D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE, " (pure hw vp)",
     " (simulated pure hw vp)"},
    {D3DCREATE_HARDWARE_VERTEXPROCESSING, " (hw vp)", " (simulated hw vp)"},
    {D3DCREATE_MIXED_VERTEXPROCESSING, " (mixed vp)", " (simulated mixed vp)"},
    {D3DCREATE_SOFTWARE_VERTEXPROCESSING, " (sw vp)", " (sw vp)"},
};

const char* DeviceTypeWord(D3DDEVTYPE type) {
  switch (type) {
    case D3DDEVTYPE_HAL: return "HAL";
    case D3DDEVTYPE_REF: return "REF";
    case D3DDEVTYPE_SW: return "SW";
    default: return "";
  }
}

bool IsMissingMedia(HRESULT hr) {
  return hr == MediaNotFound || hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

}  // namespace

void RenderApp::BuildPresentParameters() {
  const D3DDISPLAYMODE mode = settings.CurrentDisplayMode();
  presentParams.BackBufferWidth =
      windowed ? static_cast<UINT>(clientRect.right - clientRect.left) : mode.Width;
  presentParams.BackBufferHeight =
      windowed ? static_cast<UINT>(clientRect.bottom - clientRect.top) : mode.Height;
  presentParams.BackBufferFormat = settings.CurrentCombo()->backBufferFormat;
  presentParams.BackBufferCount = 1;
  presentParams.MultiSampleType = settings.CurrentMultisampleType();
  presentParams.MultiSampleQuality = settings.CurrentMultisampleQuality();
  presentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
  presentParams.hDeviceWindow = window;
  presentParams.Windowed = settings.windowed ? TRUE : FALSE;
  presentParams.EnableAutoDepthStencil = enumerator.needsDepthBuffer ? TRUE : FALSE;
  if (enumerator.needsDepthBuffer) {
    presentParams.AutoDepthStencilFormat = settings.CurrentDepthStencilFormat();
  }
  presentParams.Flags = enumerator.needsDepthBuffer ? D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL : 0;
  presentParams.FullScreen_RefreshRateInHz = windowed ? 0 : settings.fullDisplayMode.RefreshRate;
  presentParams.PresentationInterval = settings.CurrentPresentInterval();
}

HRESULT RenderApp::AdjustWindowForModeChange() {
  if (windowed) {
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(windowStyle));
    if (savedMenu != nullptr) {
      SetMenu(window, savedMenu);
      savedMenu = nullptr;
    }
  } else {
    SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(kFullscreenStyle));
    // A menu already held stays held: a second fullscreen adjustment must not lose it.
    if (savedMenu == nullptr) {
      savedMenu = GetMenu(window);
      SetMenu(window, nullptr);
    }
  }
  return S_OK;
}

void RenderApp::RestoreWindowBounds() {
  SetWindowPos(window, HWND_NOTOPMOST, windowBounds.left, windowBounds.top,
               windowBounds.right - windowBounds.left, windowBounds.bottom - windowBounds.top,
               SWP_SHOWWINDOW);
}

void RenderApp::ReadBackBufferDescription() {
  IDirect3DSurface9* backBuffer = nullptr;
  // Without a back buffer there is nothing to describe; the previous description stays.
  if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer)) ||
      backBuffer == nullptr) {
    return;
  }
  backBuffer->GetDesc(&backBufferDesc);
  backBuffer->Release();
}

void RenderApp::ApplyFullscreenCursor() {
  if (showCursorFullscreen && !windowed) {
    const auto cursor = reinterpret_cast<HCURSOR>(
        static_cast<ULONG_PTR>(GetClassLongA(window, GCL_HCURSOR)));
    ApplyCursorToDevice(device, cursor, true);
    device->ShowCursor(TRUE);
  }
  if (clipCursorFullscreen) {
    if (windowed) {
      platform::clipCursor(nullptr);
    } else {
      RECT bounds = {};
      GetWindowRect(window, &bounds);
      platform::clipCursor(&bounds);
    }
  }
}

void RenderApp::BuildDeviceStats(const AdapterEntry* adapter, D3DDEVTYPE type, DWORD flags) {
  const bool hal = type == D3DDEVTYPE_HAL;
  CopyStringBounded(deviceStats, DeviceTypeWord(type), sizeof(deviceStats));
  for (const VertexProcessingWords& row : kVertexProcessingWords) {
    if ((flags & row.flags) == row.flags) {
      AppendStringBounded(deviceStats, hal ? row.hal : row.other,
                          kStatsTextLength - std::strlen(deviceStats));
      break;
    }
  }
  if (hal) {
    AppendStringBounded(deviceStats, ": ", kStatsTextLength - std::strlen(deviceStats));
    char description[512];
    CopyStringBounded(description, adapter->identifier.Description, sizeof(description));
    AppendStringBounded(deviceStats, description, kStatsTextLength - std::strlen(deviceStats));
  }
  deviceStats[kStatsTextLength] = '\0';
}

HRESULT RenderApp::InitEnvironment() {
  Operation operation(*this);
  const AdapterEntry* adapter = settings.CurrentAdapter();
  const DeviceEntry* deviceEntry = settings.CurrentDevice();

  windowed = settings.windowed;
  if (!Ran(&RenderApp::AdjustWindowForModeChange)) return E_ABORT;
  BuildPresentParameters();

  if ((deviceEntry->deviceCaps.PrimitiveMiscCaps & D3DPMISCCAPS_NULLREFERENCE) &&
      !Reported(ReferenceDeviceStub, Warning)) {
    return E_ABORT;
  }

  const DWORD flags = BehaviorFlagsFor(settings.CurrentVertexProcessing());
  HRESULT hr = direct3D->CreateDevice(settings.CurrentAdapterOrdinal(), deviceEntry->deviceType,
                                      focusWindow, flags, &presentParams, &device);
  if (SUCCEEDED(hr)) {
    if (windowed) RestoreWindowBounds();
    device->GetDeviceCaps(&deviceCaps);
    behaviorFlags = flags;
    BuildDeviceStats(adapter, deviceEntry->deviceType, flags);
    ReadBackBufferDescription();
    ApplyFullscreenCursor();
    if (!Ran(&RenderApp::RunCreationHooks, &hr)) return Stopped(hr);
    if (SUCCEEDED(hr)) return S_OK;
  }

  // A hardware device that cannot be brought up falls back, once, to a windowed reference
  // device; the retry is itself a reference device, so it cannot fall back again.
  if (IsMissingMedia(hr) || deviceEntry->deviceType != D3DDEVTYPE_HAL ||
      !PickWindowedSettings(false, true)) {
    return hr;
  }
  windowed = true;
  if (!Ran(&RenderApp::AdjustWindowForModeChange)) return hr;
  RestoreWindowBounds();
  // A driver's internal error is always an exit: its report closes the window.
  if (!Reported(hr, SwitchedToReference)) return hr;
  return InitEnvironment();
}

// The application's hooks for a new device. A failing hook's counterpart runs at once, then
// the device is released with whatever the hooks had made. A hook that closed the shell from
// inside itself fails the creation as well; the close has already run its counterpart (see
// CleanupEnvironment), so every hook that ran is matched once, before the device goes.
HRESULT RenderApp::RunCreationHooks() {
  HRESULT hr = S_OK;
  creatingResources = true;  // the close clears it when it runs the counterpart
  if (!Ran(&RenderApp::CreateDeviceResources, &hr)) return Stopped(hr);
  creatingResources = false;
  if (FAILED(hr)) {
    DestroyDeviceResources();
    CleanupEnvironment();
    return hr;
  }
  deviceResourcesCreated = true;
  restoringResources = true;
  if (!Ran(&RenderApp::RestoreDeviceResources, &hr)) return Stopped(hr);
  restoringResources = false;
  if (FAILED(hr)) {
    ReleaseVolatileResources();
    CleanupEnvironment();
    return hr;
  }
  deviceResourcesRestored = true;
  return S_OK;
}

HRESULT RenderApp::ResetEnvironment() {
  Operation operation(*this);
  if (deviceResourcesRestored) {
    deviceResourcesRestored = false;
    if (!Ran(&RenderApp::ReleaseVolatileResources)) return E_ABORT;
  }
  HRESULT hr = device->Reset(&presentParams);
  if (FAILED(hr)) return hr;

  ReadBackBufferDescription();
  ApplyFullscreenCursor();

  restoringResources = true;
  // A close from inside the hook runs ReleaseVolatileResources for it.
  if (!Ran(&RenderApp::RestoreDeviceResources, &hr)) return Stopped(hr);
  restoringResources = false;
  if (FAILED(hr)) {
    ReleaseVolatileResources();
    return hr;
  }
  deviceResourcesRestored = true;

  if (!timeRunning) AdvanceOneFrameWhileStopped();
  return S_OK;
}

// With time stopped, one frame is still advanced so the new or reset device shows a picture;
// the start and stop move the stop reading to now without changing application time.
void RenderApp::AdvanceOneFrameWhileStopped() {
  singleStep = true;
  FrameTimer(TimerStart);
  FrameTimer(TimerStop);
}

// The due hooks run release first, then destroy, while the device is still held. A creation
// or restore hook that is still running (it closed the shell from inside itself) counts as
// due: its counterpart runs here, before the device goes and FinalTeardown runs. A hook here
// that closes the shell leaves the rest to the cleanup of that close.
void RenderApp::CleanupEnvironment() {
  if (device == nullptr) return;
  Operation operation(*this);
  if (deviceResourcesRestored || restoringResources) {
    deviceResourcesRestored = restoringResources = false;
    if (!Ran(&RenderApp::ReleaseVolatileResources)) return;
  }
  if (deviceResourcesCreated || creatingResources) {
    deviceResourcesCreated = creatingResources = false;
    if (!Ran(&RenderApp::DestroyDeviceResources)) return;
  }
  // `device` is cleared before the leak report, whose WM_CLOSE runs this cleanup again.
  IDirect3DDevice9* released = device;
  device = nullptr;
  if (released->Release() != 0) ReportError(LeakedReferences, ExitRequired);
}
