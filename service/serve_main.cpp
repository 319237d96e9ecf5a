// capscout-fleet-serve: `capscout-fleet serve`, the fleet as a web service. It is a program of its
// own, which capscout-fleet runs in its own place for that command, so that the fleet's other
// commands never load the HTTP server and the TLS libraries it brings.
#include <cstdio>
#include <string>

#include "service/serve_command.h"

int main(int argc, char** argv) {
  std::string out, err;
  const int status = service::RunServe({argv + 1, argv + argc}, out, err);
  std::fputs(out.c_str(), stdout);
  std::fputs(err.c_str(), stderr);
  return status;
}
