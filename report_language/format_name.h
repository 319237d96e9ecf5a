#pragma once

#include <windows.h>
#include <d3d9.h>

// The name of a format: "D3DFMT_X8R8G8B8", or "X8R8G8B8" without the prefix; "Unknown format"
// for a value without a name. Never null; the text is static.
const char* FormatName(D3DFORMAT format, bool withPrefix);
