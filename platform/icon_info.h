#pragma once

#include <windows.h>

namespace platform {

using IconInfoFunction = BOOL(WINAPI*)(HICON icon, PICONINFO info);

// Reads a cursor's or icon's bitmaps, which the caller then owns; a test sees the bitmaps
// handed out and checks they are deleted. Default: GetIconInfo.
extern IconInfoFunction getIconInfo;

}  // namespace platform
