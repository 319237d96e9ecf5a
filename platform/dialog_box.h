#pragma once

#include <windows.h>

namespace platform {

using DialogBoxFunction = INT_PTR(WINAPI*)(HINSTANCE instance, LPCSTR templateName, HWND owner,
                                           DLGPROC procedure, LPARAM parameter);

// Runs a modal dialog from a template; a test answers for the user. Default: DialogBoxParamA.
extern DialogBoxFunction showDialogBox;

}  // namespace platform
