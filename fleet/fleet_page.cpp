#include "fleet/fleet_page.h"

#include <cstdio>

#include "fleet/fleet_identity.h"
#include "report_reader/html_text.h"
#include "requirements/requirement_reader.h"

namespace fleet {

namespace {

const char kStyle[] = R"(
body { font: 15px/1.45 system-ui, sans-serif; margin: 1.5rem auto; max-width: 70rem; padding: 0 1rem; color: #1a1a1a; }
h1 { font-size: 1.5rem; margin-bottom: .3rem; }
h2 { font-size: 1.15rem; margin: 2rem 0 .5rem; border-bottom: 1px solid #bbb; }
table { border-collapse: collapse; margin: .4rem 0 1rem; }
th, td { border: 1px solid #bbb; padding: .2rem .5rem; text-align: left; vertical-align: middle; }
thead th { background: #eee; }
td.count, td.share { text-align: right; font-variant-numeric: tabular-nums; }
td.bar { width: 16rem; }
.track { background: #eee; height: .9rem; width: 15rem; border: 1px solid #999; }
.fill { background: #1d4ed8; height: 100%; }
.miss .fill { background: #c2410c; background-image: repeating-linear-gradient(45deg, transparent 0 4px, rgba(255,255,255,.45) 4px 8px); }
.verdict { font-size: 1.1rem; }
.note { color: #555; }
@media print { body { max-width: none; font-size: 11px; } .fill { print-color-adjust: exact; -webkit-print-color-adjust: exact; } }
)";

std::string Text(const std::string& text) { return report_reader::HtmlText(text); }

std::string Width(size_t count, size_t total) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f%%", total == 0 ? 0.0 : 100.0 * count / total);
  return text;
}

// A row of label, count, share and a bar; `kind` is "meet" or "miss".
std::string BarRow(const std::string& label, size_t count, size_t total, const char* kind) {
  return "<tr class=\"" + std::string(kind) + "\"><td>" + Text(label) + "</td><td class=\"count\">" +
         std::to_string(count) + "</td><td class=\"share\">" + Percent(count, total) +
         "</td><td class=\"bar\"><div class=\"track\" role=\"img\" aria-label=\"" + Percent(count, total) +
         "\"><div class=\"fill\" style=\"width: " + Width(count, total) + "\"></div></div></td></tr>\n";
}

std::string TableHead(const std::string& first, const char* count = "count") {
  return "<table><thead><tr><th>" + Text(first) + "</th><th>" + count +
         "</th><th>share</th><th></th></tr></thead><tbody>\n";
}

const char kTableEnd[] = "</tbody></table>\n";

std::string BreakdownSection(const Breakdown& breakdown, size_t total) {
  std::string html = "<section class=\"breakdown\" id=\"" + std::string(breakdown.name) + "\"><h2>" +
                     Text(breakdown.title) + "</h2>\n" + TableHead(breakdown.title);
  for (const Share& share : breakdown.shares) html += BarRow(share.label, share.count, total, "meet");
  return html + kTableEnd + "</section>\n";
}

// A machine whose reports share no adapter from one to the next (two PCs of one name?), marked
// as list marks it.
std::string IdentityMarkHtml(const MachineEntry& machine) {
  const std::string mark = IdentityMark(machine);
  if (mark.empty()) return "";
  return " <abbr class=\"identity\" title=\"" + Text(kIdentityMarkMeaning) + "\">" + Text(mark.substr(1)) + "</abbr>";
}

std::string RequirementsSection(const RequirementCoverage& c, const std::vector<MachineVerdict>& missing,
                                const std::string& missingElsewhere) {
  const std::string unit = c.counting == Counting::Machines ? "machines" : "reports";
  std::string html = "<section id=\"requirements\"><h2>Requirements: " +
                     Text(requirements::RequirementsText(c.requirements)) + "</h2>\n";
  html += "<p class=\"verdict\"><strong class=\"meeting\">" + std::to_string(c.meeting) + "</strong> of " +
          std::to_string(c.total) + " " + unit + " meet them (" + Percent(c.meeting, c.total) +
          "); <strong class=\"missing\">" + std::to_string(c.total - c.meeting) + "</strong> miss them.</p>\n";
  html += TableHead("") + BarRow("meet them", c.meeting, c.total, "meet") +
          BarRow("miss them", c.total - c.meeting, c.total, "miss") + kTableEnd;
  if (c.referenceLeftOut > 0) {
    html += "<p class=\"note\" id=\"reference-left-out\">" + Text(ReferenceLeftOutLine(c.referenceLeftOut, c.counting)) + "</p>\n";
  }
  if (c.surely != c.meeting) {
    html += "<p class=\"note\">" + std::to_string(c.meeting - c.surely) +
            " of those meeting them only may: their report's format words stand for several formats, one of "
            "them the one asked for.</p>\n";
  }

  html += "<h2>Meeting them, by adapter and driver</h2>\n" +
          TableHead("adapter and driver (machines with it)", "meet on it");
  for (const AdapterMeeting& a : c.adapters) {
    html += BarRow("'" + a.description + "' " + a.driver + " (" + std::to_string(a.with) + ")", a.meeting,
                   a.with, "meet");
  }
  html += kTableEnd;

  html += "<h2>Missed, by requirement</h2>\n<p class=\"note\">A machine that misses on several "
          "requirements counts under each, on its nearest candidate.</p>\n" +
          TableHead("requirement");
  for (size_t i = 0; i < c.requirements.size(); ++i) {
    html += BarRow(c.requirements[i].text, c.missing[i], c.total, "miss");
  }
  if (c.missingWithoutCandidates > 0) {
    html += BarRow("(no candidate at all)", c.missingWithoutCandidates, c.total, "miss");
  }
  html += kTableEnd;

  html += "<h2>The machines that miss them</h2>\n";
  if (!missingElsewhere.empty()) return html + missingElsewhere + "</section>\n";
  if (missing.empty()) return html + "<p>None.</p>\n</section>\n";
  html += "<table id=\"missing-machines\"><thead><tr><th>machine</th><th>date</th><th>nearest candidate and "
          "what it misses</th></tr></thead><tbody>\n";
  for (const MachineVerdict& m : missing) {
    html += "<tr><td class=\"machine\">" + Text(m.machine->name) + IdentityMarkHtml(*m.machine) + "</td><td>" +
            Text(m.machine->current.date) +
            "</td><td>" + Text(MissText(*m.judgement)) + "</td></tr>\n";
  }
  return html + kTableEnd + "</section>\n";
}

}  // namespace

std::string FleetPageStyle() { return kStyle; }

std::string FleetPageSections(const FleetPage& page) {
  std::string html;
  if (page.requirements != nullptr) html += RequirementsSection(*page.requirements, page.missing, page.missingElsewhere);
  for (const Breakdown& b : page.coverage.breakdowns) html += BreakdownSection(b, page.coverage.total);
  return html;
}

std::string FleetPageHtml(const FleetPage& page) {
  const Coverage& coverage = page.coverage;
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
      "<title>Capscout fleet: " + Text(CoverageHeading(coverage.counting, coverage.total)) + "</title>\n<style>" +
      kStyle + "</style></head><body>\n<h1>Capscout fleet</h1>\n<p>" + Text(page.store) + ": " +
      Text(CoverageHeading(coverage.counting, coverage.total)) + ".</p>\n";
  return html + FleetPageSections(page) + "</body></html>\n";
}

}  // namespace fleet
