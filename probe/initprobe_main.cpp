// Initprobe: tells the user whether the Direct3D 9 runtime can be created.
#include <windows.h>
#include <commctrl.h>
#include <d3d9.h>

#include "platform/direct3d.h"

namespace {

const char kCaption[] = "Initprobe";
const char kFailureText[] = "Couldn't initialize Direct 3D System!";
const char kSuccessText[] = "DirectX 3D Initialization successful!";

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  InitCommonControls();

  IDirect3D9* direct3D = platform::createDirect3D(platform::kDirect3DSdkVersion);
  if (direct3D == nullptr) {
    MessageBoxA(nullptr, kFailureText, kCaption, MB_TOPMOST | MB_ICONERROR);
    return -1;
  }

  // The object stays held while the box is up; it is released only once the user has read it.
  MessageBoxA(nullptr, kSuccessText, kCaption, MB_TOPMOST | MB_ICONINFORMATION);
  direct3D->Release();
  return 0;
}
