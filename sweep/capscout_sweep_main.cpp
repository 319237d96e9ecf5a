// capscout-sweep: the sweep file and the table of scripts/sweep.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "report_reader/output.h"
#include "sweep/sweep_command.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  std::string out, err;
  int status = sweep::RunSweepTool(args, out, err);
  // A table or plan that did not reach standard output (a full disk, a closed pipe) is the
  // command's failure: scripts/sweep must not end well with its results lost.
  report_reader::StreamOutput output(stdout);
  output.Write(out);
  if (!output.Finish()) {
    err += "capscout-sweep: standard output: " + std::string(std::strerror(output.error())) + "\n";
    status = 2;
  }
  std::fwrite(err.data(), 1, err.size(), stderr);
  return status;
}
