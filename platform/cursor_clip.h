#pragma once

#include <windows.h>

namespace platform {

using ClipCursorFunction = BOOL(WINAPI*)(const RECT* bounds);

// Confines the cursor to a screen rectangle, or frees it (null); a test reads what was asked,
// which a virtual display does not always keep. Default: ClipCursor.
extern ClipCursorFunction clipCursor;

}  // namespace platform
