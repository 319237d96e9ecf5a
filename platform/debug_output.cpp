/*
 * Defines the replaceable pointer through which debug text is sent.
 */
#include "platform/debug_output.h"

namespace platform {

#ifdef _WIN32
DebugOutputFunction writeDebugOutput = OutputDebugStringA;
#else
// An empty function rather than null keeps the pointer callable unchecked.
static void WINAPI DropDebugOutput(LPCSTR) {}
DebugOutputFunction writeDebugOutput = DropDebugOutput;
#endif

}  // namespace platform
