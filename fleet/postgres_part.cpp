// The entry of capscout-fleet-postgres.so, the part that holds the store on a PostgreSQL server
// and links libpq (server_store.h).
#include "fleet/postgres_store.h"
#include "fleet/server_store.h"

extern "C" __attribute__((visibility("default"))) fleet::StoreOpener CAPSCOUT_FLEET_SERVER_PART_ENTRY() {
  return fleet::OpenPostgresStore;
}
