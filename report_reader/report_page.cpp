#include "report_reader/report_page.h"

#include <algorithm>

#include "report_language/format_pixel_bits.h"
#include "report_language/report_lines.h"
#include "report_reader/html_text.h"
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

std::string Label(size_t index) {
  return index < 26 ? std::string(1, static_cast<char>('A' + index)) : "R" + std::to_string(index + 1);
}

struct GroupKey {
  uint32_t ordinal, deviceType;
  bool operator==(const GroupKey& o) const { return ordinal == o.ordinal && deviceType == o.deviceType; }
};

enum class Change { None, Gained, Lost, Changed };

Change ChangeOf(const std::string& baseline, const std::string& value) {
  if (baseline == value) return Change::None;
  if (baseline.empty()) return Change::Gained;
  if (value.empty()) return Change::Lost;
  return Change::Changed;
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

std::string CellHtml(const std::string& value) {
  const size_t space = value.find(' ');
  return "<span class=\"kinds\">" + value.substr(0, space) + "</span> <span class=\"count\">" +
         value.substr(space + 1) + "</span>";
}

// One report's side of a compared cell, marked when it differs from the baseline.
std::string SideHtml(const std::string& label, const std::string& baseline, const std::string& value,
                     const std::string& shown) {
  const Change change = ChangeOf(baseline, value);
  if (change == Change::None) return "";
  return "<span class=\"side " + std::string(ClassOf(change)) + "\"><span class=\"mark\">" +
         MarkOf(change) + "</span> " + label + ": " + (value.empty() ? "none" : shown) + "</span>";
}

class Page {
 public:
  explicit Page(const std::vector<PageReport>& reports) : reports_(reports) {
    for (const PageReport& report : reports) {
      for (const DeviceGroup& group : report.digest.groups) {
        const GroupKey key{group.ordinal, group.deviceType};
        if (std::find(groups_.begin(), groups_.end(), key) == groups_.end()) groups_.push_back(key);
      }
    }
  }

  std::string Html() {
    const bool several = reports_.size() > 1;
    const std::string title = several ? "Capscout comparison of " + std::to_string(reports_.size()) + " reports"
                                      : "Capscout report: " + HtmlText(reports_[0].digest.computerName);
    out_ = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
           title + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<h1>" + title + "</h1>\n";
    Reports();
    if (several) Legend();
    if (groups_.empty()) {
      out_ += "<p id=\"no-candidates\">No report has a candidate: each holds only its header. Either "
              "Direct3D 9 could not be created, or no adapter offered a display mode and a depth "
              "buffer that the enumeration could use.</p>\n";
    }
    for (const GroupKey& key : groups_) Group(key);
    CandidateLines();
    out_ += "</body>\n</html>\n";
    return out_;
  }

 private:
  void Reports() {
    out_ += "<div class=\"scroll\"><table id=\"reports\">\n<thead><tr><th>report</th><th>file</th>"
            "<th>computer</th><th>adapters</th><th>candidates</th></tr></thead>\n<tbody>\n";
    for (size_t i = 0; i < reports_.size(); ++i) {
      const ReportDigest& digest = reports_[i].digest;
      out_ += "<tr><th>" + Label(i) + (i == 0 && reports_.size() > 1 ? " (baseline)" : "") +
              "</th><td>" + HtmlText(reports_[i].name) + "</td><td>" + HtmlText(digest.computerName) +
              "</td><td>";
      for (const AdapterRecord& adapter : digest.adapters) {
        out_ += "<span class=\"side adapter\">" + std::to_string(adapter.ordinal) + ": &#39;" +
                HtmlText(adapter.description) + "&#39; " + HtmlText(adapter.driver) + " &quot;" +
                HtmlText(adapter.deviceName) + "&quot;</span>";
      }
      out_ += "</td><td>" + std::to_string(digest.candidates) + "</td></tr>\n";
    }
    out_ += "</tbody></table></div>\n";
  }

  void Legend() {
    out_ += std::string("<p class=\"legend\">Compared with the baseline A: "
                        "<span class=\"gained\"><span class=\"mark\">") + kMarkGained +
            "</span> gained</span><span class=\"lost\"><span class=\"mark\">" + kMarkLost +
            "</span> lost</span><span class=\"changed\"><span class=\"mark\">" + kMarkChanged +
            "</span> changed</span></p>\n";
  }

  std::vector<const DeviceGroup*> GroupsOf(const GroupKey& key) const {
    std::vector<const DeviceGroup*> groups;
    for (const PageReport& report : reports_) groups.push_back(report.digest.Find(key.ordinal, key.deviceType));
    return groups;
  }

  void Group(const GroupKey& key) {
    const std::vector<const DeviceGroup*> groups = GroupsOf(key);
    const std::string id = "adapter" + std::to_string(key.ordinal) + "-" + DeviceTypeLabel(key.deviceType);
    out_ += "<section class=\"device\" id=\"" + id + "\">\n<h2>Adapter " + std::to_string(key.ordinal) +
            ", " + DeviceTypeLabel(key.deviceType) + "</h2>\n";
    Capabilities(groups);
    Grid(groups);
    out_ += "</section>\n";
  }

  void Capabilities(const std::vector<const DeviceGroup*>& groups) {
    out_ += "<div class=\"scroll\"><table class=\"caps\">\n<thead><tr><th>capability</th>";
    for (size_t i = 0; i < groups.size(); ++i) out_ += "<th>" + Label(i) + "</th>";
    out_ += "</tr></thead>\n<tbody>\n";
    std::vector<std::vector<CapabilityRow>> rows;
    for (const DeviceGroup* group : groups) {
      std::vector<CapabilityRow> list;
      if (group) {
        list = CapabilityRows(*group);
        list.push_back({"candidates", std::to_string(group->candidates)});
      }
      rows.push_back(list);
    }
    const std::vector<CapabilityRow>& names = *std::find_if(rows.begin(), rows.end(),
                                                            [](const auto& r) { return !r.empty(); });
    for (size_t r = 0; r < names.size(); ++r) {
      out_ += "<tr><th>" + std::string(names[r].name) + "</th>";
      const std::string baseline = rows[0].empty() ? "" : rows[0][r].value;
      for (size_t i = 0; i < rows.size(); ++i) {
        const std::string value = rows[i].empty() ? "" : rows[i][r].value;
        const Change change = i == 0 ? Change::None : ChangeOf(baseline, value);
        if (change == Change::None) {
          out_ += value.empty() ? "<td class=\"none\">none</td>" : "<td>" + value + "</td>";
        } else {
          out_ += "<td class=\"" + std::string(ClassOf(change)) + "\" title=\"A: " +
                  (baseline.empty() ? "none" : baseline) + "\"><span class=\"mark\">" + MarkOf(change) +
                  "</span> " + (value.empty() ? "none" : value) + "</td>";
        }
      }
      out_ += "</tr>\n";
    }
    out_ += "</tbody></table></div>\n";
  }

  void Grid(const std::vector<const DeviceGroup*>& groups) {
    const GridAxes axes = GridAxesOf(groups);
    const std::vector<D3DFORMAT>& rows = axes.rows;
    const std::vector<D3DFORMAT>& columns = axes.columns;
    out_ += "<div class=\"scroll\"><table class=\"grid\">\n<thead><tr><th>display \\ back buffer</th>";
    for (D3DFORMAT column : columns) out_ += "<th>" + FormatLabel(column) + "</th>";
    out_ += "</tr></thead>\n<tbody>\n";
    for (D3DFORMAT row : rows) {
      const unsigned bits = FormatPixelBits(row);
      out_ += "<tr><th>" + FormatLabel(row) + (bits ? " (" + std::to_string(bits) + "-bit)" : "") + "</th>";
      for (D3DFORMAT column : columns) GridCell(groups, row, column);
      out_ += "</tr>\n";
    }
    out_ += "</tbody></table></div>\n<p class=\"count\">P pure hardware, H hardware, M mixed, S software "
            "vertex processing; the number counts candidates (a windowed and a fullscreen candidate "
            "that agree count twice).</p>\n";
  }

  void GridCell(const std::vector<const DeviceGroup*>& groups, D3DFORMAT row, D3DFORMAT column) {
    const std::string baseline = GridCellValue(groups[0], row, column);
    std::string sides;
    for (size_t i = 1; i < groups.size(); ++i) {
      const std::string value = GridCellValue(groups[i], row, column);
      if (!value.empty()) sides += SideHtml(Label(i), baseline, value, CellHtml(value));
      else sides += SideHtml(Label(i), baseline, value, "");
    }
    out_ += "<td data-display=\"" + FormatLabel(row) + "\" data-back-buffer=\"" + FormatLabel(column) + "\"" +
            (sides.empty() ? "" : " class=\"differs\"") + ">";
    if (sides.empty()) {
      out_ += baseline.empty() ? "&ndash;" : CellHtml(baseline);
    } else {
      out_ += "<span class=\"side\">A: " + (baseline.empty() ? std::string("none") : CellHtml(baseline)) +
              "</span>" + sides;
    }
    out_ += "</td>";
  }

  void CandidateLines() {
    out_ += "<h2>Candidate lines</h2>\n";
    char line[kCapsLineSize];
    for (size_t i = 0; i < reports_.size(); ++i) {
      const ReportDocument& document = reports_[i].document;
      out_ += "<details><summary>" + Label(i) + ": " + std::to_string(document.candidates.size()) +
              " candidate lines of " + HtmlText(reports_[i].name) + "</summary>\n<pre>";
      for (const CandidateRecord& candidate : document.candidates) {
        report_grammar::ComposeCapsFields(line, sizeof(line), candidate.fields);
        out_ += HtmlText(line);
      }
      out_ += "</pre></details>\n";
    }
  }

  const std::vector<PageReport>& reports_;
  std::vector<GroupKey> groups_;
  std::string out_;
};

}  // namespace

std::string PageHtml(const std::vector<PageReport>& reports) { return Page(reports).Html(); }

}  // namespace report_reader
