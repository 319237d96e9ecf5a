/*
 * Opens server stores through a shared library loaded at the first call; the opener, or the reason
 * there is none, is kept in statics, so later calls repeat that result without another load.
 */
#include "fleet/server_store.h"

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>

#include "fleet/program_parts.h"

namespace fleet {

namespace {

const char kPartName[] = "capscout-fleet-postgres.so";
#define CAPSCOUT_STRING(name) #name
// This extra level lets the entry macro expand before it is quoted, so dlsym looks up
// capscout_fleet_server_store and not the macro's own name.
#define CAPSCOUT_NAME_OF(name) CAPSCOUT_STRING(name)

// Loads the part once; the opener it gives, or null with `why`.
StoreOpener LoadPart(std::string& why) {
  for (const std::string& path : PartPaths(kPartName)) {
    // Only an absent file moves the search to the next path; one that exists but fails to load
    // ends it.
    if (access(path.c_str(), F_OK) != 0) continue;
    // Kept loaded to the end: the stores it makes run its code.
    void* part = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (part == nullptr) {
      why = dlerror();
      return nullptr;
    }
    using Entry = StoreOpener (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(part, CAPSCOUT_NAME_OF(CAPSCOUT_FLEET_SERVER_PART_ENTRY)));
    if (entry == nullptr) {
      why = path + " is not capscout-fleet's server part";
      return nullptr;
    }
    return entry();
  }
  why = std::string(kPartName) + " is not installed beside the program";
  return nullptr;
}

std::unique_ptr<FleetStore> OpenThroughPart(const std::string& location, bool create) {
  static std::once_flag once;
  static StoreOpener opener = nullptr;
  static std::string why;
  std::call_once(once, [] { opener = LoadPart(why); });
  if (opener == nullptr) throw StoreError(ShownLocation(location) + ": a server store cannot be opened: " + why);
  return opener(location, create);
}

}  // namespace

StoreOpener openServerStore = OpenThroughPart;

}  // namespace fleet
