#include "probe/initprobe.h"

#include <windows.h>
#include <d3d9.h>

#include "platform/direct3d.h"
#include "platform/message_box.h"

namespace {

const char kCaption[] = "Initprobe";
const char kFailureText[] = "Couldn't initialize Direct 3D System!";
const char kSuccessText[] = "DirectX 3D Initialization successful!";

}  // namespace

int RunInitprobe() {
  IDirect3D9* direct3D = platform::createDirect3D(platform::kDirect3DSdkVersion);
  if (direct3D == nullptr) {
    platform::showMessageBox(nullptr, kFailureText, kCaption, MB_TOPMOST | MB_ICONERROR);
    return -1;
  }

  // The object stays held while the box is up; it is released only once the user has read it.
  platform::showMessageBox(nullptr, kSuccessText, kCaption, MB_TOPMOST | MB_ICONINFORMATION);
  direct3D->Release();
  return 0;
}
