/*
 * Turns a report digest into the text a person reads: the computer, its adapters, then for each
 * device group its capability values and a grid of candidate counts. SummaryText puts the parts in
 * order, CapabilityRows and GridCellValue work out the values, GridAxesOf finds the formats that
 * occur, and Grid sets the cells in columns. The functions read the digest without changing it and
 * return new values, so the order of calls does not matter.
 */
#include "report_reader/report_summary.h"

#include <algorithm>
#include <unordered_set>

#include "report_reader/report_labels.h"

namespace report_reader {

namespace {

const char kNoCandidates[] =
    "No candidate: the report holds only its header. Either Direct3D 9 could not be created\n"
    "(Capscout then says so in its final message), or no adapter offered a display mode and a\n"
    "depth buffer that the enumeration could use.\n";

// What a summary of a report with problems says it read; the problems themselves go to
// standard error.
std::string UnreadText(const ReportDigest& digest) {
  const size_t n = digest.unreadLines;
  const std::string unread = std::to_string(n) + (n == 1 ? " line" : " lines") +
                             " could not be read (standard error says which and why)";
  // Without groups no capabilities or grid come after this text, so it must not promise them.
  if (digest.groups.empty()) return "No candidate line could be read: " + unread + ".\n";
  return unread + "; what follows is what could be read.\n";
}

const char kLegend[] =
    "  P pure hardware, H hardware, M mixed, S software vertex processing; the number counts\n"
    "  candidates (a windowed and a fullscreen candidate that agree count twice).\n";

std::string YesNo(bool value) { return value ? "yes" : "no"; }

std::string Join(const std::vector<std::string>& parts, const char* separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

// The distinct values in the order first seen, in time linear in the items.
template <typename T, typename Make>
std::vector<std::string> Distinct(const std::vector<T>& items, Make make) {
  std::vector<std::string> values;
  std::unordered_set<std::string> seen;
  for (const T& item : items) {
    std::string value = make(item);
    // The set takes a copy, so the value can still be moved into the result; insert's second is
    // true only for a value not met before.
    if (seen.insert(value).second) values.push_back(std::move(value));
  }
  return values;
}

std::string Padded(const std::string& text, size_t width) {
  // Text longer than the width comes back whole: the column shifts, but nothing is cut off.
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

std::string AdapterLine(const AdapterRecord& adapter) {
  return "Adapter " + std::to_string(adapter.ordinal) + ": '" + adapter.description + "'  " +
         adapter.driver + "  \"" + adapter.deviceName + "\"";
}

std::string DisplayLabel(D3DFORMAT format) {
  const unsigned bits = report_grammar::FormatPixelBits(format);
  // Where the bit count is 0 the label stands alone, without a "(0-bit)".
  return FormatLabel(format) + (bits ? " (" + std::to_string(bits) + "-bit)" : std::string());
}

std::string Grid(const DeviceGroup& group) {
  // The axes come from this group alone, so they hold only formats that it uses; a "-" in the grid
  // marks a pair of formats with no candidate.
  const GridAxes axes = GridAxesOf({&group});
  const std::vector<D3DFORMAT>& rows = axes.rows;
  const std::vector<D3DFORMAT>& columns = axes.columns;
  // The extra row is the heading, so the format rows[r] stands in table[r + 1], and column 0 holds
  // the row labels.
  std::vector<std::vector<std::string>> table(rows.size() + 1);
  table[0].push_back("display \\ back buffer");
  for (D3DFORMAT column : columns) table[0].push_back(FormatLabel(column));
  for (size_t r = 0; r < rows.size(); ++r) {
    table[r + 1].push_back(DisplayLabel(rows[r]));
    for (D3DFORMAT column : columns) {
      const std::string value = GridCellValue(&group, rows[r], column);
      table[r + 1].push_back(value.empty() ? "-" : value);
    }
  }
  // The widths need a full pass over the table before the first row is written, as the widest cell
  // may be in the last row.
  std::vector<size_t> widths(columns.size() + 1, 0);
  for (const auto& row : table) {
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string out;
  for (const auto& row : table) {
    std::string line = " ";
    // With the space the line starts with, the first cell is indented by two; the later cells are
    // set two spaces apart.
    for (size_t c = 0; c < row.size(); ++c) line += (c ? "  " : " ") + Padded(row[c], widths[c]);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

}  // namespace

// Gives the union of the groups' formats: display formats A, B in one group and B, C in the next
// give the rows A, B, C. The linear search keeps the order first seen and lets each format in
// once.
GridAxes GridAxesOf(const std::vector<const DeviceGroup*>& groups) {
  GridAxes axes;
  for (const DeviceGroup* group : groups) {
    if (group == nullptr) continue;
    for (const auto& entry : group->cells) {
      const Cell& cell = entry.first;
      if (std::find(axes.rows.begin(), axes.rows.end(), cell.adapterFormat) == axes.rows.end()) {
        axes.rows.push_back(cell.adapterFormat);
      }
      if (std::find(axes.columns.begin(), axes.columns.end(), cell.backBufferFormat) ==
          axes.columns.end()) {
        axes.columns.push_back(cell.backBufferFormat);
      }
    }
  }
  return axes;
}

// Several cells can share this pair of formats and differ in their behavior flags, so letters and
// counts are gathered over all of them. Cells S 2, P 2, H 1, H 1 give the letters "SPHH" and the
// count 6, then "PHHS" once sorted, "PHS" without repeats, and the result "PHS 6".
std::string GridCellValue(const DeviceGroup* group, D3DFORMAT display, D3DFORMAT backBuffer) {
  if (group == nullptr) return "";
  std::string letters;
  size_t count = 0;
  for (const auto& entry : group->cells) {
    if (entry.first.adapterFormat != display || entry.first.backBufferFormat != backBuffer) continue;
    letters += VertexProcessingLetter(entry.first.behaviorFlags);
    count += entry.second;
  }
  if (count == 0) return "";
  static const std::string order = "PHMS?";
  // Sorting must come before unique, which drops only neighbouring repeats. A letter not in the
  // order string gets npos from find and so goes last.
  std::sort(letters.begin(), letters.end(),
            [](char a, char b) { return order.find(a) < order.find(b); });
  letters.erase(std::unique(letters.begin(), letters.end()), letters.end());
  return letters + " " + std::to_string(count);
}

// Each row compares the values as text and on its own: two capability entries that differ only in
// their streams, 8 and 16, give "8, 16" in that row and a single value in the others.
std::vector<CapabilityRow> CapabilityRows(const DeviceGroup& group) {
  using Entry = std::pair<Capabilities, size_t>;
  const auto& caps = group.capabilities;
  std::vector<CapabilityRow> rows;
  rows.push_back({"vertex shader", Join(Distinct(caps, [](const Entry& e) {
                    return ShaderVersion(e.first.vertexShaderMajor, e.first.vertexShaderMinor);
                  }), ", ")});
  rows.push_back({"pixel shader", Join(Distinct(caps, [](const Entry& e) {
                    return ShaderVersion(e.first.pixelShaderMajor, e.first.pixelShaderMinor);
                  }), ", ")});
  // The kinds in the enumeration's order.
  std::vector<std::pair<Cell, size_t>> cells = group.cells;
  // Sorted before Distinct, which keeps the order it meets; being stable, the sort leaves cells
  // with the same letter in the order they had.
  std::stable_sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
    static const std::string order = "PHMS?";
    return order.find(VertexProcessingLetter(a.first.behaviorFlags)) <
           order.find(VertexProcessingLetter(b.first.behaviorFlags));
  });
  rows.push_back({"vertex processing", Join(Distinct(cells, [](const std::pair<Cell, size_t>& e) {
                    return VertexProcessingLabel(e.first.behaviorFlags);
                  }), ", ")});
  rows.push_back({"streams", Join(Distinct(caps, [](const Entry& e) {
                    return std::to_string(e.first.maxStreams);
                  }), ", ")});
  rows.push_back({"vertex shader constants", Join(Distinct(caps, [](const Entry& e) {
                    return std::to_string(e.first.maxVertexShaderConst);
                  }), ", ")});
  rows.push_back({"texture size", Join(Distinct(caps, [](const Entry& e) {
                    return std::to_string(e.first.maxTextureWidth) + " x " +
                           std::to_string(e.first.maxTextureHeight);
                  }), ", ")});
  // Entries that disagree show both answers here, as in "yes, no".
  rows.push_back({"mipmaps", Join(Distinct(caps, [](const Entry& e) { return YesNo(e.first.mipmap); }), ", ")});
  rows.push_back({"powers of two only", Join(Distinct(caps, [](const Entry& e) { return YesNo(e.first.pow2); }), ", ")});
  rows.push_back({"square only", Join(Distinct(caps, [](const Entry& e) { return YesNo(e.first.squareOnly); }), ", ")});
  return rows;
}

std::string SummaryText(const ReportDigest& digest) {
  std::string out = "Computer: " + digest.computerName + "\n";
  for (const AdapterRecord& adapter : digest.adapters) out += AdapterLine(adapter) + "\n";
  if (digest.unreadLines > 0) out += "\n" + UnreadText(digest);
  // With unread lines the text above has already said that no candidate could be read;
  // kNoCandidates would wrongly claim that the report holds only its header.
  if (digest.groups.empty()) return digest.unreadLines > 0 ? out : out + "\n" + kNoCandidates;

  for (const DeviceGroup& group : digest.groups) {
    out += "\nAdapter " + std::to_string(group.ordinal) + ", " + DeviceTypeLabel(group.deviceType) +
           ": " + std::to_string(group.candidates) +
           (group.candidates == 1 ? " candidate\n" : " candidates\n");
    for (const CapabilityRow& row : CapabilityRows(group)) {
      // The longest name, "vertex shader constants", has 23 characters; one of more than 24 would
      // push its value out of line.
      out += "  " + Padded(row.name, 24) + " " + row.value + "\n";
    }
    out += "\n" + Grid(group);
  }
  // The legend explains the grid's letters, so it is left out when there is no grid.
  return out + "\n" + kLegend;
}

}  // namespace report_reader
