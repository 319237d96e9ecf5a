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
  AdjustWindowForModeChange();
  RestoreWindowBounds();
}

// One exit report for a failed switch, shown over a normal window: a failed switch to
// fullscreen gets its windowed form back first; a failed switch to windowed is not undone.
HRESULT RenderApp::ReportFailedSwitch(HRESULT hr) {
  const HRESULT code = ReportedCode(hr);
  if (!windowed) {
    ReturnToWindowedForm();
    if (ShellClosed()) return code;  // the window adjustment's hook closed the shell
  }
  return ReportError(code, ExitRequired);
}

HRESULT RenderApp::ToggleWindowMode() {
  // A half that no search ever filled names no device: the switch is refused and the mode
  // stays as it is.
  if ((windowed ? settings.fullCombo : settings.winCombo) == nullptr) return S_FALSE;

  const UINT oldOrdinal = settings.CurrentAdapterOrdinal();
  const D3DDEVTYPE oldType = settings.CurrentDeviceType();

  SetPaused(true);
  ignoreSizeChange = true;  // the size messages of the switch itself are not acted on
  windowed = !windowed;
  settings.windowed = windowed;
  AdjustWindowForModeChange();
  if (ShellClosed()) return E_ABORT;

  HRESULT hr;
  if (settings.CurrentAdapterOrdinal() == oldOrdinal && settings.CurrentDeviceType() == oldType) {
    BuildPresentParameters();
    hr = ResetEnvironment();
  } else {
    CleanupEnvironment();
    hr = ShellClosed() ? E_ABORT : InitEnvironment();
  }
  if (ShellClosed()) return Stopped(hr);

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

  SetPaused(true);
  CleanupEnvironment();
  if (ShellClosed()) return E_ABORT;
  const HRESULT hr = InitEnvironment();
  if (ShellClosed()) return hr;
  if (FAILED(hr)) return ReportError(hr, ExitRequired);
  SetPaused(false);
  return S_OK;
}

HRESULT RenderApp::ChooseNewDevice() {
  if (!windowed && FAILED(ToggleWindowMode())) {
    if (!ShellClosed()) ReportError(DeviceResetFailed, ExitRequired);
    return E_FAIL;
  }

  DeviceSettingsDialog dialog(&enumerator, settings);
  const INT_PTR answer = dialog.ShowModal(window);
  // The dialog's modal loop repaints the window: a drawing hook may have closed the shell.
  if (ShellClosed()) return E_ABORT;
  if (answer != IDOK) return S_OK;

  settings = dialog.EditedSettings();
  windowed = settings.windowed;
  CleanupEnvironment();
  if (ShellClosed()) return E_ABORT;
  const HRESULT hr = InitEnvironment();
  if (ShellClosed()) return hr;
  if (FAILED(hr)) return ReportFailedSwitch(hr);

  if (!timeRunning) AdvanceOneFrameWhileStopped();
  return S_OK;
}
