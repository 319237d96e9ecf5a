#pragma once

// The fleet store on a PostgreSQL server, through libpq: the schema of the SQLite file, created
// on first use in the database a connection URL names. Each report is one transaction; adders on
// many machines at once wait for each other where they touch the same rows, and a transaction
// the server chose to undo (a deadlock's victim) is run again. A connection lost in the middle
// of an add leaves that report out; the next add connects again.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fleet/fleet_store.h"

namespace fleet {

// Whether `location` is a connection URL ("postgresql://..." or "postgres://...", the scheme in
// any case).
bool IsPostgresLocation(const std::string& location);

// The URL as libpq takes it: its scheme in lower case.
std::string LibpqLocation(const std::string& location);

// Whether `location`, not a URL, reads as one of libpq's "keyword=value" connection strings or
// as a server scheme without its "//": never taken for a file's name, as it may hold a password.
bool LooksLikeAConnectionString(const std::string& location);

// The URL as it may be shown: each secret in it (the password before the host, the value of a
// password or sslpassword parameter however its keyword is encoded) is "***", whole.
std::string RedactedLocation(const std::string& location);

// Where a URL holds a secret (start and length), in the order they stand.
std::vector<std::pair<size_t, size_t>> PasswordSpans(const std::string& url);

// Called inside an add's transaction after each of its steps ("machine", "adapters", "sets",
// "profile", "report", "counts"); a test cuts the connection there. Null outside tests.
extern void (*postgresAddStepHook)(const char* step);

// The store itself; the program reaches it through OpenServerStore (server_store.h), which loads
// the part it is built into.
std::unique_ptr<FleetStore> OpenPostgresStore(const std::string& location, bool create);

}  // namespace fleet
