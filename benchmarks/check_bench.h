#pragma once

// capscout-report check on a large report, beside reading the same report into the digest.

#include <string>

namespace check_bench {

// Prints the table: in memory, and as the command does it from the file at `path`.
void CheckBesideDigest(const std::string& report, const std::string& path);

}  // namespace check_bench
