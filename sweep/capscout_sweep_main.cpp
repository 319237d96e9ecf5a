// capscout-sweep: the sweep file and the table of scripts/sweep.
#include <cstdio>
#include <string>
#include <vector>

#include "sweep/sweep_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string out, err;
  const int status = sweep::RunSweepTool(args, out, err);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
  std::fwrite(err.data(), 1, err.size(), stderr);
  return status;
}
