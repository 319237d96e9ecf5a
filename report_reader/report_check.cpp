/*
 * Judges the candidates of one report against a requirement list and puts the verdict into words
 * or JSON. CheckReading gathers the report as it is scanned, Check hands its candidates to
 * requirements::Match, and CheckText and CheckJson both render that result. They take the reading
 * again because a group is tied to its adapter only by the ordinal, and the adapter's description
 * is looked up in the reading. It must therefore be the same reading that was checked.
 */
#include "report_reader/report_check.h"

#include <algorithm>

#include "report_reader/report_input.h"
#include "report_reader/report_labels.h"
#include "requirements/requirement_reader.h"

namespace report_reader {

namespace {

using requirements::GroupVerdict;
using requirements::MetCell;

const char kProgram[] = "capscout-report";

std::string Padded(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string Candidates(size_t count) {
  return std::to_string(count) + (count == 1 ? " candidate" : " candidates");
}

// A single candidate gets a sentence of its own, where the general one would say "none of 1
// candidate".
std::string NoneMeets(size_t candidates) {
  return candidates == 1 ? "its one candidate does not meet them"
                         : "none of " + Candidates(candidates) + " meets them";
}

// If several adapter lines share the ordinal, the first is taken. Null means that the report has
// no such line, which GroupHeading shows as "(no adapter line)" and GroupJson as null. The pointer
// leads into reading.adapters and holds only while that list is unchanged.
const AdapterRecord* AdapterOf(const CheckReading& reading, uint32_t ordinal) {
  for (const AdapterRecord& adapter : reading.adapters) {
    if (adapter.ordinal == ordinal) return &adapter;
  }
  return nullptr;
}

std::string GroupHeading(const GroupVerdict& group, const CheckReading& reading) {
  const AdapterRecord* adapter = AdapterOf(reading, group.ordinal);
  return "Adapter " + std::to_string(group.ordinal) +
         (adapter ? " '" + adapter->description + "'" : std::string(" (no adapter line)")) + ", " +
         DeviceTypeLabel(group.deviceType);
}

// The meeting cells, one row per display and back-buffer pair with its vertex-processing kinds.
std::string CellTable(const GroupVerdict& group) {
  struct Row {
    D3DFORMAT display, backBuffer;
    std::vector<std::string> kinds;
    size_t candidates = 0;
  };
  std::vector<Row> rows;
  for (const MetCell& cell : group.cells) {
    // Cells that differ only in vertex processing share a row: their kinds are joined with commas
    // and their counts added, so cells of 3 and 5 candidates show as one row with 8. Rows keep the
    // order in which their format pairs first came.
    auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) {
      return r.display == cell.adapterFormat && r.backBuffer == cell.backBufferFormat;
    });
    if (row == rows.end()) row = rows.insert(rows.end(), Row{cell.adapterFormat, cell.backBufferFormat, {}, 0});
    row->kinds.push_back(VertexProcessingLabel(cell.behaviorFlags));
    row->candidates += cell.candidates;
  }
  std::vector<std::vector<std::string>> table = {{"display", "back buffer", "vertex processing", "candidates"}};
  for (const Row& row : rows) {
    std::string kinds;
    for (const std::string& kind : row.kinds) kinds += (kinds.empty() ? "" : ", ") + kind;
    table.push_back({FormatLabel(row.display), FormatLabel(row.backBuffer), kinds, std::to_string(row.candidates)});
  }
  std::vector<size_t> widths(4, 0);
  for (const auto& line : table) {
    for (size_t c = 0; c < line.size(); ++c) widths[c] = std::max(widths[c], line[c].size());
  }
  std::string out;
  for (const auto& line : table) {
    // The last column is aligned to the right. Its width was taken over every line, the header
    // included, so the subtraction cannot wrap below zero: "candidates" is 10 wide, and a count of
    // 12 gets 8 blanks before it.
    out += "  " + Padded(line[0], widths[0]) + "  " + Padded(line[1], widths[1]) + "  " +
           Padded(line[2], widths[2]) + "  " + std::string(widths[3] - line[3].size(), ' ') + line[3] + "\n";
  }
  return out;
}

// Continues the line GroupText has begun, hence the leading semicolon, then gives each miss a line
// of its own. GroupText calls it only for a group in which nothing meets the requirements.
std::string NearestText(const GroupVerdict& group) {
  const report_grammar::CapsLineFields& f = group.nearest.fields;
  std::string out = "; the nearest";
  // A first line of 0 is left out here, while NearestJson writes the number as it is.
  if (group.nearest.firstLine != 0) out += ", line " + std::to_string(group.nearest.firstLine);
  out += " (" + FormatLabel(f.adapterFormat) + " / " + FormatLabel(f.backBufferFormat) + ", " +
         VertexProcessingLabel(f.behaviorFlags) + "), misses:\n";
  for (const requirements::Miss& miss : group.misses) out += "  " + miss.text + "\n";
  return out;
}

std::string GroupText(const GroupVerdict& group, const CheckReading& reading) {
  std::string out = GroupHeading(group, reading) + ": ";
  if (group.meeting == 0) {
    return out + NoneMeets(group.candidates) + NearestText(group);
  }
  out += std::to_string(group.meeting) + " of " + Candidates(group.candidates) +
         (group.meeting == 1 ? " meets them\n" : " meet them\n") + CellTable(group);
  for (const std::string& note : group.maybeNotes) out += "  " + note + "\n";
  return out;
}

std::string VerdictLine(const requirements::Verdict& verdict) {
  // Zero is handled first, or the next test would say "none of 0 candidates". The count of REF
  // candidates left out tells a report that holds nothing from one that holds only those.
  if (verdict.candidates == 0) {
    return verdict.referenceLeftOut == 0 ? "Not met: the report holds no candidate.\n"
                                         : "Not met: the report holds no candidate but REF ones.\n";
  }
  if (!verdict.met) return "Not met: " + NoneMeets(verdict.candidates) + ".\n";
  const std::string counted = std::to_string(verdict.meeting) + " of " + Candidates(verdict.candidates);
  if (!verdict.surely) {
    return "May be met: " + counted + " may meet them, as the report's words for a format asked for "
           "stand for more than one format.\n";
  }
  // The noun follows the total and the verb the number that meet: 1 of 3 gives "1 of 3 candidates
  // meets them."
  return "Met: " + counted + (verdict.meeting == 1 ? " meets them.\n" : " meet them.\n");
}

std::string LeftOutLine(const requirements::Verdict& verdict) {
  if (verdict.referenceLeftOut == 0) return "";
  return "Left out: " + std::to_string(verdict.referenceLeftOut) + " REF " +
         (verdict.referenceLeftOut == 1 ? "candidate" : "candidates") + " (" +
         requirements::kReferenceLeftOutWhy + ").\n";
}

Json CellJson(const MetCell& cell) {
  Json json;
  json["displayFormat"] = FormatJson(cell.adapterFormat);
  json["backBufferFormat"] = FormatJson(cell.backBufferFormat);
  PutVertexProcessing(json, cell.behaviorFlags);
  json["count"] = cell.candidates;
  json["maybe"] = cell.maybe;
  return json;
}

Json NearestJson(const GroupVerdict& group, const requirements::RequirementList& requirements) {
  // Where some candidate meets the requirements there is nothing to explain, so the member is
  // null, just as GroupText prints a nearest candidate only when none does.
  if (group.meeting != 0) return Json(nullptr);
  const report_grammar::CapsLineFields& f = group.nearest.fields;
  Json json;
  json["line"] = group.nearest.firstLine;
  json["displayFormat"] = FormatJson(f.adapterFormat);
  json["backBufferFormat"] = FormatJson(f.backBufferFormat);
  PutVertexProcessing(json, f.behaviorFlags);
  json["misses"] = Json::array();
  for (const requirements::Miss& miss : group.misses) {
    // miss.requirement is an index, so the list passed in must be the one Match was given;
    // GroupJson takes it from the CheckResult.
    json["misses"].push_back(Json{{"requirement", requirements[miss.requirement].text},
                                  {"text", miss.text},
                                  {"noneInDeviceType", miss.noneInGroup}});
  }
  return json;
}

Json GroupJson(const GroupVerdict& group, const CheckResult& result, const CheckReading& reading) {
  Json json;
  json["ordinal"] = group.ordinal;
  json["deviceType"] = DeviceTypeLabel(group.deviceType);
  json["deviceTypeValue"] = group.deviceType;
  const AdapterRecord* adapter = AdapterOf(reading, group.ordinal);
  json["adapter"] = adapter ? AdapterJson(*adapter) : Json(nullptr);
  json["candidates"] = group.candidates;
  json["meeting"] = group.meeting;
  json["cells"] = Json::array();
  for (const MetCell& cell : group.cells) json["cells"].push_back(CellJson(cell));
  json["maybeNotes"] = group.maybeNotes;
  json["nearest"] = NearestJson(group, result.requirements);
  return json;
}

}  // namespace

