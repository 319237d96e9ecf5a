#pragma once

// capscout-fleet history: one machine's reports by date, and what changed from each to the next
// in the terms of the reader's comparison.

#include <string>

#include "fleet/fleet_store.h"

namespace fleet {

// The whole history, or only its latest change: the machine's last two reports by date (its
// only one when it has one) and the change between them.
enum class HistorySpan { Whole, LastChange };

// False when the store has no such machine.
bool HistoryText(FleetStore& store, const std::string& machine, HistorySpan span, std::string& out);
bool HistoryJson(FleetStore& store, const std::string& machine, HistorySpan span, std::string& out);

}  // namespace fleet
