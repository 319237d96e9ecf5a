#include <cstring>

#include "fleet/fleet_store.h"
#include "fleet/postgres_store.h"
#include "fleet/server_store.h"
#include "fleet/sqlite_store.h"

namespace fleet {

namespace {

struct StoreKind {
  const char* prefix;  // a location starting with it is this kind of store
  std::unique_ptr<FleetStore> (*open)(const std::string& location, bool create);
};

std::unique_ptr<FleetStore> OpenOnServer(const std::string& location, bool create) {
  return openServerStore(location, create);
}

// Any other location is an SQLite file.
const StoreKind kStoreKinds[] = {
    {"postgresql://", OpenOnServer},
    {"postgres://", OpenOnServer},
    {"", OpenSqliteStore},
};

}  // namespace

std::unique_ptr<FleetStore> OpenStore(const std::string& location, bool create) {
  // SQLite would open a private temporary database for an empty name and keep nothing.
  if (location.empty()) throw StoreError("the STORE named is empty: give an SQLite file or a postgresql:// URL");
  for (const StoreKind& kind : kStoreKinds) {
    if (location.compare(0, std::strlen(kind.prefix), kind.prefix) == 0) {
      return kind.open(location, create);
    }
  }
  return OpenSqliteStore(location, create);
}

std::string ShownLocation(const std::string& location) {
  return IsPostgresLocation(location) ? RedactedLocation(location) : location;
}

}  // namespace fleet
