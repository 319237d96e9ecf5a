/*
 * Turns a finished sweep into a printed table, a JSON document and an exit status with its
 * reasons. The table and the document each scan a run's raw report bytes again through DigestOf,
 * and only for runs whose failure text is empty. A non-empty baseline in the SweepRun switches on
 * the verdict column and the JSON verdict field, while SweepStatus goes by the failure texts and
 * verdict words alone. SweepJson does not work out the status itself: the caller passes it in, so
 * it has to be known before the document is written.
 */
#include "sweep/sweep_table.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "report_reader/report_beside.h"
#include "report_reader/report_digest.h"
#include "report_reader/report_labels.h"
#include "report_reader/report_scan.h"

namespace sweep {

namespace {

using report_reader::ReportDigest;
using Json = nlohmann::ordered_json;

ReportDigest DigestOf(const RunResult& result) {
  ReportDigest digest;
  report_reader::ScanReport(result.report, digest);
  return digest;
}

// Several adapters share one cell, joined as "First; Second". The placeholder keeps a report
// without adapters apart from a blank cell.
std::string AdapterColumn(const ReportDigest& digest) {
  if (digest.adapters.empty()) return "(no adapter listed)";
  std::string text;
  for (const auto& adapter : digest.adapters) {
    if (!text.empty()) text += "; ";
    text += adapter.description;
  }
  return text;
}

struct Shaders {
  std::string vertex, pixel;
};

// The shader versions of a device type's first capability set; empty when it has none.
Shaders ShadersOf(const report_reader::DeviceGroup& group) {
  // A group without capability sets gives two empty strings, which the table leaves out and the
  // document writes as null.
  if (group.capabilities.empty()) return {};
  const auto& caps = group.capabilities.front().first;
  return {report_reader::ShaderVersion(caps.vertexShaderMajor, caps.vertexShaderMinor),
          report_reader::ShaderVersion(caps.pixelShaderMajor, caps.pixelShaderMinor)};
}

// "HAL vs 3.0 ps 3.0 (21)" per device type; an adapter other than the first is named.
std::string DevicesColumn(const ReportDigest& digest) {
  if (digest.groups.empty()) return "no candidates";
  std::string text;
  for (const auto& group : digest.groups) {
    if (!text.empty()) text += "  ";
    if (group.ordinal != 0) text += "#" + std::to_string(group.ordinal) + " ";
    text += report_reader::DeviceTypeLabel(group.deviceType);
    const Shaders shaders = ShadersOf(group);
    // ShadersOf sets both versions or neither, so testing the vertex one covers the pixel one too.
    if (!shaders.vertex.empty()) text += " vs " + shaders.vertex + " ps " + shaders.pixel;
    text += " (" + std::to_string(group.candidates) + ")";
  }
  return text;
}

std::string Seconds(double seconds) {
  // snprintf stops at the buffer's end, so a huge value is cut short instead of overrunning it.
  // 12.34 comes out as "12.3".
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f", seconds);
  return text;
}

// The first row sets the number of columns: rows must not be empty, and no later row may have more
// cells than the first, or widths would be indexed past its end. SweepTable puts the header first
// and gives every row the same number of cells.
std::string Aligned(const std::vector<std::vector<std::string>>& rows) {
  std::vector<size_t> widths(rows.front().size(), 0);
  for (const auto& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string table;
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      // Fills up to the widest cell plus a gap of two: a 4-byte name in a 13-byte column gets 13 -
      // 4 + 2 = 11 spaces. The last cell gets none.
      if (c + 1 < row.size()) line += std::string(widths[c] - row[c].size() + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Trailing spaces are already stripped here. A failed run without a baseline ends in an empty
    // message cell, so the padding after its seconds would otherwise stay on the line.
    table += line + "\n";
  }
  return table;
}

Json SettingJson(const std::string& setting) {
  const size_t colon = setting.find(':');
  // The search starts at the colon and stops at the first '=', so a value may itself hold '=' or
  // ':'. "env:A=b=c" gives kind env, key A and value b=c. Both separators must be present, as they
  // are in the plan's form.
  const size_t equals = setting.find('=', colon);
  return Json{{"kind", setting.substr(0, colon)},
              {"key", setting.substr(colon + 1, equals - colon - 1)},
              {"value", setting.substr(equals + 1)}};
}

Json ResultJson(const RunResult& result, bool withBaseline) {
  Json entry;
  entry["name"] = result.name;
  entry["settings"] = Json::array();
  for (const std::string& setting : result.settings) entry["settings"].push_back(SettingJson(setting));
  entry["seconds"] = result.seconds;
  // Null stands for "did not fail", so a reader need not treat an empty string specially.
  entry["failure"] = result.failure.empty() ? Json(nullptr) : Json(result.failure);
  entry["finalMessage"] = result.message.empty() ? Json(nullptr) : Json(result.message);
  entry["shortMessage"] = ShortMessage(result.message);
  // Both arrays are made before the failure test, so a failed run still has the keys, holding
  // empty arrays.
  entry["adapters"] = Json::array();
  entry["devices"] = Json::array();
  if (result.failure.empty()) {
    const ReportDigest digest = DigestOf(result);
    for (const auto& adapter : digest.adapters) {
      entry["adapters"].push_back(Json{{"ordinal", adapter.ordinal},
                                       {"description", adapter.description},
                                       {"driver", adapter.driver},
                                       {"deviceName", adapter.deviceName}});
    }
    for (const auto& group : digest.groups) {
      const Shaders shaders = ShadersOf(group);
      entry["devices"].push_back(
          Json{{"ordinal", group.ordinal},
               {"deviceType", report_reader::DeviceTypeLabel(group.deviceType)},
               {"vertexShader", shaders.vertex.empty() ? Json(nullptr) : Json(shaders.vertex)},
               {"pixelShader", shaders.pixel.empty() ? Json(nullptr) : Json(shaders.pixel)},
               {"candidates", group.candidates}});
    }
  }
  entry["baseline"] = withBaseline ? Json(result.verdict) : Json(nullptr);
  return entry;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

std::string ShortMessage(const std::string& message) {
  return report_reader::FirstSentence(message);
}

std::string SweepTable(const SweepRun& run) {
  // This one flag adds both the header cell and the verdict cell of each row, which keeps their
  // lengths equal as Aligned requires.
  const bool withBaseline = !run.baseline.empty();
  std::vector<std::string> header = {"configuration", "adapter",
                                     "device types: shaders (candidates)", "seconds",
                                     "final message"};
  if (withBaseline) header.push_back("against the baseline");
  std::vector<std::vector<std::string>> rows = {header};
  for (const RunResult& result : run.results) {
    std::vector<std::string> row;
    if (!result.failure.empty()) {
      // The reason for the failure takes the place of the device types, and the message cell stays
      // empty to keep the columns in step.
      row = {result.name, "FAILED", result.failure, Seconds(result.seconds), ""};
    } else {
      const ReportDigest digest = DigestOf(result);
      row = {result.name, AdapterColumn(digest), DevicesColumn(digest), Seconds(result.seconds),
             ShortMessage(result.message)};
    }
    if (withBaseline) row.push_back(result.verdict);
    rows.push_back(row);
  }
  std::string heading = "Wine: " + (run.wineVersion.empty() ? "(version unknown)" : run.wineVersion);
  if (withBaseline) heading += "; baseline: " + run.baseline;
  return heading + "\n\n" + Aligned(rows);
}

std::string SweepJson(const SweepRun& run, int status) {
  Json document;
  document["schema"] = "capscout-sweep";
  document["schemaVersion"] = kSweepJsonVersion;
  document["wine"] = run.wineVersion.empty() ? Json(nullptr) : Json(run.wineVersion);
  document["baseline"] = run.baseline.empty() ? Json(nullptr) : Json(run.baseline);
  document["status"] = status;
  document["configurations"] = Json::array();
  for (const RunResult& result : run.results) {
    document["configurations"].push_back(ResultJson(result, !run.baseline.empty()));
  }
  // Adapter names come in the writing machine's code page: bytes that are not UTF-8 show as
  // U+FFFD.
  return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Trouble outranks a worse result. With one run failed and another lost, the status is 2 and `why`
// names only the failed one; 1 is returned only when every run could be judged. On 0, `why` is
// left empty.
int SweepStatus(const SweepRun& run, std::string& why) {
  std::vector<std::string> failed, missing, worse;
  for (const RunResult& result : run.results) {
    if (!result.failure.empty()) failed.push_back(result.name);
    // Verdicts are matched by their exact words, so a changed spelling where they are made would
    // silently count as fine here.
    if (result.verdict == "missing" || result.verdict == "unreadable") missing.push_back(result.name);
    if (result.verdict == "lost" || result.verdict == "changed") worse.push_back(result.name);
  }
  why.clear();
  // The first test keeps a sweep without results, where 0 == 0, from being reported as one in
  // which everything failed.
  if (!failed.empty() && failed.size() == run.results.size()) {
    why += "no configuration could run (each FAILED)\n";
  } else if (!failed.empty()) {
    why += std::to_string(failed.size()) + " of " + std::to_string(run.results.size()) +
           " configurations FAILED: " + Joined(failed) + "\n";
  }
  if (!missing.empty()) {
    why += "no comparison with the baseline (its report is missing or unreadable): " +
           Joined(missing) + "\n";
  }
  if (!failed.empty() || !missing.empty()) return 2;
  if (!worse.empty()) {
    why += "lost or changed against the baseline: " + Joined(worse) + "\n";
    return 1;
  }
  return 0;
}

}  // namespace sweep
