#pragma once

#include <windows.h>
#include <d3d9.h>

// Bits per pixel of a format that has words in the report; 0 for every other format.
unsigned FormatPixelBits(D3DFORMAT format);
