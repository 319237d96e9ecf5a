#pragma once

#include <windows.h>

namespace platform {

using DebugOutputFunction = void(WINAPI*)(LPCSTR text);

// Sends a text to the debugger. Default: OutputDebugStringA on Windows; natively the text is
// dropped, as there is no debugger-output service.
extern DebugOutputFunction writeDebugOutput;

}  // namespace platform
