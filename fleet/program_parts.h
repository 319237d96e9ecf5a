#pragma once

// capscout-fleet keeps what only some commands need in parts of its own beside it: the store on
// a PostgreSQL server (capscout-fleet-postgres.so, which links libpq) and the web service
// (capscout-fleet-serve, which links libmicrohttpd and its TLS libraries). The program itself
// links neither, so that a file store's commands start as fast as the reader.

#include <string>
#include <vector>

namespace fleet {

// Where the program looks for a part of that name, in order: beside itself (a build tree), then
// in the folder the package installs parts to, relative to the program's own.
std::vector<std::string> PartPaths(const std::string& name);

}  // namespace fleet
