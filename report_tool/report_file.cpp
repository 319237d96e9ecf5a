#include "report_tool/report_file.h"

#include <windows.h>

namespace {

constexpr DWORD kNameSize = 80;

}  // namespace

FILE* CreateReportWithHeader() {
  FILE* report = std::fopen("DeviceDump.txt", "wt");
  if (report == nullptr) return nullptr;

  // A name that cannot be read leaves an empty header line, never an unterminated buffer.
  char name[kNameSize] = "";
  DWORD size = kNameSize;
  if (!GetComputerNameA(name, &size)) name[0] = '\0';
  name[kNameSize - 1] = '\0';
  std::fprintf(report, "%s\n\n", name);
  return report;
}
