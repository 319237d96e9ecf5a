/*
 * Turns each device the shell offers into one report line, composed in a local buffer and written
 * to the report file and to the debug output. The adapter list goes before the first line, into
 * the file alone.
 */
#include "report_tool/caps_dump_app.h"

#include "platform/debug_output.h"
#include "report_language/report_lines.h"

CapsDumpApp::CapsDumpApp() : reportFile(nullptr), adapterListPrinted(0) {
  windowTitle = "Capscout";
  enumerator.needsDepthBuffer = true;
}

HRESULT CapsDumpApp::AcceptDevice(const D3DCAPS9* caps, DWORD behaviorFlags,
                                  D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat) {
  if (adapterListPrinted == 0) {
    adapterListPrinted = 1;
    PrintAdapterList();
  }
  PrintCapsLine(caps, behaviorFlags, adapterFormat, backBufferFormat);
  return E_FAIL;
}

void CapsDumpApp::PrintAdapterList() { WriteAdapterList(reportFile, direct3D); }

void CapsDumpApp::PrintCapsLine(const D3DCAPS9* caps, DWORD behaviorFlags,
                                D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat) {
  char line[kCapsLineSize];
  ComposeCapsLine(line, sizeof(line), caps, behaviorFlags, adapterFormat, backBufferFormat);
  // reportFile is used unchecked here and in PrintAdapterList, so it must be set before the first
  // device is offered.
  std::fputs(line, reportFile);
  platform::writeDebugOutput(line);
}
