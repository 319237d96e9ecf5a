#pragma once

// The capscout-sweep helper of scripts/sweep: checks a sweep file and prints its plan, and
// prints the table of a finished sweep.

#include <string>
#include <vector>

namespace sweep {

// 0 done; 2 trouble (bad arguments, a sweep file with bad lines, a file that cannot be read).
int RunSweepTool(const std::vector<std::string>& args, std::string& out, std::string& err);

}  // namespace sweep
