// capscout-report: reads Capscout's DeviceDump.txt reports.
#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "report_reader/reader_command.h"

int main(int argc, char** argv) {
#ifdef _WIN32
  // The same bytes from both builds.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string out, err;
  const int status = report_reader::RunReader(args, out, err);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  std::fputs(err.c_str(), stderr);
  return status;
}
