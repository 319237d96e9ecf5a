#pragma once

// capscout-fleet history: one machine's reports by date, and what changed from each to the next
// in the terms of the reader's comparison.

#include <string>

#include "fleet/fleet_store.h"

namespace fleet {

// False when the store has no such machine.
bool HistoryText(FleetStore& store, const std::string& machine, std::string& out);
bool HistoryJson(FleetStore& store, const std::string& machine, std::string& out);

}  // namespace fleet
