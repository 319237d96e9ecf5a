// capscout-fleet: a store of many machines' Capscout reports, and the fleet's answers.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fleet/fleet_command.h"
#include "fleet/program_parts.h"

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

const char kServePart[] = "capscout-fleet-serve";

// `capscout-fleet serve ARG...` is the service's own program run in this one's place, with the
// same arguments: the same process (a unit's main process, the signals it is sent) and the same
// output. Returns only when it cannot be run.
int RunServePart(char** serveArgs) {
  for (const std::string& path : fleet::PartPaths(kServePart)) {
    if (access(path.c_str(), F_OK) != 0) continue;
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (char** arg = serveArgs; *arg != nullptr; ++arg) argv.push_back(*arg);
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    std::fprintf(stderr, "capscout-fleet: serve: %s: %s\n", path.c_str(), std::strerror(errno));
    return fleet::kExitTrouble;
  }
  std::fprintf(stderr, "capscout-fleet: serve: %s is not installed beside the program\n", kServePart);
  return fleet::kExitTrouble;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  fleet::Output output;
  if (!args.empty() && args[0] == "serve") return RunServePart(argv + 2);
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
