// capscout-report: reads Capscout's DeviceDump.txt reports.
#include <cstdio>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#endif

#include "report_reader/reader_command.h"
#include "report_reader/text_bytes.h"

namespace {

// The arguments in UTF-8. The Windows build takes them from the system in UTF-16, so a file
// name outside the ANSI code page arrives whole.
std::vector<std::string> Arguments(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  std::vector<std::string> args;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 1; wide != nullptr && i < count; ++i) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(length > 0 ? static_cast<size_t>(length) : 1, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), length, nullptr, nullptr);
    arg.resize(arg.size() - 1);  // the terminating NUL
    args.push_back(arg);
  }
  LocalFree(wide);
  return args;
#else
  return std::vector<std::string>(argv + 1, argv + argc);
#endif
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
  // The same bytes from both builds.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  report_reader::StreamOutput out(stdout);
  std::string err;
  const int status = report_reader::RunReader(Arguments(argc, argv), out, err);
  std::fputs(report_reader::ControlsEscaped(err).c_str(), stderr);
  return status;
}
