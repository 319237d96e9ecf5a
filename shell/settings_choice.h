#pragma once

#include <windows.h>
#include <d3d9.h>

#include "enumeration/enumeration_records.h"
#include "shell/device_settings.h"

// What the two searches read besides the tree.
struct SettingsSearch {
  const DeviceEnumerator& enumerator;
  IDirect3D9* direct3D;  // asked for the desktop modes
  RECT clientRect;       // recorded with the windowed choice
};

// Fill one half of `settings` (and its windowed flag) with the best candidate of the tree;
// false, with nothing written, when there is none.
bool PickWindowedSettings(const SettingsSearch& search, DeviceSettings& settings, bool requireHal,
                          bool requireReference);
bool PickFullscreenSettings(const SettingsSearch& search, DeviceSettings& settings,
                            bool requireHal, bool requireReference);

// Both searches, then the half to start with: S_OK or NoCompatibleDevice.
HRESULT ChooseInitialSettings(const SettingsSearch& search, DeviceSettings& settings,
                              bool startFullscreen);
