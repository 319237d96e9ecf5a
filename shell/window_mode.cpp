// Switching between windowed and fullscreen, and choosing another device.
#include "shell/device_settings_dialog.h"
#include "shell/render_app.h"

namespace {

HRESULT ReportedCode(HRESULT hr) {
  return hr == D3DERR_OUTOFVIDEOMEMORY ? hr : DeviceResetFailed;
}

}  // namespace

void RenderApp::ReturnToWindowedForm() {
  windowed = true;
  settings.windowed = true;
  if (Ran(&RenderApp::AdjustWindowForModeChange)) RestoreWindowBounds();
}

// One exit report for a failed switch, shown over a normal window: a failed switch to
// fullscreen gets its windowed form back first; a failed switch to windowed is not undone.
HRESULT RenderApp::ReportFailedSwitch(HRESULT hr) {
  const HRESULT code = ReportedCode(hr);
  // When the window adjustment's hook closed the shell, the report shows nothing.
  if (!windowed) ReturnToWindowedForm();
  return ReportError(code, ExitRequired);
}

HRESULT RenderApp::ToggleWindowMode() {
  // A half that no search ever filled names no device: the switch is refused and the mode
  // stays as it is.
  if ((windowed ? settings.fullCombo : settings.winCombo) == nullptr) return S_FALSE;

  Operation operation(*this);
  const UINT oldOrdinal = settings.CurrentAdapterOrdinal();
  const D3DDEVTYPE oldType = settings.CurrentDeviceType();

  SetPaused(true);
  ignoreSizeChange = true;  // the size messages of the switch itself are not acted on
  windowed = !windowed;
  settings.windowed = windowed;
  if (!Ran(&RenderApp::AdjustWindowForModeChange)) return E_ABORT;

  HRESULT hr = S_OK;
  if (settings.CurrentAdapterOrdinal() == oldOrdinal && settings.CurrentDeviceType() == oldType) {
    BuildPresentParameters();
    if (!Ran(&RenderApp::ResetEnvironment, &hr)) return Stopped(hr);
  } else {
    if (!Ran(&RenderApp::CleanupEnvironment)) return E_ABORT;
    if (!Ran(&RenderApp::InitEnvironment, &hr)) return Stopped(hr);
  }

  if (SUCCEEDED(hr)) {
    ignoreSizeChange = false;
    if (windowed) RestoreWindowBounds();
    SetPaused(false);
    return S_OK;
  }

  ignoreSizeChange = false;
  // The pause level stays: the report closes the window.
  return ReportFailedSwitch(hr);
}

HRESULT RenderApp::ForceWindowedMode() {
  if (windowed) return S_OK;
  if (!PickWindowedSettings(false, false)) return E_FAIL;
  windowed = true;

  Operation operation(*this);
  SetPaused(true);
  HRESULT hr = S_OK;
  if (!Ran(&RenderApp::CleanupEnvironment)) return E_ABORT;
  if (!Ran(&RenderApp::InitEnvironment, &hr)) return Stopped(hr);
  if (FAILED(hr)) return ReportError(hr, ExitRequired);
  SetPaused(false);
  return S_OK;
}

HRESULT RenderApp::ChooseNewDevice() {
  Operation operation(*this);
  if (!windowed && FAILED(ToggleWindowMode())) {
    ReportError(DeviceResetFailed, ExitRequired);
    return E_FAIL;
  }

  DeviceSettingsDialog dialog(&enumerator, settings);
  INT_PTR answer = IDCANCEL;
  // The dialog's modal loop repaints the window: a drawing hook may close the shell.
  if (!Ran([&] { answer = dialog.ShowModal(window); })) return E_ABORT;
  if (answer != IDOK) return S_OK;

  settings = dialog.EditedSettings();
  windowed = settings.windowed;
  HRESULT hr = S_OK;
  if (!Ran(&RenderApp::CleanupEnvironment)) return E_ABORT;
  if (!Ran(&RenderApp::InitEnvironment, &hr)) return Stopped(hr);
  if (FAILED(hr)) return ReportFailedSwitch(hr);

  if (!timeRunning) AdvanceOneFrameWhileStopped();
  return S_OK;
}
