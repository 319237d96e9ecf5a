/*
 * Clears leftovers between tests; queued messages are removed from the calling thread's queue
 * without being dispatched.
 */
#include "tests/windows/shell_reset.h"

#include <windows.h>

#include "shell/shell_state.h"

namespace shelltest {

void ForgetShell() {
  ResetShellStateForTesting();
  UnregisterClassA("D3D Window", GetModuleHandleA(nullptr));
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
  }
}

}  // namespace shelltest
