#pragma once

// The share of the fleet that meets requirements over time: per month, each machine counted on
// its report as of the end of that month (the latest by then), machines with no report yet left
// out.

#include <string>
#include <vector>

#include "fleet/fleet_judgement.h"
#include "fleet/fleet_store.h"

namespace fleet {

struct MonthShare {
  std::string month;  // "2026-03"
  size_t machines = 0;
  size_t meeting = 0;
};

// Every month from that of the earliest report to that of the latest, gaps included.
// `judgements` holds every profile that some report has (a fleet counted by reports).
std::vector<MonthShare> ShareByMonth(const std::vector<std::vector<StoredReport>>& reportsByMachine,
                                     const Judgements& judgements);

// Each machine's reports by date, as the store keeps them, the machines by name.
std::vector<std::vector<StoredReport>> ReportsByMachine(FleetStore& store);

}  // namespace fleet
