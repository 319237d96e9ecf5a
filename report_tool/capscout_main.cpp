// Capscout: writes DeviceDump.txt, a report of what the Direct3D 9 runtime offers.
#include <windows.h>
#include <commctrl.h>

#include "report_tool/caps_dump_app.h"
#include "report_tool/report_file.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  CapsDumpApp app;
  InitCommonControls();

  app.reportFile = CreateReportWithHeader();
  if (app.reportFile == nullptr) return 0;

  // Every report line is written inside Startup, during the device enumeration; it returns
  // once the user has dismissed the final message.
  app.Startup(instance);

  std::fclose(app.reportFile);
  return 0;
}
