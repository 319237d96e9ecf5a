#pragma once

#include <windows.h>

#include "enumeration/enumeration_records.h"
#include "shell/device_settings.h"

// The modal dialog in which the user picks new device settings. It is built from the dialog
// template 144 of the program's module; the programs carry no such template, so ShowModal
// answers -1 and the edited settings stay the ones it was given.
class DeviceSettingsDialog {
 public:
  DeviceSettingsDialog(const DeviceEnumerator* enumerator, const DeviceSettings& settings);
  // IDOK when the user accepted; any other value otherwise (-1: the dialog cannot be shown).
  INT_PTR ShowModal(HWND owner);
  DeviceSettings EditedSettings() const { return edited; }

 private:
  static INT_PTR CALLBACK DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

  const DeviceEnumerator* enumerator;
  DeviceSettings edited;
};
