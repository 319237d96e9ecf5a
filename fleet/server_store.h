#pragma once

// The store on a PostgreSQL server lives in a part of its own, capscout-fleet-postgres.so, loaded
// the first time a server location is opened, from where PartPaths says: the program itself does
// not link libpq, so a file store's commands start without loading it and the libraries it brings.

#include <memory>
#include <string>

#include "fleet/fleet_store.h"

namespace fleet {

using StoreOpener = std::unique_ptr<FleetStore> (*)(const std::string& location, bool create);

// The name of the function the part gives its opener through: extern "C" StoreOpener NAME().
#define CAPSCOUT_FLEET_SERVER_PART_ENTRY capscout_fleet_server_store

// Opens a server store through the loaded part; StoreError when the part cannot be loaded. A
// test that links the server store itself puts OpenPostgresStore here.
extern StoreOpener openServerStore;

}  // namespace fleet
