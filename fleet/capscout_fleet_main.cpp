// capscout-fleet: a store of many machines' Capscout reports, and the fleet's answers.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fleet/fleet_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  fleet::Output output;
  if (isatty(STDERR_FILENO)) {
    output.progress = [](const std::string& text) {
      std::fprintf(stderr, "\r%s", text.c_str());
      std::fflush(stderr);
    };
  }
  int status = fleet::RunFleet(args, output);
  if (output.progress) std::fputs("\r\033[K", stderr);
  // A failed write is a failure: `capscout-fleet list store >/dev/full` says so.
  if (std::fwrite(output.out.data(), 1, output.out.size(), stdout) != output.out.size() ||
      std::fflush(stdout) != 0) {
    output.err += std::string("capscout-fleet: standard output: ") + std::strerror(errno) + "\n";
    status = fleet::kExitTrouble;
  }
  std::fputs(output.err.c_str(), stderr);
  return status;
}
