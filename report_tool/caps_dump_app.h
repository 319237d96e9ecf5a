#pragma once

#include <cstdio>

#include "shell/render_app.h"

// The report tool's application: answers every acceptance question by writing a report line
// and refusing, so the shell ends with its "no compatible device" message.
class CapsDumpApp : public RenderApp {
 public:
  CapsDumpApp();
  ~CapsDumpApp() override {}  // the report file belongs to the entry, which closes it

  HRESULT AcceptDevice(const D3DCAPS9* caps, DWORD behaviorFlags, D3DFORMAT adapterFormat,
                       D3DFORMAT backBufferFormat) override;

  void PrintAdapterList();
  void PrintCapsLine(const D3DCAPS9* caps, DWORD behaviorFlags, D3DFORMAT adapterFormat,
                     D3DFORMAT backBufferFormat);

  FILE* reportFile;         // set by the entry directly after construction
  int adapterListPrinted;   // the adapter block is written once, before the first line
};
