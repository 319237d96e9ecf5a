/*
 * Answers questions about a fleet store by loading a view of it, judging each hardware profile
 * against the requirements, and handing the result to the writer for the asked form or to the
 * page's drawing function. Machines take their verdict by looking up their current report's
 * profile among those judgements. The verdicts hold the addresses of machine entries and
 * judgements, so both must stay alive and unmoved until the text is made.
 */
#include "fleet/fleet_queries.h"

#include <vector>

#include "fleet/fleet_coverage.h"
#include "fleet/fleet_meeting.h"
#include "fleet/fleet_timeline.h"

namespace fleet {

namespace {

// The judgement of a machine's current hardware; a machine the counts leave out is a store whose
// kept counts are off.
const ProfileJudgement& JudgementOf(const Judgements& judgements, const MachineEntry& machine) {
  const ProfileJudgement* found = judgements.Find(machine.current.profile);
  if (found == nullptr) throw StoreMismatch(ProfileNotCounted(machine));
  return *found;
}

}  // namespace

QueryAnswer CoverageAnswer(FleetStore& store, const requirements::RequirementList& list,
                           Counting counting, bool listMachines, AnswerForm form) {
  const FleetView fleet = LoadFleet(store, counting);
  QueryAnswer answer;
  if (list.empty()) {
    const Coverage coverage = ComputeCoverage(fleet, listMachines);
    MachineNames names;
    if (listMachines) names = NamesByProfile(fleet, store.Machines());
    // Null, not an empty map, tells the writers that the machines behind the shares were not asked
    // for.
    const MachineNames* shown = listMachines ? &names : nullptr;
    answer.out = form == AnswerForm::Json  ? report_reader::JsonText(CoverageJson(coverage, shown))
                 : form == AnswerForm::Csv ? CoverageCsv(coverage, shown)
                                           : CoverageText(coverage, shown);
    // Without requirements there is nothing to miss, so allMeet keeps its default of true.
    return answer;
  }
  const RequirementCoverage coverage = ComputeRequirementCoverage(fleet, JudgeProfiles(fleet, list), list);
  answer.out = form == AnswerForm::Json  ? report_reader::JsonText(RequirementCoverageJson(coverage))
               : form == AnswerForm::Csv ? RequirementCoverageCsv(coverage)
                                         : RequirementCoverageText(coverage);
  // An empty fleet compares 0 with 0 and so counts as meeting the requirements.
  answer.allMeet = coverage.meeting == coverage.total;
  return answer;
}

QueryAnswer MachinesAnswer(FleetStore& store, const requirements::RequirementList& list, AnswerForm form) {
  const FleetView fleet = LoadFleet(store, Counting::Machines);
  const Judgements judgements = JudgeProfiles(fleet, list);
  // The verdicts point into this vector, so it must not grow or be reordered once the loop below
  // has begun.
  const std::vector<MachineEntry> entries = store.Machines();
  std::vector<MachineVerdict> machines;
  QueryAnswer answer;
  for (const MachineEntry& entry : entries) {
    const ProfileJudgement& judgement = JudgementOf(judgements, entry);
    // One machine that misses holds this at false for the rest of the loop.
    answer.allMeet = answer.allMeet && judgement.met;
    machines.push_back({&entry, &judgement});
  }
  answer.out = form == AnswerForm::Json  ? report_reader::JsonText(MachinesJson(machines, list))
               : form == AnswerForm::Csv ? MachinesCsv(machines, list)
                                         : MachinesText(machines, list);
  return answer;
}

QueryAnswer PageAnswer(FleetStore& store, const std::string& shownStore,
                       const requirements::RequirementList& list, Counting counting, PageDrawing draw,
                       bool listMissing) {
  const FleetView fleet = LoadFleet(store, counting);
  FleetPage page;
  page.store = shownStore;
  page.coverage = ComputeCoverage(fleet);
  QueryAnswer answer;
  if (list.empty()) {
    answer.out = draw(page);
    return answer;
  }
  const Judgements judgements = JudgeProfiles(fleet, list);
  const RequirementCoverage coverage = ComputeRequirementCoverage(fleet, judgements, list);
  // The page borrows this local, so `draw` has to finish with it before the function returns.
  page.requirements = &coverage;
  // This way out also leaves `meeting` and `overTime` empty; the verdict comes from the counts
  // alone, with no list of machines read.
  if (!listMissing) {
    answer.out = draw(page);
    answer.allMeet = coverage.meeting == coverage.total;
    return answer;
  }
  const std::vector<MachineEntry> entries = store.Machines();
  for (const MachineEntry& entry : entries) {
    const ProfileJudgement& judgement = JudgementOf(judgements, entry);
    (judgement.met ? page.meeting : page.missing).push_back({&entry, &judgement});
  }
  // The share over time judges every stored report's hardware, not only the current reports'.
  const FleetView everyReport = counting == Counting::Reports ? FleetView() : LoadFleet(store, Counting::Reports);
  // When reports are counted, the judgements made above already cover their profiles, so the
  // second load and judging are skipped and these two stay empty.
  const Judgements allJudgements = counting == Counting::Reports ? Judgements() : JudgeProfiles(everyReport, list);
  page.overTime = ShareByMonth(ReportsByMachine(store),
                               counting == Counting::Reports ? judgements : allJudgements);
  answer.out = draw(page);
  answer.allMeet = coverage.meeting == coverage.total;
  return answer;
}

}  // namespace fleet
