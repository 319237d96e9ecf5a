/*
 * Shows the device settings as a modal dialog built from a template resource, and ends it with the
 * id of the button pressed.
 */
#include "shell/device_settings_dialog.h"

#include "platform/dialog_box.h"

namespace {

constexpr WORD kDialogTemplate = 144;

}  // namespace

DeviceSettingsDialog::DeviceSettingsDialog(const DeviceEnumerator* enumerator,
                                           const DeviceSettings& settings)
    : enumerator(enumerator), edited(settings) {}

INT_PTR DeviceSettingsDialog::ShowModal(HWND owner) {
  return platform::showDialogBox(nullptr, MAKEINTRESOURCEA(kDialogTemplate), owner, DialogProc,
                               reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK DeviceSettingsDialog::DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  // Escape and the close box also arrive as IDCANCEL.
  if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  // TRUE for WM_INITDIALOG lets Windows set the default focus; FALSE leaves other messages to
  // default handling.
  return msg == WM_INITDIALOG;
}
