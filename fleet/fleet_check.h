#pragma once

// capscout-fleet check: a machine's current report through the reader's requirement check, so
// that the answer (text, JSON, exit status) is the one `capscout-report check` gives for it.

#include <string>

#include "fleet/fleet_store.h"
#include "requirements/requirement.h"

namespace fleet {

struct MachineCheck {
  bool found = false;  // the store has the machine
  bool met = false;
  std::string out;     // the check's text or JSON document
};

MachineCheck CheckMachine(FleetStore& store, const std::string& machine,
                          const requirements::RequirementList& requirements, bool json);

}  // namespace fleet
