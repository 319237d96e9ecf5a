#pragma once

// capscout-fleet list: every machine with its current report's date and adapters.

#include <string>

#include "fleet/fleet_store.h"

namespace fleet {

std::string ListText(FleetStore& store);
std::string ListJson(FleetStore& store);

}  // namespace fleet
