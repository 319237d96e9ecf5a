#pragma once

#include <windows.h>

// The shell's own failure codes (failure bit, facility 0x200).
enum AppError : HRESULT {
  Direct3DUnavailable = static_cast<HRESULT>(0x82000001),
  NoCompatibleDevice = static_cast<HRESULT>(0x82000003),
  DesktopModeUnsupported = static_cast<HRESULT>(0x82000004),
  NoHardwareDevice = static_cast<HRESULT>(0x82000005),
  HardwareLacksFeatures = static_cast<HRESULT>(0x82000006),
  HardwareCannotWindow = static_cast<HRESULT>(0x82000007),
  HardwareCannotWindowThisDesktop = static_cast<HRESULT>(0x82000008),
  HardwareLacksFeaturesThisDesktop = static_cast<HRESULT>(0x82000009),
  LeakedReferences = static_cast<HRESULT>(0x8200000a),
  MediaNotFound = static_cast<HRESULT>(0x8200000b),
  DeviceResetFailed = static_cast<HRESULT>(0x8200000c),
  ReferenceDeviceStub = static_cast<HRESULT>(0x8200000d),
};

enum ErrorSeverity : UINT {
  Warning = 0,
  ExitRequired = 1,
  SwitchedToReference = 2,
};

// The sentence the user is shown for a code; the generic sentence for every code without one.
const char* ErrorMessage(HRESULT code);

// What a report of this severity appends to the message, and its message-box icon.
const char* SeveritySuffix(ErrorSeverity severity);
UINT SeverityIcon(ErrorSeverity severity);
