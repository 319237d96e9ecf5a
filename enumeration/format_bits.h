#pragma once

#include <windows.h>
#include <d3d9.h>

// Bit counts of the formats the enumeration filters on; 0 for every format not described.
UINT ColorBitCount(D3DFORMAT format);    // bits of the smallest colour channel
UINT AlphaBitCount(D3DFORMAT format);
UINT DepthBitCount(D3DFORMAT format);
UINT StencilBitCount(D3DFORMAT format);

// Orders display modes by Width, Height, Format (signed), then RefreshRate: -1, 0 or +1.
int CompareDisplayModes(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b);
