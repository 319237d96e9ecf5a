#pragma once

#include <windows.h>
#include <d3d9.h>

namespace platform {

// The SDK version both programs are built against. The header's D3D_SDK_VERSION is not used:
// the runtime is asked for exactly this version, whatever headers the build has.
constexpr UINT kDirect3DSdkVersion = 31;

using Direct3DCreateFunction = IDirect3D9*(WINAPI*)(UINT sdkVersion);

// Creates the Direct3D object; a test points it at a fake runtime. Default: Direct3DCreate9.
extern Direct3DCreateFunction createDirect3D;

}  // namespace platform
