#pragma once

// capscout-fleet list: every machine with its current report's date and adapters.

#include <string>

#include "fleet/fleet_store.h"

namespace fleet {

std::string ListText(FleetStore& store);
std::string ListJson(FleetStore& store);
// One row a machine and adapter of its current report (machine, date, reports, identityChanges,
// computer, source, adapter, adapterDescription, adapterDriver, adapterDeviceName); a machine of
// no adapter line has one row with the adapter's fields empty.
std::string ListCsv(FleetStore& store);

}  // namespace fleet
