#pragma once

// The fleet store on a PostgreSQL server, through libpq: the schema of the SQLite file, created
// on first use in the database a connection URL names. An adder's group of reports is one
// transaction, each report one call of a function the connection makes for itself (in pg_temp)
// under a savepoint of its own, one round trip a report; the group's counts and its commit are one
// more. Adders' groups go side by side; one that waits for another's rows longer than a moment,
// or that the server chose to undo (a deadlock's victim), is sent again holding the adders' lock
// alone. A connection lost in the middle of a group leaves out the report it was lost in; the
// group's others are sent again on a new one.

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

// Called in an add at each of its steps on this side: "sending" (a report about to be sent),
// "answered" (its answer read, not yet kept) and "commit" (a group's commit about to be sent); a
// test cuts the connection there, or fails the report. Null outside tests.
extern void (*postgresAddStepHook)(const char* step);

// The store itself; the program reaches it through OpenServerStore (server_store.h), which loads
// the part it is built into.
std::unique_ptr<FleetStore> OpenPostgresStore(const std::string& location, bool create);

}  // namespace fleet