void CheckReading::ComputerName(std::string_view name) { computerName.assign(name); }

// The texts are made into strings of the record, so it does not depend on the scanned line staying
// in memory.
void CheckReading::Adapter(size_t line, const report_grammar::AdapterLineFields& fields) {
  adapters.push_back({line, fields.ordinal, std::string(fields.description), std::string(fields.driver),
                      std::string(fields.deviceName)});
}

void CheckReading::Candidate(size_t line, const report_grammar::CapsLineFields& fields) {
  candidates.Add(fields, line);
}

void CheckReading::Problem(size_t line, const std::string& expected) { problems.Add(line, expected); }

CheckResult Check(const std::string& report, const requirements::RequirementList& list,
                  const CheckReading& reading) {
  return {report, list, requirements::Match(list, reading.candidates)};
}

std::string CheckText(const CheckResult& result, const CheckReading& reading) {
  std::string out = "Requirements: " + requirements::RequirementsText(result.requirements) + "\n" +
                    VerdictLine(result.verdict) + LeftOutLine(result.verdict);
  // GroupText ends its own last line, so this newline leaves a blank line before each group.
  for (const GroupVerdict& group : result.verdict.groups) out += "\n" + GroupText(group, reading);
  return out;
}

Json CheckJson(const CheckResult& result, const CheckReading& reading) {
  Json json;
  json["schema"] = "capscout-report-check";
  json["schemaVersion"] = kCheckSchemaVersion;
  json["report"] = result.report;
  PutText(json, "computer", reading.computerName);
  json["requirements"] = Json::array();
  for (const requirements::Requirement& requirement : result.requirements) {
    json["requirements"].push_back(requirement.text);
  }
  json["met"] = result.verdict.met;
  // met alone does not mean certain: a verdict resting on a format word that stands for several
  // formats has both met and maybe true. One that is not met has maybe false, whatever surely
  // says.
  json["maybe"] = result.verdict.met && !result.verdict.surely;
  json["candidates"] = result.verdict.candidates;
  json["meeting"] = result.verdict.meeting;
  json["referenceLeftOut"] = result.verdict.referenceLeftOut;
  json["missed"] = Json::array();
  for (const size_t r : result.verdict.missed) json["missed"].push_back(result.requirements[r].text);
  json["devices"] = Json::array();
  for (const GroupVerdict& group : result.verdict.groups) {
    json["devices"].push_back(GroupJson(group, result, reading));
  }
  return json;
}

}  // namespace report_reader
