#pragma once

#include <windows.h>
#include <d3d9.h>

// Bit counts of the formats the enumeration filters on; 0 for every format not described.
UINT ColorBitCount(D3DFORMAT format);    // bits of the smallest colour channel
UINT AlphaBitCount(D3DFORMAT format);
UINT DepthBitCount(D3DFORMAT format);
UINT StencilBitCount(D3DFORMAT format);
