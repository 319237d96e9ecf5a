#include <cstring>

#include "fleet/fleet_store.h"
#include "fleet/postgres_store.h"
#include "fleet/server_store.h"
#include "fleet/sqlite_store.h"

namespace fleet {

namespace {

// What a location names, in order: the first kind it is.
struct StoreKind {
  bool (*is)(const std::string& location);
  std::unique_ptr<FleetStore> (*open)(const std::string& location, bool create);
};

std::unique_ptr<FleetStore> OpenOnServer(const std::string& location, bool create) {
  return openServerStore(location, create);
}

// SQLite would open a private temporary database for an empty name and keep nothing.
[[noreturn]] std::unique_ptr<FleetStore> RefuseEmpty(const std::string&, bool) {
  throw StoreError("the STORE named is empty: give an SQLite file or a postgresql:// URL");
}

// Taken for a file, it would be made under a name that holds a password, shown in every message.
[[noreturn]] std::unique_ptr<FleetStore> RefuseConnectionString(const std::string&, bool) {
  throw StoreError(
      "the STORE reads as a PostgreSQL connection string (keyword=value), not a URL: give the server "
      "as a postgresql:// URL, or a file of such a name as ./NAME");
}

bool IsEmpty(const std::string& location) { return location.empty(); }

// Any other location is an SQLite file.
const StoreKind kStoreKinds[] = {
    {IsEmpty, RefuseEmpty},
    {IsPostgresLocation, OpenOnServer},
    {LooksLikeAConnectionString, RefuseConnectionString},
};

}  // namespace

std::unique_ptr<FleetStore> OpenStore(const std::string& location, bool create) {
  for (const StoreKind& kind : kStoreKinds) {
    if (kind.is(location)) return kind.open(location, create);
  }
  return OpenSqliteStore(location, create);
}

std::string ShownLocation(const std::string& location) {
  return IsPostgresLocation(location) ? RedactedLocation(location) : location;
}

}  // namespace fleet
