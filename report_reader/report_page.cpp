/*
 * Builds a complete HTML page as one string, for a single report or for several measured against
 * the first. The digests are compared into devices, and the helpers append their part of the
 * markup to a shared output string in page order. Column names are escaped once, at the start, and
 * then inserted as they are, while other text from the reports is escaped where it is used. The
 * list of differences links to ids that the tables further down create, so both sides have to
 * build those ids with the same functions.
 */
#include "report_reader/report_page.h"

#include <algorithm>
#include <map>

#include "report_language/report_lines.h"
#include "report_reader/adapter_pairing.h"
#include "report_reader/html_text.h"
#include "report_reader/report_compare.h"
#include "report_reader/report_labels.h"
#include "report_reader/report_summary.h"

namespace report_reader {

namespace {

// The class names gained, lost, changed, mark and side are written out by the functions below, so
// renaming one here means renaming it there. Below 70rem the reports table hides its head and
// turns cells into blocks, and each cell then shows its data-label in front of its content. That
// is why the cells of that table carry the attribute.
const char kStyle[] = R"(
body { font: 15px/1.45 system-ui, sans-serif; margin: 1.5rem auto; max-width: 75rem; padding: 0 1rem; color: #1a1a1a; }
h1 { font-size: 1.5rem; margin-bottom: .3rem; }
h2 { font-size: 1.15rem; margin: 2rem 0 .5rem; border-bottom: 1px solid #bbb; }
.scroll { overflow-x: auto; }
.scroll th:first-child { position: sticky; left: 0; z-index: 1; background: #f6f6f6; }
.scroll thead th:first-child { background: #eee; }
#differences ol { padding-left: 1.4rem; }
#differences li { margin: .2rem 0; }
#reports td.message { min-width: 14rem; }
#reports .side { white-space: normal; }
.head-message, .head-setting { font-weight: 400; font-size: .85em; white-space: normal; }
#reports td[data-label="file"] { word-break: break-all; min-width: 8rem; }
summary, #differences li, h2 { overflow-wrap: anywhere; }
.settings code { display: block; white-space: nowrap; }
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
@media (max-width: 70rem) {
  #reports, #reports tbody, #reports tr, #reports th, #reports td { display: block; border: 0; }
  #reports thead { display: none; }
  #reports tr { border: 1px solid #bbb; margin-bottom: .6rem; }
  #reports td::before { content: attr(data-label) ": "; font-weight: 600; }
}
@media (max-width: 40rem) {
  body { margin: .8rem auto; padding: 0 .5rem; font-size: 14px; }
  .side { white-space: normal; }
}
@media print { body { max-width: none; font-size: 11px; } .scroll { overflow: visible; } details { display: none; } }
)";

// These are inserted into the page without escaping, so they have to be valid HTML already, as the
// minus entity is.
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

// A report's letter, for the page's ids: names may repeat and hold any character.
std::string Label(size_t index) {
  // Indexes 0 to 25 give A to Z and index 26 gives "R27". The number after R keeps these apart
  // from the single letter R of index 17.
  return index < 26 ? std::string(1, static_cast<char>('A' + index)) : "R" + std::to_string(index + 1);
}

// The reports' column names, as HTML: each report's own (a sweep's configuration: the folder
// of its DeviceDump.txt), one that another report has already told apart by its place.
std::vector<std::string> ColumnNames(const std::vector<PageReport>& reports) {
  std::vector<std::string> names;
  std::map<std::string, size_t> seen;
  // The number added is the report's place, not a count of repeats: x, x, y, x become "x", "x
  // (2)", "y", "x (4)". Repeats are counted on the raw name, before the suffix and the escaping.
  for (size_t i = 0; i < reports.size(); ++i) {
    std::string name = reports[i].beside.column.empty() ? reports[i].name : reports[i].beside.column;
    if (seen[name]++ > 0) name += " (" + std::to_string(i + 1) + ")";
    names.push_back(HtmlText(name));
  }
  return names;
}

// Leaves the ordinal out, so an adapter that merely moved to another place still counts as the
// same.
bool SameIdentity(const AdapterRecord& a, const AdapterRecord& b) {
  return a.description == b.description && a.driver == b.driver && a.deviceName == b.deviceName;
}



// Returns the CSS class that kStyle colours. None leaves the switch for the empty string, and with
// no default case a compiler can warn when a new Change value is not handled.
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

// Gives a missing value a visible word, so that a change reads "none" on the side that lacks it.
std::string Shown(const std::string& value) { return value.empty() ? "none" : value; }

// Expects a value of two parts divided by a space and splits at the first one, so later spaces
// stay in the second part. Callers deal with an empty value before they get here.
std::string CellHtml(const std::string& value) {
  const size_t space = value.find(' ');
  return "<span class=\"kinds\">" + value.substr(0, space) + "</span> <span class=\"count\">" +
         value.substr(space + 1) + "</span>";
}

// Reads reports[0] when there is no second report, so a page needs at least one.
std::string PageTitle(const std::vector<PageReport>& reports) {
  if (reports.size() > 1) return "Capscout comparison of " + std::to_string(reports.size()) + " reports";
  return "Capscout report: " + HtmlText(reports[0].digest.computerName);
}

// The title goes into both the title element and the heading unescaped, so the caller passes
// finished HTML. The body is left open for the caller to fill and close.
void Head(std::string& out, const std::string& title) {
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         title + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<h1>" + title + "</h1>\n";
}

std::string AdapterText(const AdapterRecord& adapter) {
  return std::to_string(adapter.ordinal) + ": &#39;" + HtmlText(adapter.description) + "&#39; " +
         HtmlText(adapter.driver) + " &quot;" + HtmlText(adapter.deviceName) + "&quot;";
}

// An adapter identity against the baseline's, paired as a comparison pairs them (by identity,
// then by ordinal): the same (or moved), another at its ordinal (changed), new (gained) or
// gone (lost, with the baseline's adapter).
struct AdapterDifference {
  // Never None for an adapter that only one side has. The two pointers refer to records kept
  // elsewhere, so those have to outlive this entry.
  Change change;
  const AdapterRecord* adapter;   // the report's, or the baseline's when lost
  const AdapterRecord* baseline;  // null when gained
};

// Walks the pairs with the baseline on side a and the report on side b. Losses are gathered apart
// and appended last, so the report's own adapters come first, followed by what it lacks.
std::vector<AdapterDifference> AdapterDifferences(const ReportDigest& baseline,
                                                  const ReportDigest& digest) {
  std::vector<AdapterDifference> differences, lost;
  const AdapterPairing pairing(baseline.adapters, digest.adapters);
  for (const AdapterPair& pair : pairing.pairs()) {
    if (pair.b == nullptr) {
      lost.push_back({Change::Lost, pair.a, pair.a});
    } else if (pair.a == nullptr) {
      differences.push_back({Change::Gained, pair.b, nullptr});
    } else {
      // A pair made by ordinal may still hold equal identities, hence the second test. If ordinal
      // 0 has the same description, driver and device name on both sides the change is None; if
      // only the driver differs it is Changed.
      differences.push_back(
          {pair.byIdentity || SameIdentity(*pair.a, *pair.b) ? Change::None : Change::Changed,
           pair.b, pair.a});
    }
  }
  differences.insert(differences.end(), lost.begin(), lost.end());
  return differences;
}

// An unchanged adapter gets a plain span. The others get a class, a mark and, where the baseline
// has a partner, that adapter as hover text. A lost one shows "none for" and the baseline's
// ordinal, because the report has no adapter of its own to name. The baseline name arrives already
// escaped.
std::string AdaptersHtml(const std::vector<AdapterDifference>& adapters, const std::string& baseline) {
  std::string html;
  for (const AdapterDifference& entry : adapters) {
    if (entry.change == Change::None) {
      html += "<span class=\"side adapter\">" + AdapterText(*entry.adapter) + "</span>";
      continue;
    }
    html += "<span class=\"side adapter " + std::string(ClassOf(entry.change)) + "\"" +
            (entry.baseline ? " title=\"" + baseline + ": " + AdapterText(*entry.baseline) + "\"" : "") +
            "><span class=\"mark\">" + MarkOf(entry.change) + "</span> " +
            (entry.change == Change::Lost ? "none for " + std::to_string(entry.adapter->ordinal)
                                          : AdapterText(*entry.adapter)) +
            "</span>";
  }
  return html;
}

std::string SettingsHtml(const std::vector<std::string>& settings) {
  // An empty cell still gets its data-label, which stands in for the column head on narrow
  // screens.
  if (settings.empty()) return "<td class=\"none settings\" data-label=\"settings\">none</td>";
  std::string html = "<td class=\"settings\" data-label=\"settings\">";
  for (const std::string& setting : settings) html += "<code>" + HtmlText(setting) + "</code>";
  return html + "</td>";
}

// The first sentence shown, the whole message on hover.
std::string MessageHtml(const std::string& message) {
  // An empty message means that none was kept with the report, so the cell says that instead of
  // staying blank.
  if (message.empty()) return "<td class=\"none message\" data-label=\"final message\">not kept</td>";
  return "<td class=\"message\" data-label=\"final message\" title=\"" + HtmlText(message) + "\">" +
         HtmlText(FirstSentence(message)) + "</td>";
}

// A column's head: the report's name, then its settings and final message when a sweep kept
// them.
std::string ColumnHead(const std::string& name, const ReportBeside& beside) {
  // The name is HTML from ColumnNames and must not be escaped a second time; the settings and the
  // message are raw text and are escaped here.
  std::string head = "<th>" + name;
  for (const std::string& setting : beside.settings) {
    head += "<span class=\"side head-setting\"><code>" + HtmlText(setting) + "</code></span>";
  }
  if (!beside.finalMessage.empty()) {
    head += "<span class=\"side head-message\">" + HtmlText(FirstSentence(beside.finalMessage)) + "</span>";
  }
  return head + "</th>";
}

// One row per report: its name, file, computer, adapters (identities marked against the
// baseline's), candidates, and a sweep's settings and final message.
void ReportsTable(std::string& out, const std::vector<PageReport>& reports,
                  const std::vector<std::string>& names) {
  out += "<div class=\"scroll\"><table id=\"reports\">\n<thead><tr><th>report</th><th>file</th>"
         "<th>computer</th><th>adapters</th><th>candidates</th><th>settings</th>"
         "<th>final message</th></tr></thead>\n<tbody>\n";
  for (size_t i = 0; i < reports.size(); ++i) {
    const ReportDigest& digest = reports[i].digest;
    // The first report is the baseline itself, so its computer name is never marked. A differing
    // name further down carries the baseline's as hover text.
    const std::string computer = digest.computerName == reports[0].digest.computerName || i == 0
                                     ? HtmlText(digest.computerName)
                                     : "<span class=\"changed\" title=\"" + names[0] + ": " +
                                           HtmlText(reports[0].digest.computerName) +
                                           "\"><span class=\"mark\">~</span> " +
                                           HtmlText(digest.computerName) + "</span>";
    // The row id is the target of the adapter links in Differences, which build it from the same
    // Label call. "(baseline)" appears only when there is something to compare with.
    out += "<tr id=\"report-" + Label(i) + "\"><th>" + names[i] +
           (i == 0 && reports.size() > 1 ? " (baseline)" : "") +
           "</th><td data-label=\"file\">" + HtmlText(reports[i].name) +
           "</td><td data-label=\"computer\">" + computer + "</td><td data-label=\"adapters\">" +
           AdaptersHtml(AdapterDifferences(i == 0 ? digest : reports[0].digest, digest), names[0]) +
           "</td><td data-label=\"candidates\">" + std::to_string(digest.candidates) + "</td>" +
           SettingsHtml(reports[i].beside.settings) + MessageHtml(reports[i].beside.finalMessage) +
           "</tr>\n";
  }
  out += "</tbody></table></div>\n";
}

void Legend(std::string& out, const std::string& baseline) {
  out += "<p class=\"legend\">Compared with the baseline " + baseline +
         ": <span class=\"gained\"><span class=\"mark\">" + kMarkGained +
         "</span> gained</span><span class=\"lost\"><span class=\"mark\">" + kMarkLost +
         "</span> lost</span><span class=\"changed\"><span class=\"mark\">" + kMarkChanged +
         "</span> changed</span></p>\n";
}

// A capability's value in one report's column, marked when it differs from the baseline's.
std::string CapabilityCell(const ComparedValue& value, const std::string& baseline,
                           const std::string& baselineName) {
  // An unchanged value needs no hover text, since the baseline column shows the same. An unchanged
  // empty value means that neither side has it.
  if (value.change == Change::None) {
    return value.value.empty() ? "<td class=\"none\">none</td>" : "<td>" + value.value + "</td>";
  }
  return "<td class=\"" + std::string(ClassOf(value.change)) + "\" title=\"" + baselineName + ": " + Shown(baseline) +
         "\"><span class=\"mark\">" + MarkOf(value.change) + "</span> " + Shown(value.value) + "</td>";
}

// A capability row's id: the device section's, then the capability's words joined by '-'.
std::string RowId(const std::string& section, const std::string& capability) {
  // Both the table row and the link in Differences call this, so a change to the scheme reaches
  // both. For example, section "adapter0-HAL" and a capability "a b" give "adapter0-HAL-a-b".
  std::string id = section + "-";
  for (const char c : capability) id += c == ' ' ? '-' : c;
  return id;
}

void CapabilityTable(std::string& out, const ComparedDevice& device, const std::string& section,
                     const std::vector<PageReport>& reports, const std::vector<std::string>& names) {
  out += "<div class=\"scroll\"><table class=\"caps\">\n<thead><tr><th>capability</th>";
  // Names, reports and the values of a row run in the same report order; the shared index is what
  // puts a value under the right head.
  for (size_t i = 0; i < names.size(); ++i) out += ColumnHead(names[i], reports[i].beside);
  out += "</tr></thead>\n<tbody>\n";
  for (const ComparedRow& row : device.capabilities) {
    out += "<tr id=\"" + RowId(section, row.name) + "\"><th>" + row.name + "</th>";
    for (const ComparedValue& value : row.values) {
      // Value 0 is the baseline's own, passed along with each cell so that a marked one can show
      // what it differs from.
      out += CapabilityCell(value, row.values[0].value, names[0]);
    }
    out += "</tr>\n";
  }
  out += "</tbody></table></div>\n";
}

// Another report's side of a grid cell, shown only when it differs from the baseline's.
std::string SideHtml(const std::string& label, const ComparedValue& value) {
  // The empty string is a signal to GridCell: when no report returns anything, the cell stays in
  // its short form.
  if (value.change == Change::None) return "";
  return "<span class=\"side " + std::string(ClassOf(value.change)) + "\"><span class=\"mark\">" +
         MarkOf(value.change) + "</span> " + label + ": " +
         (value.value.empty() ? "none" : CellHtml(value.value)) + "</span>";
}

void GridCell(std::string& out, const ComparedRow& cell, D3DFORMAT row, D3DFORMAT column,
              const std::vector<std::string>& names) {
  const std::string& baseline = cell.values[0].value;
  std::string sides;
  // Starts at 1 because value 0 is the baseline, which the cell shows separately.
  for (size_t i = 1; i < cell.values.size(); ++i) sides += SideHtml(names[i], cell.values[i]);
  out += "<td data-display=\"" + FormatLabel(row) + "\" data-back-buffer=\"" + FormatLabel(column) + "\"" +
         (sides.empty() ? "" : " class=\"differs\"") + ">";
  // If all reports agree, one value stands for them all, or a dash when none has candidates there.
  // Otherwise the baseline is named first and the differing reports follow; a report left out of
  // such a cell agrees with the baseline.
  if (sides.empty()) {
    out += baseline.empty() ? "&ndash;" : CellHtml(baseline);
  } else {
    out += "<span class=\"side\">" + names[0] + ": " + (baseline.empty() ? std::string("none") : CellHtml(baseline)) +
           "</span>" + sides;
  }
  out += "</td>";
}

std::string DisplayFormatHtml(D3DFORMAT format) {
  // A result of 0 leaves the bit depth out, so the label then stands alone.
  const unsigned bits = report_grammar::FormatPixelBits(format);
  return FormatLabel(format) + (bits ? " (" + std::to_string(bits) + "-bit)" : "");
}

// Display format against back-buffer format, every report's cell against the baseline's.
void FormatGrid(std::string& out, const ComparedDevice& device, const std::string& section,
                const std::vector<std::string>& names) {
  const GridAxes& axes = device.axes;
  out += "<div class=\"scroll\"><table class=\"grid\" id=\"" + section +
         "-grid\">\n<thead><tr><th>display \\ back buffer</th>";
  for (D3DFORMAT column : axes.columns) out += "<th>" + FormatLabel(column) + "</th>";
  out += "</tr></thead>\n<tbody>\n";
  // The row and column indexes address both the axes and the device's cells, so the headings and
  // the cells have to keep the same order.
  for (size_t r = 0; r < axes.rows.size(); ++r) {
    out += "<tr><th>" + DisplayFormatHtml(axes.rows[r]) + "</th>";
    for (size_t c = 0; c < axes.columns.size(); ++c) {
      GridCell(out, device.GridCell(r, c), axes.rows[r], axes.columns[c], names);
    }
    out += "</tr>\n";
  }
  out += std::string("</tbody></table></div>\n") + kGridLegend;
}

// "Adapter 0, HAL", with where a report keeps the adapter under another ordinal ("adapter 1
// in B"), or whose own it is when the baseline has no partner for it ("Adapter 3 of C").
std::string DeviceTitle(const ComparedDevice& device, const std::vector<std::string>& names,
                        std::string& id) {
  const std::string type = DeviceTypeLabel(device.deviceType);
  const std::string ordinal = std::to_string(device.ordinal);
  // This id is also the prefix of the capability row ids and the grid id, so it has to be unique
  // on the page. Adapter 0 as HAL gives "adapter0-HAL"; an adapter 3 that only belongs to the
  // third report gives "adapter3-HAL-C", which keeps it apart from the baseline's adapter 3.
  id = "adapter" + ordinal + "-" + type + (device.owner ? "-" + Label(*device.owner) : "");
  std::string title = "Adapter " + ordinal + (device.owner ? " of " + names[*device.owner] : "");
  std::string moved;
  for (size_t i = 0; i < device.ordinals.size(); ++i) {
    // Skips reports without this device and those that keep it under the title's ordinal. If the
    // title says 0 and the second report has it at 1, the result is "Adapter 0, HAL (adapter 1 in
    // B)" when that report's column is named B.
    if (!device.ordinals[i] || *device.ordinals[i] == device.ordinal) continue;
    moved += (moved.empty() ? "" : ", ") + std::string("adapter ") +
             std::to_string(*device.ordinals[i]) + " in " + names[i];
  }
  return title + ", " + type + (moved.empty() ? "" : " (" + moved + ")");
}

void DeviceSection(std::string& out, const ComparedDevice& device,
                   const std::vector<PageReport>& reports, const std::vector<std::string>& names) {
  std::string id;
  // DeviceTitle also fills in the id, so it has to run before the section tag and the two tables
  // that use it.
  const std::string title = DeviceTitle(device, names, id);
  out += "<section class=\"device\" id=\"" + id + "\">\n<h2>" + title + "</h2>\n";
  CapabilityTable(out, device, id, reports, names);
  FormatGrid(out, device, id, names);
  out += "</section>\n";
}

// Every report's candidate lines, folded, as Capscout writes them.
void CandidateLines(std::string& out, const std::vector<PageReport>& reports,
                    const std::vector<std::string>& names) {
  out += "<h2>Candidate lines</h2>\n";
  // One buffer serves all lines. Each candidate overwrites it, so its text is escaped and appended
  // to the page before the next one is composed.
  char line[kCapsLineSize];
  for (size_t i = 0; i < reports.size(); ++i) {
    const ReportDocument& document = reports[i].document;
    out += "<details><summary>" + names[i] + ": " + std::to_string(document.candidates.size()) +
           " candidate lines of " + HtmlText(reports[i].name) + "</summary>\n<pre>";
    for (const CandidateRecord& candidate : document.candidates) {
      report_grammar::ComposeCapsFields(line, sizeof(line), candidate.fields);
      out += HtmlText(line);
    }
    out += "</pre></details>\n";
  }
}

// The href is an id without its '#', and where and what are HTML already, so callers escape report
// text before passing it in.
std::string DifferenceItem(Change change, const std::string& href, const std::string& where,
                           const std::string& what) {
  return "<li class=\"" + std::string(ClassOf(change)) + "\"><span class=\"mark\">" +
         MarkOf(change) + "</span> <a href=\"#" + href + "\">" + where + "</a>: " + what + "</li>\n";
}

// Which way a grid moved in one report: lost when a cell was, else changed, else gained.
Change GridChange(const ComparedDevice& device, size_t report, size_t* cells) {
  // The count covers changes of each kind, but the result names one direction, with a loss
  // outweighing the rest. One lost cell and three gained ones give 4 cells and Lost; two gained
  // and one changed give 3 and Changed.
  bool lost = false, changed = false;
  *cells = 0;
  for (const ComparedRow& cell : device.cells) {
    const Change change = cell.values[report].change;
    if (change == Change::None) continue;
    ++*cells;
    lost = lost || change == Change::Lost;
    changed = changed || change == Change::Changed;
  }
  if (*cells == 0) return Change::None;
  return lost ? Change::Lost : changed ? Change::Changed : Change::Gained;
}

// What differs from the baseline, each linked to where the page shows it: adapter identities,
// then per device type its capabilities and its grid, report by report.
void Differences(std::string& out, const std::vector<PageReport>& reports,
                 const std::vector<ComparedDevice>& devices, const std::vector<std::string>& names) {
  // The items are collected before the section is opened, because an empty string decides between
  // the "None" sentence and the list.
  std::string items;
  for (size_t i = 1; i < reports.size(); ++i) {
    // Repeats the comparison that ReportsTable makes for its cells, so the list and the marks in
    // the table agree.
    for (const AdapterDifference& entry : AdapterDifferences(reports[0].digest, reports[i].digest)) {
      if (entry.change == Change::None) continue;
      const std::string what =
          entry.change == Change::Changed ? AdapterText(*entry.baseline) + " &rarr; " + AdapterText(*entry.adapter)
          : entry.change == Change::Gained ? AdapterText(*entry.adapter) + " is new"
                                           : AdapterText(*entry.adapter) + " is gone";
      items += DifferenceItem(entry.change, "report-" + Label(i), names[i] + ", adapter", what);
    }
  }
  for (const ComparedDevice& device : devices) {
    std::string id;
    // Called with the same arguments as in DeviceSection, so the id here equals the one the
    // section gets and the links reach it.
    const std::string title = DeviceTitle(device, names, id);
    // A device type one side has not at all is one difference, not one per capability.
    std::vector<bool> whole(reports.size(), false);
    for (size_t i = 1; i < reports.size(); ++i) {
      // Equal means both have the device or neither does, and then there is no whole difference.
      // If the baseline lacks it, B has it and C does not, B gets one "gained" item and C gets
      // none.
      if (device.ordinals[0].has_value() == device.ordinals[i].has_value()) continue;
      whole[i] = true;
      items += device.ordinals[i]
                   ? DifferenceItem(Change::Gained, id, title, names[i] + " has it, the baseline not")
                   : DifferenceItem(Change::Lost, id, title, names[i] + " has none of it");
    }
    for (const ComparedRow& row : device.capabilities) {
      for (size_t i = 1; i < row.values.size(); ++i) {
        // Reports already listed as a whole are skipped, here and in the grid loop below, so that
        // one missing device does not fill the list with its capabilities and cells.
        if (whole[i] || row.values[i].change == Change::None) continue;
        items += DifferenceItem(row.values[i].change, RowId(id, row.name), title + ", " + row.name,
                                names[i] + ": " + Shown(row.values[0].value) + " &rarr; " +
                                    Shown(row.values[i].value));
      }
    }
    for (size_t i = 1; i < reports.size(); ++i) {
      if (whole[i]) continue;
      size_t cells = 0;
      const Change change = GridChange(device, i, &cells);
      if (change == Change::None) continue;
      // The grid gets one item per report with a count, not one per cell, and links to the table
      // id that FormatGrid writes.
      items += DifferenceItem(change, id + "-grid", title + ", formats",
                              names[i] + ": " + std::to_string(cells) +
                                  (cells == 1 ? " cell differs" : " cells differ"));
    }
  }
  out += "<section id=\"differences\">\n<h2>Differences from the baseline " + names[0] + "</h2>\n";
  out += items.empty() ? "<p>None: every report offers what the baseline offers.</p>\n"
                       : "<ol>\n" + items + "</ol>\n";
  out += "</section>\n";
}

// Holds pointers into the reports, which must stay in place and unchanged in size while the
// pointers are in use.
std::vector<const ReportDigest*> DigestsOf(const std::vector<PageReport>& reports) {
  std::vector<const ReportDigest*> digests;
  for (const PageReport& report : reports) digests.push_back(&report.digest);
  return digests;
}

}  // namespace

// Needs just the names, since no report content is shown. PageHtml does not test the limit itself,
// so choosing between the two pages is up to the caller. The names are raw here and are escaped as
// they are listed.
std::string TooManyReportsPageHtml(const std::vector<std::string>& names) {
  std::string out;
  Head(out, "Capscout: " + std::to_string(names.size()) + " reports, more than one page can show");
  out += "<p>A page shows at most " + std::to_string(kMostReportsOnAPage) +
         " reports side by side; the differences of " + std::to_string(names.size()) +
         " would fill megabytes that nobody reads. For many machines' reports, a fleet store answers what "
         "share meets your requirements, which machines miss them and why, and what changed on each:</p>\n"
         "<pre>capscout-fleet add fleet.db REPORT...\ncapscout-fleet html fleet.db [REQUIREMENT...] -o fleet.html"
         "</pre>\n<p>or compare two at a time with <code>capscout-report compare A B</code>.</p>\n"
         "<details><summary>The " + std::to_string(names.size()) + " reports given</summary>\n<ol>\n";
  for (const std::string& name : names) out += "<li>" + HtmlText(name) + "</li>\n";
  return out + "</ol>\n</details>\n</body>\n</html>\n";
}

std::string PageHtml(const std::vector<PageReport>& reports) {
  // The comparison and the names are worked out once and handed to the sections, so the list, the
  // tables and the titles speak of the same devices in the same order. The first report is the
  // baseline for both.
  const std::vector<ComparedDevice> devices = CompareWithBaseline(DigestsOf(reports));
  const std::vector<std::string> names = ColumnNames(reports);
  std::string out;
  Head(out, PageTitle(reports));
  // A single report has nothing to be compared with, so the list of differences and the legend are
  // left out.
  if (reports.size() > 1) Differences(out, reports, devices, names);
  ReportsTable(out, reports, names);
  if (reports.size() > 1) Legend(out, names[0]);
  if (devices.empty()) {
    // One report with a problem is enough to choose the wording about unread lines, because it
    // would then be wrong to say that each report holds only its header.
    const bool unread = std::any_of(reports.begin(), reports.end(),
                                    [](const PageReport& report) { return !report.digest.problems.empty(); });
    out += unread ? kNoCandidateRead : kNoCandidates;
  }
  // With no devices this loop adds nothing, and the message above takes the place of the sections.
  // The folded lines still follow, with a count of candidates for each report.
  for (const ComparedDevice& device : devices) DeviceSection(out, device, reports, names);
  CandidateLines(out, reports, names);
  out += "</body>\n</html>\n";
  return out;
}

}  // namespace report_reader
