#include "sweep/sweep_table.h"

#include <algorithm>
#include <cstdio>

#include "report_reader/report_digest.h"
#include "report_reader/report_labels.h"
#include "report_reader/report_scan.h"

namespace sweep {

namespace {

using report_reader::ReportDigest;

std::string AdapterColumn(const ReportDigest& digest) {
  if (digest.adapters.empty()) return "(no adapter listed)";
  std::string text;
  for (const auto& adapter : digest.adapters) {
    if (!text.empty()) text += "; ";
    text += adapter.description;
  }
  return text;
}

// "HAL vs 3.0 ps 3.0 (21)" per device type; an adapter other than the first is named.
std::string DevicesColumn(const ReportDigest& digest) {
  if (digest.groups.empty()) return "no candidates";
  std::string text;
  for (const auto& group : digest.groups) {
    if (!text.empty()) text += "  ";
    if (group.ordinal != 0) text += "#" + std::to_string(group.ordinal) + " ";
    text += report_reader::DeviceTypeLabel(group.deviceType);
    if (!group.capabilities.empty()) {
      const auto& caps = group.capabilities.front().first;
      text += " vs " + report_reader::ShaderVersion(caps.vertexShaderMajor, caps.vertexShaderMinor) +
              " ps " + report_reader::ShaderVersion(caps.pixelShaderMajor, caps.pixelShaderMinor);
    }
    text += " (" + std::to_string(group.candidates) + ")";
  }
  return text;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f", seconds);
  return text;
}

}  // namespace

std::string ShortMessage(const std::string& message) {
  std::string flat;
  for (const char c : message) {
    if (c == '\r') continue;
    const char shown = c == '\n' ? ' ' : c;
    if (shown == ' ' && (flat.empty() || flat.back() == ' ')) continue;
    flat += shown;
    if (c == '.') break;
  }
  while (!flat.empty() && flat.back() == ' ') flat.pop_back();
  return flat;
}

std::string SweepTable(const std::vector<RunResult>& results) {
  const std::vector<std::string> header = {"configuration", "adapter",
                                           "device types: shaders (candidates)", "seconds",
                                           "final message"};
  std::vector<std::vector<std::string>> rows = {header};
  for (const RunResult& result : results) {
    if (!result.failure.empty()) {
      rows.push_back({result.name, "FAILED", result.failure, Seconds(result.seconds), ""});
      continue;
    }
    ReportDigest digest;
    report_reader::ScanReport(result.report, digest);
    rows.push_back({result.name, AdapterColumn(digest), DevicesColumn(digest),
                    Seconds(result.seconds), ShortMessage(result.message)});
  }

  std::vector<size_t> widths(header.size(), 0);
  for (const auto& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string table;
  for (const auto& row : rows) {
    std::string line;
    for (size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      if (c + 1 < row.size()) line += std::string(widths[c] - row[c].size() + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    table += line + "\n";
  }
  return table;
}

}  // namespace sweep
