#pragma once

#include <windows.h>
#include <d3d9.h>

// Makes the image of a system cursor the device's cursor, optionally with a small mark in its
// top-left corner. S_OK; E_FAIL when the cursor's bitmaps cannot be read, a memory device
// context cannot be made, or a pixel buffer cannot be allocated; otherwise the failing device
// call's code. Gives back everything it took on every path.
HRESULT ApplyCursorToDevice(IDirect3DDevice9* device, HCURSOR cursor, bool addWatermark);
