// capscout-fleet-serve: `capscout-fleet serve`, the fleet as a web service. It is a program of its
// own, which capscout-fleet runs in its own place for that command, so that the fleet's other
// commands never load the HTTP server and the TLS libraries it brings.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "service/serve_command.h"

int main(int argc, char** argv) {
  std::string out, err;
  int status = service::RunServe({argv + 1, argv + argc}, out, err);
  // A failed write is a failure: `capscout-fleet serve --help >/dev/full` says so.
  if (std::fputs(out.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    err += std::string("capscout-fleet serve: standard output: ") + std::strerror(errno) + "\n";
    status = 2;
  }
  std::fputs(err.c_str(), stderr);
  return status;
}
