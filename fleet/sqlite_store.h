#pragma once

// The fleet store in one SQLite file: WAL journal, so readers never wait and adders wait for
// each other (a busy timeout, and each report's transaction takes the write lock at its start).

#include <memory>
#include <string>

#include "fleet/fleet_store.h"

namespace fleet {

// Called inside an add's transaction after each of its steps ("machine", "adapters", "sets",
// "profile", "report", "counts"); a test stops a process there. Null outside tests.
extern void (*sqliteAddStepHook)(const char* step);

// How long an adder waits for another's transaction before it gives up.
constexpr int kSqliteBusyTimeoutMs = 60000;

std::unique_ptr<FleetStore> OpenSqliteStore(const std::string& path, bool create);

}  // namespace fleet
