#pragma once

// The fleet's questions answered from a store, as text or as the JSON documents of `--json`: the
// same answers for capscout-fleet's commands and for the service.

#include <functional>
#include <string>

#include "fleet/fleet_page.h"
#include "fleet/fleet_store.h"
#include "requirements/requirement.h"

namespace fleet {

// How an answer is written: as text for a person, the JSON document of `--json`, or the CSV table
// of `--csv`.
enum class AnswerForm { Text, Json, Csv };

struct QueryAnswer {
  std::string out;
  bool allMeet = true;  // with requirements: every machine (or report) counted meets them
};

// coverage: without requirements the shares (with `listMachines` the machines behind each), with
// them how many meet them. Throws StoreError.
QueryAnswer CoverageAnswer(FleetStore& store, const requirements::RequirementList& list,
                           Counting counting, bool listMachines, AnswerForm form);

// machines: who meets the requirements (not empty) and who misses them.
QueryAnswer MachinesAnswer(FleetStore& store, const requirements::RequirementList& list, AnswerForm form);

// The fleet page of `store` (shown as `shownStore`), drawn by `draw`; without `listMissing` the
// machines that miss the requirements are not looked for (the page's `missing` stays empty), which
// spares reading every machine.
using PageDrawing = std::function<std::string(const FleetPage&)>;
QueryAnswer PageAnswer(FleetStore& store, const std::string& shownStore,
                       const requirements::RequirementList& list, Counting counting,
                       PageDrawing draw = FleetPageHtml, bool listMissing = true);

}  // namespace fleet
