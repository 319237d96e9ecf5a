// Initprobe: tells the user whether the Direct3D 9 runtime can be created.
#include <windows.h>
#include <commctrl.h>

#include "probe/initprobe.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  InitCommonControls();
  return RunInitprobe();
}
