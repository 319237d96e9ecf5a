#include "report_reader/report_page.h"

#include <algorithm>

#include "report_language/report_lines.h"
#include "report_reader/html_text.h"
#include "report_reader/report_compare.h"
#include "report_reader/report_labels.h"
#include "report_reader/report_summary.h"

namespace report_reader {

namespace {

const char kStyle[] = R"(
body { font: 15px/1.45 system-ui, sans-serif; margin: 1.5rem auto; max-width: 75rem; padding: 0 1rem; color: #1a1a1a; }
h1 { font-size: 1.5rem; margin-bottom: .3rem; }
h2 { font-size: 1.15rem; margin: 2rem 0 .5rem; border-bottom: 1px solid #bbb; }
.scroll { overflow-x: auto; }
table { border-collapse: collapse; margin: .4rem 0 1rem; }
th, td { border: 1px solid #bbb; padding: .2rem .5rem; text-align: left; vertical-align: top; }
thead th { background: #eee; }
tbody th { font-weight: 600; background: #f6f6f6; }
td.none { color: #888; }
.count { color: #555; }
.kinds { font-family: ui-monospace, monospace; font-weight: 600; }
.gained, .lost, .changed { padding-left: .3rem; }
.gained { background: #dbeafe; border-left: 4px solid #1d4ed8; }
.lost { background: #ffedd5; border-left: 4px dashed #c2410c; }
.changed { background: #ede9fe; border-left: 4px dotted #6d28d9; }
.mark { font-weight: 700; font-family: ui-monospace, monospace; }
.side { display: block; white-space: nowrap; }
.legend { border: 1px solid #bbb; padding: .5rem .8rem; display: inline-block; }
.legend span { margin-right: 1rem; }
pre { font-size: 12px; overflow-x: auto; background: #f6f6f6; padding: .5rem; }
@media print { body { max-width: none; font-size: 11px; } .scroll { overflow: visible; } details { display: none; } }
)";

const char kMarkGained[] = "+";
const char kMarkLost[] = "&minus;";
const char kMarkChanged[] = "~";

const char kNoCandidates[] =
    "<p id=\"no-candidates\">No report has a candidate: each holds only its header. Either "
    "Direct3D 9 could not be created, or no adapter offered a display mode and a depth "
    "buffer that the enumeration could use.</p>\n";
// When some report had lines that could not be read, "only its header" is not what happened.
const char kNoCandidateRead[] =
    "<p id=\"no-candidates\">No candidate line could be read: some lines could not be read "
    "(standard error says which and why).</p>\n";

const char kGridLegend[] =
    "<p class=\"count\">P pure hardware, H hardware, M mixed, S software vertex processing; the "
    "number counts candidates (a windowed and a fullscreen candidate that agree count "
    "twice).</p>\n";

std::string Label(size_t index) {
  return index < 26 ? std::string(1, static_cast<char>('A' + index)) : "R" + std::to_string(index + 1);
}

const char* ClassOf(Change change) {
  switch (change) {
    case Change::Gained: return "gained";
    case Change::Lost: return "lost";
    case Change::Changed: return "changed";
    case Change::None: break;
  }
  return "";
}

const char* MarkOf(Change change) {
  switch (change) {
    case Change::Gained: return kMarkGained;
    case Change::Lost: return kMarkLost;
    case Change::Changed: return kMarkChanged;
    case Change::None: break;
  }
  return "";
}

std::string Shown(const std::string& value) { return value.empty() ? "none" : value; }

std::string CellHtml(const std::string& value) {
  const size_t space = value.find(' ');
  return "<span class=\"kinds\">" + value.substr(0, space) + "</span> <span class=\"count\">" +
         value.substr(space + 1) + "</span>";
}

std::string PageTitle(const std::vector<PageReport>& reports) {
  if (reports.size() > 1) return "Capscout comparison of " + std::to_string(reports.size()) + " reports";
  return "Capscout report: " + HtmlText(reports[0].digest.computerName);
}

void Head(std::string& out, const std::string& title) {
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         title + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<h1>" + title + "</h1>\n";
}

std::string AdaptersHtml(const ReportDigest& digest) {
  std::string html;
  for (const AdapterRecord& adapter : digest.adapters) {
    html += "<span class=\"side adapter\">" + std::to_string(adapter.ordinal) + ": &#39;" +
            HtmlText(adapter.description) + "&#39; " + HtmlText(adapter.driver) + " &quot;" +
            HtmlText(adapter.deviceName) + "&quot;</span>";
  }
  return html;
}

// One row per report: its label, file, computer, adapters and number of candidates.
void ReportsTable(std::string& out, const std::vector<PageReport>& reports) {
  out += "<div class=\"scroll\"><table id=\"reports\">\n<thead><tr><th>report</th><th>file</th>"
         "<th>computer</th><th>adapters</th><th>candidates</th></tr></thead>\n<tbody>\n";
  for (size_t i = 0; i < reports.size(); ++i) {
    const ReportDigest& digest = reports[i].digest;
    out += "<tr><th>" + Label(i) + (i == 0 && reports.size() > 1 ? " (baseline)" : "") +
           "</th><td>" + HtmlText(reports[i].name) + "</td><td>" + HtmlText(digest.computerName) +
           "</td><td>" + AdaptersHtml(digest) + "</td><td>" + std::to_string(digest.candidates) +
           "</td></tr>\n";
  }
  out += "</tbody></table></div>\n";
}

void Legend(std::string& out) {
  out += std::string("<p class=\"legend\">Compared with the baseline A: "
                     "<span class=\"gained\"><span class=\"mark\">") + kMarkGained +
         "</span> gained</span><span class=\"lost\"><span class=\"mark\">" + kMarkLost +
         "</span> lost</span><span class=\"changed\"><span class=\"mark\">" + kMarkChanged +
         "</span> changed</span></p>\n";
}

// A capability's value in one report's column, marked when it differs from the baseline's.
std::string CapabilityCell(const ComparedValue& value, const std::string& baseline) {
  if (value.change == Change::None) {
    return value.value.empty() ? "<td class=\"none\">none</td>" : "<td>" + value.value + "</td>";
  }
  return "<td class=\"" + std::string(ClassOf(value.change)) + "\" title=\"A: " + Shown(baseline) +
         "\"><span class=\"mark\">" + MarkOf(value.change) + "</span> " + Shown(value.value) + "</td>";
}

void CapabilityTable(std::string& out, const ComparedDevice& device, size_t reports) {
  out += "<div class=\"scroll\"><table class=\"caps\">\n<thead><tr><th>capability</th>";
  for (size_t i = 0; i < reports; ++i) out += "<th>" + Label(i) + "</th>";
  out += "</tr></thead>\n<tbody>\n";
  for (const ComparedRow& row : device.capabilities) {
    out += "<tr><th>" + row.name + "</th>";
    for (const ComparedValue& value : row.values) out += CapabilityCell(value, row.values[0].value);
    out += "</tr>\n";
  }
  out += "</tbody></table></div>\n";
}

// Another report's side of a grid cell, shown only when it differs from the baseline's.
std::string SideHtml(const std::string& label, const ComparedValue& value) {
  if (value.change == Change::None) return "";
  return "<span class=\"side " + std::string(ClassOf(value.change)) + "\"><span class=\"mark\">" +
         MarkOf(value.change) + "</span> " + label + ": " +
         (value.value.empty() ? "none" : CellHtml(value.value)) + "</span>";
}

void GridCell(std::string& out, const ComparedRow& cell, D3DFORMAT row, D3DFORMAT column) {
  const std::string& baseline = cell.values[0].value;
  std::string sides;
  for (size_t i = 1; i < cell.values.size(); ++i) sides += SideHtml(Label(i), cell.values[i]);
  out += "<td data-display=\"" + FormatLabel(row) + "\" data-back-buffer=\"" + FormatLabel(column) + "\"" +
         (sides.empty() ? "" : " class=\"differs\"") + ">";
  if (sides.empty()) {
    out += baseline.empty() ? "&ndash;" : CellHtml(baseline);
  } else {
    out += "<span class=\"side\">A: " + (baseline.empty() ? std::string("none") : CellHtml(baseline)) +
           "</span>" + sides;
  }
  out += "</td>";
}

std::string DisplayFormatHtml(D3DFORMAT format) {
  const unsigned bits = report_grammar::FormatPixelBits(format);
  return FormatLabel(format) + (bits ? " (" + std::to_string(bits) + "-bit)" : "");
}

// Display format against back-buffer format, every report's cell against the baseline's.
void FormatGrid(std::string& out, const ComparedDevice& device) {
  const GridAxes& axes = device.axes;
  out += "<div class=\"scroll\"><table class=\"grid\">\n<thead><tr><th>display \\ back buffer</th>";
  for (D3DFORMAT column : axes.columns) out += "<th>" + FormatLabel(column) + "</th>";
  out += "</tr></thead>\n<tbody>\n";
  for (size_t r = 0; r < axes.rows.size(); ++r) {
    out += "<tr><th>" + DisplayFormatHtml(axes.rows[r]) + "</th>";
    for (size_t c = 0; c < axes.columns.size(); ++c) {
      GridCell(out, device.GridCell(r, c), axes.rows[r], axes.columns[c]);
    }
    out += "</tr>\n";
  }
  out += std::string("</tbody></table></div>\n") + kGridLegend;
}

// "Adapter 0, HAL", with where a report keeps the adapter under another ordinal ("adapter 1
// in B"), or whose own it is when the baseline has no partner for it ("Adapter 3 of C").
std::string DeviceTitle(const ComparedDevice& device, std::string& id) {
  const std::string type = DeviceTypeLabel(device.deviceType);
  const std::string ordinal = std::to_string(device.ordinal);
  id = "adapter" + ordinal + "-" + type + (device.owner ? "-" + Label(*device.owner) : "");
  std::string title = "Adapter " + ordinal + (device.owner ? " of " + Label(*device.owner) : "");
  std::string moved;
  for (size_t i = 0; i < device.ordinals.size(); ++i) {
    if (!device.ordinals[i] || *device.ordinals[i] == device.ordinal) continue;
    moved += (moved.empty() ? "" : ", ") + std::string("adapter ") +
             std::to_string(*device.ordinals[i]) + " in " + Label(i);
  }
  return title + ", " + type + (moved.empty() ? "" : " (" + moved + ")");
}

void DeviceSection(std::string& out, const ComparedDevice& device, size_t reports) {
  std::string id;
  const std::string title = DeviceTitle(device, id);
  out += "<section class=\"device\" id=\"" + id + "\">\n<h2>" + title + "</h2>\n";
  CapabilityTable(out, device, reports);
  FormatGrid(out, device);
  out += "</section>\n";
}

// Every report's candidate lines, folded, as Capscout writes them.
void CandidateLines(std::string& out, const std::vector<PageReport>& reports) {
  out += "<h2>Candidate lines</h2>\n";
  char line[kCapsLineSize];
  for (size_t i = 0; i < reports.size(); ++i) {
    const ReportDocument& document = reports[i].document;
    out += "<details><summary>" + Label(i) + ": " + std::to_string(document.candidates.size()) +
           " candidate lines of " + HtmlText(reports[i].name) + "</summary>\n<pre>";
    for (const CandidateRecord& candidate : document.candidates) {
      report_grammar::ComposeCapsFields(line, sizeof(line), candidate.fields);
      out += HtmlText(line);
    }
    out += "</pre></details>\n";
  }
}

std::vector<const ReportDigest*> DigestsOf(const std::vector<PageReport>& reports) {
  std::vector<const ReportDigest*> digests;
  for (const PageReport& report : reports) digests.push_back(&report.digest);
  return digests;
}

}  // namespace

std::string PageHtml(const std::vector<PageReport>& reports) {
  const std::vector<ComparedDevice> devices = CompareWithBaseline(DigestsOf(reports));
  std::string out;
  Head(out, PageTitle(reports));
  ReportsTable(out, reports);
  if (reports.size() > 1) Legend(out);
  if (devices.empty()) {
    const bool unread = std::any_of(reports.begin(), reports.end(),
                                    [](const PageReport& report) { return !report.digest.problems.empty(); });
    out += unread ? kNoCandidateRead : kNoCandidates;
  }
  for (const ComparedDevice& device : devices) DeviceSection(out, device, reports.size());
  CandidateLines(out, reports);
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace report_reader
