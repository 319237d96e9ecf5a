#pragma once

#include <windows.h>

namespace platform {

using MessageBoxFunction = int(WINAPI*)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Shows a modal message box; a test reads what the user would see. Default: MessageBoxA.
extern MessageBoxFunction showMessageBox;

}  // namespace platform
