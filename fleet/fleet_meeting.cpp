/*
 * Counts how much of a fleet meets a list of requirements, and writes the counts, and the verdicts
 * on single machines, as text, JSON and CSV. ComputeRequirementCoverage does the counting and
 * fills a RequirementCoverage, which the three coverage writers then format. The three machine
 * writers take finished verdicts instead and sort them into met and missed themselves. Missed
 * requirements travel as indexes into the list, so the list handed in must be the one the
 * judgements were made against. MissText and MeetsOnText word one judgement for the text and CSV
 * forms.
 */
#include "fleet/fleet_meeting.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "fleet/fleet_coverage.h"
#include "fleet/fleet_table.h"
#include "report_reader/report_csv.h"
#include "report_reader/report_labels.h"
#include "requirements/requirement_reader.h"

namespace fleet {

namespace {

// A null adapter leaves just the number, as in "adapter 1", so an ordinal with no adapter found
// for it can still be named.
std::string AdapterText(const AdapterIdentity* adapter, uint32_t ordinal) {
  std::string text = "adapter " + std::to_string(ordinal);
  if (adapter != nullptr) text += " '" + adapter->description + "' " + adapter->driver;
  return text;
}

// Keeps the list's order, so a position in this array is the index that judgements use.
Json RequirementsJson(const requirements::RequirementList& list) {
  Json json = Json::array();
  for (const requirements::Requirement& requirement : list) json.push_back(requirement.text);
  return json;
}

}  // namespace

std::string ReferenceLeftOutLine(size_t count, Counting counting) {
  // The empty string lets callers append the result without testing the count; any other result
  // ends in its own newline.
  if (count == 0) return "";
  const char* unit = counting == Counting::Machines ? (count == 1 ? " machine" : " machines")
                                                   : (count == 1 ? " report" : " reports");
  return "REF candidates left out on " + std::to_string(count) + unit + " (" +
         requirements::kReferenceLeftOutWhy + ").\n";
}

// A profile stands for `weight` machines or reports, so the sums add its weight and not 1: a met
// profile of weight 3 raises `meeting` by 3. Judgements are matched to profiles by position, so
// both must come from the same view in the same order.
RequirementCoverage ComputeRequirementCoverage(const FleetView& fleet, const Judgements& judgements,
                                               const requirements::RequirementList& list) {
  RequirementCoverage coverage;
  coverage.counting = fleet.counting;
  coverage.requirements = list;
  coverage.total = fleet.total;
  coverage.profiles = fleet.profiles.size();
  coverage.missing.assign(list.size(), 0);
  // Runs parallel to fleet.adapterDrivers, so a `place` held by a profile indexes both.
  std::vector<AdapterMeeting> adapters(fleet.adapterDrivers.size());
  for (size_t i = 0; i < adapters.size(); ++i) {
    adapters[i].description = fleet.adapterDrivers[i].first;
    adapters[i].driver = fleet.adapterDrivers[i].second;
  }
  // Holds, for each adapter and driver, the number (p + 1) of the last profile counted as meeting
  // on it. Zero means none yet, which is why the profile index is stored one higher: profile 0
  // leaves 1. This way nothing has to be cleared between profiles.
  std::vector<size_t> meetingSeen(adapters.size(), 0);
  for (size_t p = 0; p < fleet.profiles.size(); ++p) {
    const ProfileFacts& profile = fleet.profiles[p];
    const ProfileJudgement& judgement = judgements.profiles.at(p);
    if (judgement.met) {
      coverage.meeting += profile.weight;
      // Added only inside the met branch, so `surely` cannot exceed `meeting` and the writers may
      // subtract one from the other.
      if (judgement.surely) coverage.surely += profile.weight;
    } else if (judgement.missed.empty()) {
      // With no missed requirement to be counted under, such a profile would appear in no row of
      // the missed table; this count gives it one.
      coverage.missingWithoutCandidates += profile.weight;
    }
    // The full weight goes to each missed requirement: a profile of weight 3 that misses numbers 0
    // and 2 adds 3 to both, so these counts can sum to more than the number that miss.
    for (const size_t index : judgement.missed) coverage.missing[index] += profile.weight;
    // Added whatever the verdict, so this count can overlap those that meet as well as those that
    // miss.
    if (judgement.referenceLeftOut) coverage.referenceLeftOut += profile.weight;

    for (const size_t place : profile.adapterDrivers) adapters[place].with += profile.weight;
    // An adapter and driver meets on a machine when some candidate of its ordinal does; once
    // per machine however many of its adapters are the same.
    for (const AdapterLine& adapter : profile.adapters) {
      const size_t place = adapter.place;
      const bool meets = std::find(judgement.meetingOrdinals.begin(), judgement.meetingOrdinals.end(),
                                   adapter.ordinal) != judgement.meetingOrdinals.end();
      // Two equal cards in one profile share a place; the second finds p + 1 already there and is
      // skipped, so the weight is added once.
      if (!meets || meetingSeen[place] == p + 1) continue;
      meetingSeen[place] = p + 1;
      adapters[place].meeting += profile.weight;
    }
  }
  for (AdapterMeeting& adapter : adapters) {
    // Pairs that no profile in this view carries are dropped, which also keeps zero out of the
    // denominator of the adapter shares.
    if (adapter.with > 0) coverage.adapters.push_back(std::move(adapter));
  }
  // Of equal counts, by name: the same answer whatever order the reports were added in.
  std::sort(coverage.adapters.begin(), coverage.adapters.end(), [](const AdapterMeeting& a, const AdapterMeeting& b) {
    // `b.with` stands on the left to put larger counts first, while the names keep their normal
    // order: 5 comes before 3, and two pairs with 5 go by description, then driver.
    return std::tie(b.with, a.description, a.driver) < std::tie(a.with, b.description, b.driver);
  });
  return coverage;
}

std::string RequirementCoverageText(const RequirementCoverage& c) {
  std::string text = "Requirements: " + requirements::RequirementsText(c.requirements) + "\n" +
                     CoverageHeading(c.counting, c.total) + "\n\n";
  Table summary({"", "count", "share"});
  summary.Row({"meet them", std::to_string(c.meeting), Percent(c.meeting, c.total)});
  // Shown only when the two differ: with 10 meeting and 7 of them surely, the row says 3.
  if (c.surely != c.meeting) {
    summary.Row({"  of which only may (format words that stand for several formats)",
                 std::to_string(c.meeting - c.surely), Percent(c.meeting - c.surely, c.total)});
  }
  summary.Row({"miss them", std::to_string(c.total - c.meeting), Percent(c.total - c.meeting, c.total)});
  text += summary.Text() + ReferenceLeftOutLine(c.referenceLeftOut, c.counting);

  Table adapters({"adapter and driver", "with it", "meet on it", "share"});
  for (const AdapterMeeting& a : c.adapters) {
    // The share is of those with the adapter, not of the whole fleet: meeting on 3 of 4 gives
    // three quarters, however many machines there are.
    adapters.Row({"'" + a.description + "' " + a.driver, std::to_string(a.with),
                  std::to_string(a.meeting), Percent(a.meeting, a.with)});
  }
  text += "\n" + adapters.Text();

  Table missing({"missed requirement", "count", "share"});
  for (size_t i = 0; i < c.requirements.size(); ++i) {
    missing.Row({c.requirements[i].text, std::to_string(c.missing[i]), Percent(c.missing[i], c.total)});
  }
  if (c.missingWithoutCandidates > 0) {
    missing.Row({"(no candidate at all)", std::to_string(c.missingWithoutCandidates),
                 Percent(c.missingWithoutCandidates, c.total)});
  }
  text += "\n" + missing.Text() +
          "A machine that misses on several requirements counts under each; each is counted on its "
          "nearest candidate.\n";
  return text;
}

Json RequirementCoverageJson(const RequirementCoverage& c) {
  Json json = FleetDocument("requirements-coverage");
  json["counting"] = c.counting == Counting::Machines ? "machines" : "reports";
  json["requirements"] = RequirementsJson(c.requirements);
  json["total"] = c.total;
  json["profiles"] = c.profiles;
  json["meeting"] = c.meeting;
  json["meetingSurely"] = c.surely;
  // A single number, those that do not meet; the counts by requirement go under
  // "missedRequirements".
  json["missing"] = c.total - c.meeting;
  Json adapters = Json::array();
  for (const AdapterMeeting& a : c.adapters) {
    Json entry;
    report_reader::PutText(entry, "description", a.description);
    report_reader::PutText(entry, "driver", a.driver);
    entry["with"] = a.with;
    entry["meeting"] = a.meeting;
    adapters.push_back(entry);
  }
  json["adapters"] = adapters;
  Json missed = Json::array();
  for (size_t i = 0; i < c.requirements.size(); ++i) {
    missed.push_back(Json{{"requirement", c.requirements[i].text}, {"count", c.missing[i]}});
  }
  json["missedRequirements"] = missed;
  json["missingWithoutCandidates"] = c.missingWithoutCandidates;
  json["referenceLeftOut"] = c.referenceLeftOut;
  return json;
}

// For a judgement that is not met. Without a nearest candidate there is no adapter to name, so the
// text says whether REF candidates were there but left out.
std::string MissText(const ProfileJudgement& judgement) {
  if (!judgement.nearest) return judgement.referenceLeftOut ? "no candidate but REF ones" : "no candidate at all";
  const requirements::GroupVerdict& nearest = *judgement.nearest;
  const uint32_t ordinal = judgement.nearestOrdinal;
  std::string text = AdapterText(AdapterAt(*judgement.profile, ordinal), ordinal) +
                     ", " + report_reader::DeviceTypeLabel(nearest.deviceType) + ": ";
  for (size_t i = 0; i < nearest.misses.size(); ++i) {
    text += (i ? "; " : "") + nearest.misses[i].text;
  }
  return text;
}

// For a judgement that is met: with no meeting ordinals `where` starts empty, and an unsure
// verdict would still add its "may" remark.
std::string MeetsOnText(const ProfileJudgement& j) {
  std::string where;
  for (const uint32_t ordinal : j.meetingOrdinals) {
    where += (where.empty() ? "" : ", ") + AdapterText(AdapterAt(*j.profile, ordinal), ordinal);
  }
  if (!j.surely) where += " (may: format words that stand for several formats)";
  return where;
}

std::string MachinesText(const std::vector<MachineVerdict>& machines,
                         const requirements::RequirementList& list) {
  Table meeting({"machine", "date", "meets on"});
  Table missing({"machine", "date", "nearest candidate and what it misses"});
  size_t meets = 0, leftOut = 0;
  for (const MachineVerdict& m : machines) {
    const ProfileJudgement& j = *m.judgement;
    // The flag adds 0 or 1, so this counts machines, unlike the weighted sum in the coverage.
    leftOut += j.referenceLeftOut;
    if (j.met) {
      ++meets;
      meeting.Row({m.machine->name, m.machine->current.date, MeetsOnText(j)});
    } else {
      missing.Row({m.machine->name, m.machine->current.date, MissText(j)});
    }
  }
  std::string text = "Requirements: " + requirements::RequirementsText(list) + "\n" +
                     ReferenceLeftOutLine(leftOut, Counting::Machines) + "\n" + std::to_string(meets) + " of " + std::to_string(machines.size()) +
                     " machines meet them, on their current report:\n";
  // Both count lines are printed even at zero; just the empty table under them is left out.
  if (meets > 0) text += meeting.Text();
  text += "\n" + std::to_string(machines.size() - meets) + " miss them:\n";
  if (meets < machines.size()) text += missing.Text();
  return text;
}

Json MachinesJson(const std::vector<MachineVerdict>& machines,
                  const requirements::RequirementList& list) {
  Json json = FleetDocument("machines-against-requirements");
  json["requirements"] = RequirementsJson(list);
  Json meeting = Json::array(), missing = Json::array();
  size_t leftOut = 0;
  for (const MachineVerdict& m : machines) {
    const ProfileJudgement& j = *m.judgement;
    leftOut += j.referenceLeftOut;
    Json entry;
    report_reader::PutText(entry, "machine", m.machine->name);
    entry["date"] = m.machine->current.date;
    // Entries differ by outcome: a met one carries "surely" and "meetingOrdinals", a missed one
    // "nearest" and "misses".
    if (j.met) {
      entry["surely"] = j.surely;
      entry["meetingOrdinals"] = j.meetingOrdinals;
      meeting.push_back(entry);
      continue;
    }
    Json misses = Json::array();
    if (j.nearest) {
      entry["nearest"] = Json{{"ordinal", j.nearestOrdinal},
                              {"deviceType", report_reader::DeviceTypeLabel(j.nearest->deviceType)}};
      for (const requirements::Miss& miss : j.nearest->misses) {
        // `miss.requirement` is an index into `list`; another list here would put the wrong
        // requirement beside the text.
        misses.push_back(Json{{"requirement", list[miss.requirement].text}, {"text", miss.text}});
      }
    } else {
      // An explicit null, with "misses" left as an empty array, keeps both keys present when there
      // was no candidate to judge.
      entry["nearest"] = nullptr;
    }
    entry["misses"] = misses;
    missing.push_back(entry);
  }
  json["meeting"] = meeting;
  json["missing"] = missing;
  json["referenceLeftOut"] = leftOut;
  return json;
}

std::string RequirementCoverageCsv(const RequirementCoverage& c) {
  using report_reader::CsvRow;
  const std::string total = std::to_string(c.total);
  // Fills the columns for rows about the whole fleet: the two adapter columns stay empty and the
  // share is of c.total.
  auto row = [&](const char* kind, const std::string& requirement, size_t count) {
    return CsvRow({kind, requirement, "", "", std::to_string(count), total, ShareFraction(count, c.total)});
  };
  std::string csv = CsvRow({"kind", "requirement", "adapterDescription", "adapterDriver", "count", "total", "share"});
  csv += row("meet", "", c.meeting) + row("meetSurely", "", c.surely) + row("miss", "", c.total - c.meeting);
  for (const AdapterMeeting& a : c.adapters) {
    // Here the "total" column holds those with the adapter, so count over total still gives the
    // row's share, as in the other rows.
    csv += CsvRow({"adapter", "", a.description, a.driver, std::to_string(a.meeting), std::to_string(a.with),
                   ShareFraction(a.meeting, a.with)});
  }
  for (size_t i = 0; i < c.requirements.size(); ++i) csv += row("missedRequirement", c.requirements[i].text, c.missing[i]);
  return csv + row("noCandidate", "", c.missingWithoutCandidates) + row("referenceLeftOut", "", c.referenceLeftOut);
}

std::string MachinesCsv(const std::vector<MachineVerdict>& machines,
                        const requirements::RequirementList& list) {
  std::string csv = report_reader::CsvRow({"machine", "date", "meets", "surely", "missed", "where"});
  for (const MachineVerdict& m : machines) {
    const ProfileJudgement& j = *m.judgement;
    std::string missed;
    // With no candidate to judge, this column can stay empty while "meets" is 0; the "where"
    // column then gives the reason.
    for (const size_t r : j.missed) missed += (missed.empty() ? "" : " ") + list[r].text;
    csv += report_reader::CsvRow({m.machine->name, m.machine->current.date, j.met ? "1" : "0",
                                  j.surely ? "1" : "0", missed, j.met ? MeetsOnText(j) : MissText(j)});
  }
  return csv;
}

}  // namespace fleet
