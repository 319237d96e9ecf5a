/*
 * Builds the fleet's HTML page as one string: a contents list, the sections on requirements when
 * there are any, then a section for each coverage breakdown. FleetPageHtml wraps FleetPageSections
 * in a full document with its style, and the section functions can also be called one by one.
 * Small helpers open and close the tables and sections, so what one opens the caller must close.
 * Numbers and verdicts arrive already computed in FleetPage; the code here groups, scales and
 * words them. ContentsOf and FleetPageSections decide separately which sections exist and must
 * agree, or a contents link leads nowhere.
 */
#include "fleet/fleet_page.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>

#include "fleet/fleet_identity.h"
#include "report_reader/html_text.h"
#include "requirements/requirement_reader.h"

namespace fleet {

namespace {

// Wide tables scroll inside their own box (div.wide), never the page; names and dates keep their
// words whole, and only the store's path may break anywhere.
const char kStyle[] = R"(
body { font: 15px/1.45 system-ui, sans-serif; margin: 1.5rem auto; max-width: 70rem; padding: 0 1rem; color: #1a1a1a; }
h1 { font-size: 1.5rem; margin-bottom: .3rem; }
h2 { font-size: 1.15rem; margin: 2rem 0 .5rem; border-bottom: 1px solid #bbb; }
.wide { max-width: 100%; overflow-x: auto; }
table { border-collapse: collapse; margin: .4rem 0 1rem; }
table.bars { width: 100%; max-width: 46rem; }
th, td { border: 1px solid #bbb; padding: .2rem .5rem; text-align: left; vertical-align: middle; }
thead th { background: #eee; }
td.count, td.share { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
td.bar { width: 35%; }
.track { background: #eee; height: .9rem; width: 100%; min-width: 3rem; max-width: 15rem; border: 1px solid #999; }
.fill { background: #1d4ed8; height: 100%; }
.miss .fill { background: #c2410c; background-image: repeating-linear-gradient(45deg, transparent 0 4px, rgba(255,255,255,.45) 4px 8px); }
.name, .date, td.date { white-space: nowrap; }
.path { overflow-wrap: anywhere; }
.verdict { font-size: 1.1rem; }
.note { color: #555; }
nav#contents ul { padding-left: 1.2rem; margin: .3rem 0; }
svg.over-time { width: 100%; max-width: 40rem; height: auto; display: block; }
svg.over-time .line { fill: none; stroke: #1d4ed8; stroke-width: 2; }
svg.over-time .point { fill: #1d4ed8; }
svg.over-time .axis { stroke: #999; stroke-width: 1; }
svg.over-time text { font-size: 11px; fill: #333; }
details summary { cursor: pointer; font-weight: 600; margin: .5rem 0; }
@media print { body { max-width: none; font-size: 11px; } .fill { print-color-adjust: exact; -webkit-print-color-adjust: exact; } details > * { display: none; } }
)";

// Machine names, adapter descriptions, dates and requirement texts go through here before they
// join the markup; a new cell holding such text should too.
std::string Text(const std::string& text) { return report_reader::HtmlText(text); }

// A machine's name, kept on one line.
std::string Name(const std::string& name) { return "<span class=\"name\">" + Text(name) + "</span>"; }

// A store's path or location: a long one may break anywhere rather than widen the page.
std::string Path(const std::string& path) { return "<span class=\"path\">" + Text(path) + "</span>"; }

std::string Width(size_t count, size_t total) {
  char text[32];
  // The zero test avoids dividing by an empty total. Starting with 100.0 makes the whole sum
  // floating point, so 1 of 3 gives "33.3%" and not 0. The result is a CSS width, so its form must
  // stay a plain number and a percent sign.
  std::snprintf(text, sizeof(text), "%.1f%%", total == 0 ? 0.0 : 100.0 * count / total);
  return text;
}

std::string Unit(Counting counting) { return counting == Counting::Machines ? "machines" : "reports"; }

// A row of label, count, share and a bar; `kind` is "meet" or "miss".
std::string BarRow(const std::string& label, size_t count, size_t total, const char* kind,
                   const std::string& link = "") {
  // An empty link gives a plain label. The link goes through Text as well, since it lands inside a
  // quoted attribute.
  const std::string cell = link.empty() ? Text(label) : "<a href=\"" + Text(link) + "\">" + Text(label) + "</a>";
  // The row's class picks the bar's look in kStyle: "miss" turns the fill orange and striped, any
  // other kind keeps the plain blue. The share stands both as text and as the bar's aria-label, so
  // the bar is not the sole carrier of the number.
  return "<tr class=\"" + std::string(kind) + "\"><td>" + cell + "</td><td class=\"count\">" +
         std::to_string(count) + "</td><td class=\"share\">" + Percent(count, total) +
         "</td><td class=\"bar\"><div class=\"track\" role=\"img\" aria-label=\"" + Percent(count, total) +
         "\"><div class=\"fill\" style=\"width: " + Width(count, total) + "\"></div></div></td></tr>\n";
}

// Opens the div, table and tbody that kTableEnd closes. The fourth heading is empty because the
// bar column needs none. `count` is put in as it stands, so pass a literal.
std::string TableHead(const std::string& first, const char* count = "count") {
  return "<div class=\"wide\"><table class=\"bars\"><thead><tr><th>" + Text(first) + "</th><th>" + count +
         "</th><th>share</th><th></th></tr></thead><tbody>\n";
}

// A table of text columns in its own scrolling box.
std::string TableStart(const std::string& id, const std::vector<const char*>& columns) {
  // An empty id leaves the attribute out, so several tables without a name do not share an empty
  // one.
  std::string html = "<div class=\"wide\"><table" + (id.empty() ? std::string() : " id=\"" + id + "\"") + "><thead><tr>";
  for (const char* column : columns) html += "<th>" + std::string(column) + "</th>";
  return html + "</tr></thead><tbody>\n";
}

// Closes what TableHead and TableStart open, in reverse order; both must go on opening the same
// three elements.
const char kTableEnd[] = "</tbody></table></div>\n";

// The title is inserted as markup, so a caller with text from outside passes it through Text
// first, as VerdictSection does. The caller also writes the closing section tag.
std::string SectionStart(const char* id, const std::string& title) {
  return "<section id=\"" + std::string(id) + "\"><h2>" + title + "</h2>\n";
}

// A machine's name, marked as list marks it when its reports share no adapter from one to the
// next (two PCs of one name?), the mark's meaning in its title.
std::string MachineName(const MachineEntry& machine) {
  const std::string mark = IdentityMark(machine);
  if (mark.empty()) return Name(machine.name);
  // A space is written before the abbr, and the mark's own first character is cut. substr(1) stays
  // in range because an empty mark has already returned.
  return Name(machine.name) + " <abbr class=\"identity\" title=\"" + Text(kIdentityMarkMeaning) + "\">" +
         Text(mark.substr(1)) + "</abbr>";
}

// Machines' names, each kept whole, the list breaking between them.
std::string NameList(const std::vector<const MachineEntry*>& machines) {
  std::string html;
  for (const MachineEntry* machine : machines) html += (html.empty() ? "" : ", ") + MachineName(*machine);
  return html;
}

// What a missing machine misses, as one group's label: its missed requirements, or why it has
// none to miss.
std::string NeedsMissed(const ProfileJudgement& j, const requirements::RequirementList& list) {
  // These labels are the keys GroupTable groups by, so the two cases without a candidate form two
  // groups of their own instead of one with an empty label.
  if (!j.nearest) return j.referenceLeftOut ? "(no candidate but REF ones)" : "(no candidate at all)";
  std::string text;
  // Two machines fall into one group only when the joined text is equal, so the same requirements
  // must come in the same order.
  for (const size_t r : j.missed) text += (text.empty() ? "" : " and ") + list[r].text;
  return text;
}

// The adapter and driver a missing machine misses on: that of its nearest candidate.
std::string MissedOn(const ProfileJudgement& j) {
  if (!j.nearest) return "(no candidate)";
  // The ordinal may have no adapter to go with it; the number then stands in, so the machine still
  // gets a group.
  const AdapterIdentity* adapter = AdapterAt(*j.profile, j.nearestOrdinal);
  if (adapter == nullptr) return "adapter " + std::to_string(j.nearestOrdinal) + " (no adapter line)";
  return "'" + adapter->description + "' " + adapter->driver;
}

// Machines grouped by a label, the largest group first, then by label; each with its count and
// its machines' names.
std::string GroupTable(const char* id, const char* what, const std::vector<MachineVerdict>& machines,
                       const std::function<std::string(const ProfileJudgement&)>& labelOf) {
  // The map collects machines under equal labels and yields the labels in order. Pointers are
  // kept, not copies, so the entries must outlive this call.
  std::map<std::string, std::vector<const MachineEntry*>> groups;
  for (const MachineVerdict& m : machines) groups[labelOf(*m.judgement)].push_back(m.machine);
  std::vector<std::pair<std::string, std::vector<const MachineEntry*>>> ordered(groups.begin(), groups.end());
  // A stable sort by size keeps the map's label order among equal groups: a with 2, b with 5 and c
  // with 2 come out as b, a, c. A plain sort could swap a and c.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
  std::string html = TableStart(id, {what, "machines", "which"});
  for (const auto& group : ordered) {
    html += "<tr><td>" + Text(group.first) + "</td><td class=\"count\">" + std::to_string(group.second.size()) +
            "</td><td>" + NameList(group.second) + "</td></tr>\n";
  }
  return html + kTableEnd;
}

// The chart's frame: a plot of kChartWidth by kChartHeight inside margins for the labels.
constexpr double kChartWidth = 520, kChartHeight = 160, kChartLeft = 44, kChartTop = 12;

// One decimal is enough for positions in the chart and keeps the markup short.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f", value);
  return text;
}

// One line of the share per month, a point for each month with its numbers as its title.
std::string ShareChart(const std::vector<MonthShare>& months, Counting counting) {
  // The plot's right edge is 44 + 520 = 564 and its bottom 12 + 160 = 172. The view box adds 16 on
  // the right and 34 below, giving 580 by 206, the lower strip leaving room for the month names.
  const double right = kChartLeft + kChartWidth, bottom = kChartTop + kChartHeight;
  std::string svg = "<svg class=\"over-time\" id=\"over-time-chart\" viewBox=\"0 0 " + Number(right + 16) + " " +
                    Number(bottom + 34) + "\" role=\"img\" aria-label=\"the share that meets them, by month\">\n";
  // SVG's y grows downwards, so heights are taken off the bottom: 0% lies at 172, 50% at 92 and
  // 100% at 12.
  for (const int percent : {0, 50, 100}) {
    const std::string y = Number(bottom - kChartHeight * percent / 100);
    svg += "<line class=\"axis\" x1=\"" + Number(kChartLeft) + "\" y1=\"" + y + "\" x2=\"" + Number(right) +
           "\" y2=\"" + y + "\"/><text x=\"" + Number(kChartLeft - 6) + "\" y=\"" + y +
           "\" text-anchor=\"end\" dominant-baseline=\"middle\">" + std::to_string(percent) + "%</text>\n";
  }
  // Gathered apart from `svg`, because SVG paints in document order: the marks are added after the
  // line, so the points lie on top of it.
  std::string points, marks;
  for (size_t i = 0; i < months.size(); ++i) {
    const MonthShare& month = months[i];
    // A single month sits in the middle, at 304, since size() - 1 would be a division by zero.
    // Three months fall at 44, 304 and 564.
    const double x = months.size() == 1 ? kChartLeft + kChartWidth / 2
                                        : kChartLeft + kChartWidth * static_cast<double>(i) / (months.size() - 1);
    // A month with no machines counted is drawn at 0% instead of dividing by zero.
    const double share = month.machines == 0 ? 0.0 : static_cast<double>(month.meeting) / month.machines;
    const double y = bottom - kChartHeight * share;
    points += (points.empty() ? "" : " ") + Number(x) + "," + Number(y);
    marks += "<circle class=\"point\" cx=\"" + Number(x) + "\" cy=\"" + Number(y) + "\" r=\"4\"><title>" +
             Text(month.month) + ": " + std::to_string(month.meeting) + " of " + std::to_string(month.machines) +
             " " + Unit(counting) + " (" + Percent(month.meeting, month.machines) + ")</title></circle>\n";
    // The first and the last month are named, and between them as many as fit.
    const size_t every = std::max<size_t>(1, (months.size() + 5) / 6);
    // `every` is the number of months divided by six, rounded up. For 22 months it is 4, so months
    // 0, 4, 8, 12 and 16 are named, and the last, 21. Month 20 is passed over because 20 + 2 is
    // not below 22: its name would run into the last one.
    if (i == 0 || i + 1 == months.size() || (i % every == 0 && i + every / 2 < months.size())) {
      svg += "<text x=\"" + Number(x) + "\" y=\"" + Number(bottom + 18) + "\" text-anchor=\"middle\">" +
             Text(month.month) + "</text>\n";
    }
  }
  // One point makes no line, so a single month shows just its mark.
  if (months.size() > 1) svg += "<polyline class=\"line\" points=\"" + points + "\"/>\n";
  return svg + marks + "</svg>\n";
}

// The id is a link target and must equal the id that the section itself writes.
struct ContentsEntry {
  std::string id, title;
};

// The sections the page holds, in order, for its contents.
std::vector<ContentsEntry> ContentsOf(const FleetPage& page) {
  std::vector<ContentsEntry> entries;
  if (page.requirements != nullptr) {
    entries = {{"requirements", "The verdict"},
               {"over-time", "The share that meets them, by month"},
               {"adapters-meeting", "Meeting them, by adapter and driver"},
               {"missed-requirements", "Missed, by requirement"},
               {"missing-groups", "The machines that miss them, by what they miss and by adapter"},
               {"missing-machines", "The machines that miss them, and why"},
               {"meeting-machines", "The machines that meet them"}};
    // Erased from the back, so the lower positions still hold: 6 is meeting-machines, 4
    // missing-groups, and over-time at 1 goes last. Adding or moving an entry above means changing
    // these numbers. The entry missing-machines stays, because FleetPageSections still writes a
    // section of that id around `missingElsewhere`.
    if (!page.missingElsewhere.empty()) {
      entries.erase(entries.begin() + 6);
      entries.erase(entries.begin() + 4);
    }
    if (page.overTime.empty()) entries.erase(entries.begin() + 1);
  }
  // A breakdown's name serves as its section's id, so it must differ from the other breakdowns'
  // names and from the ids above.
  for (const Breakdown& b : page.coverage.breakdowns) entries.push_back({b.name, std::string("Coverage: ") + b.title});
  return entries;
}

}  // namespace

// The same style FleetPageHtml embeds, for use where the sections are placed in another page.
std::string FleetPageStyle() { return kStyle; }

std::string ContentsNav(const FleetPage& page) {
  std::string html = "<nav id=\"contents\"><h2>Contents</h2>\n<ul>\n";
  for (const ContentsEntry& entry : ContentsOf(page)) {
    html += "<li><a href=\"#" + entry.id + "\">" + Text(entry.title) + "</a></li>\n";
  }
  return html + "</ul></nav>\n";
}

std::string VerdictSection(const RequirementCoverage& c) {
  std::string html = SectionStart("requirements", "Requirements: " + Text(requirements::RequirementsText(c.requirements)));
  // The number that miss is worked out as total less meeting, here and in the bar below, so the
  // two rows add up to the total.
  html += "<p class=\"verdict\"><strong class=\"meeting\">" + std::to_string(c.meeting) + "</strong> of " +
          std::to_string(c.total) + " " + Unit(c.counting) + " meet them (" + Percent(c.meeting, c.total) +
          "); <strong class=\"missing\">" + std::to_string(c.total - c.meeting) + "</strong> miss them.</p>\n";
  html += TableHead("") + BarRow("meet them", c.meeting, c.total, "meet") +
          BarRow("miss them", c.total - c.meeting, c.total, "miss") + kTableEnd;
  // Left out at zero, when ReferenceLeftOutLine would return nothing and leave an empty paragraph.
  if (c.referenceLeftOut > 0) {
    html += "<p class=\"note\" id=\"reference-left-out\">" +
            Text(ReferenceLeftOutLine(c.referenceLeftOut, c.counting)) + "</p>\n";
  }
  // Appears only when some verdicts are unsure: 10 meeting with 7 surely gives a note about 3.
  if (c.surely != c.meeting) {
    html += "<p class=\"note\">" + std::to_string(c.meeting - c.surely) +
            " of those meeting them only may: their report's format words stand for several formats, one of "
            "them the one asked for.</p>\n";
  }
  return html + "</section>\n";
}

// FleetPageSections calls this only when there are months; an empty list would give a chart with
// its axis and no points.
std::string OverTimeSection(const std::vector<MonthShare>& months, Counting counting) {
  std::string html = SectionStart("over-time", "The share that meets them, by month");
  html += "<p class=\"note\">Each month counts every machine on its report as of the end of that month; a "
          "machine with no report yet is not counted.</p>\n" + ShareChart(months, counting);
  // Repeats the chart's numbers as a table, folded away. The print rules in kStyle hide what a
  // details element holds, so the table stays off paper.
  html += "<details id=\"over-time-numbers\"><summary>The numbers</summary>\n" +
          TableStart("", {"month", "counted", "meet them", "share"});
  for (const MonthShare& month : months) {
    html += "<tr><td class=\"date\">" + Text(month.month) + "</td><td class=\"count\">" +
            std::to_string(month.machines) + "</td><td class=\"count\">" + std::to_string(month.meeting) +
            "</td><td class=\"share\">" + Percent(month.meeting, month.machines) + "</td></tr>\n";
  }
  return html + kTableEnd + "</details>\n</section>\n";
}

// Bars are scaled to the machines with the adapter, not the fleet: meeting on 3 of 4 fills three
// quarters. The label carries that 4, since the count column shows the 3.
std::string AdaptersMeetingSection(const RequirementCoverage& c) {
  std::string html = SectionStart("adapters-meeting", "Meeting them, by adapter and driver") +
                     TableHead("adapter and driver (machines with it)", "meet on it");
  for (const AdapterMeeting& a : c.adapters) {
    html += BarRow("'" + a.description + "' " + a.driver + " (" + std::to_string(a.with) + ")", a.meeting,
                   a.with, "meet");
  }
  return html + kTableEnd + "</section>\n";
}

std::string MissedRequirementsSection(const RequirementCoverage& c) {
  std::string html = SectionStart("missed-requirements", "Missed, by requirement") +
                     "<p class=\"note\">A machine that misses on several requirements counts under each, on its "
                     "nearest candidate.</p>\n" + TableHead("requirement");
  // `missing` runs parallel to `requirements`. Shares are of the whole total, and because one
  // machine may count in several rows they need not add up to the share that miss.
  for (size_t i = 0; i < c.requirements.size(); ++i) {
    html += BarRow(c.requirements[i].text, c.missing[i], c.total, "miss");
  }
  if (c.missingWithoutCandidates > 0) {
    html += BarRow("(no candidate at all)", c.missingWithoutCandidates, c.total, "miss");
  }
  return html + kTableEnd + "</section>\n";
}

// Expects machines that miss, as it does not test `met` itself. Both tables group the same
// machines, so each table's counts add up to missing.size().
std::string MissingGroupsSection(const std::vector<MachineVerdict>& missing,
                                 const requirements::RequirementList& list) {
  std::string html = SectionStart("missing-groups", "The machines that miss them, by what they miss and by adapter");
  if (missing.empty()) return html + "<p>None.</p>\n</section>\n";
  html += "<p class=\"note\">Each machine once, by what its nearest candidate misses, and by the adapter and "
          "driver of that candidate.</p>\n";
  // The lambda holds `list` by reference, which is fine because GroupTable uses it before
  // returning.
  html += GroupTable("missing-by-need", "what they miss", missing,
                     [&](const ProfileJudgement& j) { return NeedsMissed(j, list); });
  return html + GroupTable("missing-by-adapter", "adapter and driver", missing, MissedOn) + "</section>\n";
}

std::string MissingMachinesSection(const std::vector<MachineVerdict>& missing) {
  std::string html = SectionStart("missing-machines", "The machines that miss them, and why");
  if (missing.empty()) return html + "<p>None.</p>\n</section>\n";
  html += TableStart("missing-machines-table", {"machine", "date", "nearest candidate and what it misses"});
  // Rows keep the order of the vector; any sorting is up to the caller.
  for (const MachineVerdict& m : missing) {
    html += "<tr><td class=\"machine\">" + MachineName(*m.machine) + "</td><td class=\"date\">" +
            Text(m.machine->current.date) + "</td><td>" + Text(MissText(*m.judgement)) + "</td></tr>\n";
  }
  return html + kTableEnd + "</section>\n";
}

std::string MeetingMachinesSection(const std::vector<MachineVerdict>& meeting) {
  std::string html = SectionStart("meeting-machines", "The machines that meet them");
  if (meeting.empty()) return html + "<p>None.</p>\n</section>\n";
  // Folded, with the number in the summary, so a long list of machines without problems does not
  // fill the page.
  html += "<details id=\"meeting-machines-list\"><summary>The " + std::to_string(meeting.size()) +
          (meeting.size() == 1 ? " machine" : " machines") + " that meet them</summary>\n" +
          TableStart("", {"machine", "date", "meets on"});
  for (const MachineVerdict& m : meeting) {
    html += "<tr><td class=\"machine\">" + MachineName(*m.machine) + "</td><td class=\"date\">" +
            Text(m.machine->current.date) + "</td><td>" + Text(MeetsOnText(*m.judgement)) + "</td></tr>\n";
  }
  return html + kTableEnd + "</details>\n</section>\n";
}

// Numbered from 1: index 0 of a breakdown named "x" gives "x-1". The page that `shareLinks` points
// to has to use the same anchors, in the same order of shares, or the links miss their rows.
std::string ShareAnchor(const Breakdown& breakdown, size_t index) {
  return std::string(breakdown.name) + "-" + std::to_string(index + 1);
}

// `total` is the fleet's, not the sum of the shares, so the bars need not add up to 100%. With an
// empty `shareLinks` the labels are plain text. "meet" is passed just for the plain bar colour and
// says nothing of requirements.
std::string BreakdownSection(const Breakdown& breakdown, size_t total, const std::string& shareLinks) {
  std::string html = "<section class=\"breakdown\" id=\"" + std::string(breakdown.name) + "\"><h2>" +
                     Text(breakdown.title) + "</h2>\n" + TableHead(breakdown.title);
  for (size_t i = 0; i < breakdown.shares.size(); ++i) {
    const Share& share = breakdown.shares[i];
    const std::string link = shareLinks.empty() ? "" : shareLinks + "#" + ShareAnchor(breakdown, i);
    html += BarRow(share.label, share.count, total, "meet", link);
  }
  return html + kTableEnd + "</section>\n";
}

// The conditions and the order here mirror ContentsOf; change both together.
std::string FleetPageSections(const FleetPage& page) {
  std::string html = ContentsNav(page);
  // Null when no requirements were asked about: the page then holds the contents and the
  // breakdowns.
  if (const RequirementCoverage* c = page.requirements) {
    html += VerdictSection(*c);
    if (!page.overTime.empty()) html += OverTimeSection(page.overTime, Counting::Machines);
    html += AdaptersMeetingSection(*c) + MissedRequirementsSection(*c);
    // `missingElsewhere` is markup and goes in as it stands, so its maker must have escaped any
    // text in it. It takes the place of the groups and both machine lists.
    if (!page.missingElsewhere.empty()) {
      html += SectionStart("missing-machines", "The machines that miss them, and why") + page.missingElsewhere +
              "</section>\n";
    } else {
      html += MissingGroupsSection(page.missing, c->requirements) + MissingMachinesSection(page.missing) +
              MeetingMachinesSection(page.meeting);
    }
  }
  for (const Breakdown& b : page.coverage.breakdowns) html += BreakdownSection(b, page.coverage.total, page.shareLinks);
  return html;
}

std::string FleetPageHtml(const FleetPage& page) {
  const Coverage& coverage = page.coverage;
  // The policy in the head blocks loading anything and allows inline styles alone. The style
  // element and the bars' width attributes depend on that one exception; a script, image or font
  // added to the page would not load until the policy names it.
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
      "<title>Capscout fleet: " + Text(CoverageHeading(coverage.counting, coverage.total)) + "</title>\n<style>" +
      kStyle + "</style></head><body>\n<h1>Capscout fleet</h1>\n<p>" + Path(page.store) + ": " +
      Text(CoverageHeading(coverage.counting, coverage.total)) + ".</p>\n";
  return html + FleetPageSections(page) + "</body></html>\n";
}

}  // namespace fleet
