// capscout-fleet: a store of many machines' Capscout reports, and the fleet's answers.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fleet/fleet_command.h"
#include "service/serve_command.h"

namespace {

// The first failure to write standard output (errno), 0 while none.
int outputError = 0;
bool progressShown = false;

void WriteOut(const std::string& text) {
  if (text.empty() || outputError != 0) return;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    outputError = errno;
  }
}

void ClearProgress() {
  if (progressShown) std::fputs("\r\033[K", stderr);
  progressShown = false;
}

void WriteErr(const std::string& text) {
  if (text.empty()) return;
  // A message starts on a line of its own, not after the progress line.
  ClearProgress();
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  fleet::Output output;
  if (!args.empty() && args[0] == "serve") {
    const int status = service::RunServe({args.begin() + 1, args.end()}, output.out, output.err);
    std::fputs(output.out.c_str(), stdout);
    std::fputs(output.err.c_str(), stderr);
    return status;
  }
  if (isatty(STDERR_FILENO)) {
    output.progress = [](const std::string& text) {
      std::fprintf(stderr, "\r%s", text.c_str());
      std::fflush(stderr);
      progressShown = true;
    };
  }
  output.send = [](const std::string& out, const std::string& err) {
    // On one terminal, a line goes where the progress line was.
    if (!out.empty() && isatty(STDOUT_FILENO)) ClearProgress();
    WriteOut(out);
    WriteErr(err);
  };
  int status = fleet::RunFleet(args, output);
  ClearProgress();
  // A failed write is a failure: `capscout-fleet list store >/dev/full` says so.
  WriteOut(output.out);
  if (outputError != 0) {
    output.err += std::string("capscout-fleet: standard output: ") + std::strerror(outputError) + "\n";
    status = fleet::kExitTrouble;
  }
  WriteErr(output.err);
  return status;
}
