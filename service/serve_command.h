#pragma once

// capscout-fleet serve: the fleet as a web service, until SIGTERM or SIGINT.

#include <string>
#include <vector>

namespace service {

// `args` after "serve". Writes its help or version to `out`, its log to standard error; the exit
// status is 0 after a clean stop, 2 when it could not start.
int RunServe(const std::vector<std::string>& args, std::string& out, std::string& err);

}  // namespace service
