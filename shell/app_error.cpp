/*
 * Turns failure codes and severities into the words and icon of an error report. ErrorMessage
 * searches a fixed table by code and falls back to one generic sentence, so a lookup never comes
 * back empty. SeveritySuffix and SeverityIcon depend on the severity alone, so the same code can
 * be shown as a warning or as the reason for an exit. Nothing here keeps state, and the strings
 * are static: callers may hold the pointers but must not free them.
 */
#include "shell/app_error.h"

#include <d3d9.h>

namespace {

struct Message {
  HRESULT code;
  const char* text;
};

// No code appears twice, so row order does not matter; a second row for a code would never be
// reached. MediaNotFound and the Win32 file-not-found code are different values and need a row
// each, though their text is the same.
const Message kMessages[] = {
    {Direct3DUnavailable,
     "Could not initialize Direct3D. You may\nwant to check that the latest version of\n"
     "DirectX is correctly installed on your\nsystem.  Also make sure that this program\n"
     "was compiled with header files that match\nthe installed DirectX DLLs."},
    {NoCompatibleDevice, "Could not find any compatible Direct3D\ndevices."},
    {DesktopModeUnsupported,
     "This sample cannot run in a desktop\nwindow with the current display settings.\n"
     "Please change your desktop settings to a\n16- or 32-bit display mode and re-run this\n"
     "sample."},
    {NoHardwareDevice, "No hardware-accelerated Direct3D devices\nwere found."},
    {HardwareLacksFeatures,
     "This sample requires functionality that is\nnot available on your Direct3D hardware\n"
     "accelerator."},
    {HardwareCannotWindow,
     "Your Direct3D hardware accelerator cannot\nrender into a window.\n"
     "Press F2 while the app is running to see a\nlist of available devices and modes."},
    {HardwareCannotWindowThisDesktop,
     "Your Direct3D hardware accelerator cannot\nrender into a window with the current\n"
     "desktop display settings.\nPress F2 while the app is running to see a\n"
     "list of available devices and modes."},
    {HardwareLacksFeaturesThisDesktop,
     "This sample requires functionality that is\nnot available on your Direct3D hardware\n"
     "accelerator with the current desktop display\nsettings.\n"
     "Press F2 while the app is running to see a\nlist of available devices and modes."},
    {LeakedReferences,
     "A D3D object has a non-zero reference\ncount (meaning things were not properly\n"
     "cleaned up)."},
    {MediaNotFound, "Could not load required media."},
    {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "Could not load required media."},
    {DeviceResetFailed, "Could not reset the Direct3D device."},
    {ReferenceDeviceStub,
     "Warning: Nothing will be rendered.\nThe reference rendering device was selected, but "
     "your\ncomputer only has a reduced-functionality reference device\ninstalled.  Install "
     "the DirectX SDK to get the full\nreference device.\n"},
    {E_OUTOFMEMORY, "Not enough memory."},
    {D3DERR_OUTOFVIDEOMEMORY, "Not enough video memory."},
    {D3DERR_DRIVERINTERNALERROR, "A serious problem occured inside the display driver."},
};

const char kGenericMessage[] =
    "Generic application error. Enable\ndebug output for detailed information.";

}  // namespace

// The whole HRESULT must match, so even S_OK, which has no row, gets the generic sentence.
const char* ErrorMessage(HRESULT code) {
  for (const Message& message : kMessages) {
    if (message.code == code) return message.text;
  }
  return kGenericMessage;
}

const char* SeveritySuffix(ErrorSeverity severity) {
  switch (severity) {
    case ExitRequired:
      // The leading newlines leave a blank line after the message.
      return "\n\nThis sample will now exit.";
    case SwitchedToReference:
      return "\n\nSwitching to the reference rasterizer,\na software device that implements the "
             "entire\nDirect3D feature set, but runs very slowly.";
    // Warning lands here, as does any value outside the enum; an empty string rather than null can
    // be appended without a test.
    default:
      return "";
  }
}

UINT SeverityIcon(ErrorSeverity severity) {
  return severity == ExitRequired ? MB_ICONERROR : MB_ICONWARNING;
}
