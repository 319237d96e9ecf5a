#include "fleet/fleet_table.h"

#include <algorithm>

#include "report_reader/text_bytes.h"

namespace fleet {

namespace {

// Columns are measured in characters, not bytes, so UTF-8 names line up.
size_t Characters(const std::string& text) {
  size_t width = 0;
  for (const char c : text) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}

// A cell as a person sees it: its control characters and stray bytes escaped, as every text for
// a person shows them, so a column is as wide as what is shown.
std::string Shown(const std::string& cell) { return report_reader::ControlsEscaped(cell); }

}  // namespace

std::string Table::Text() const {
  std::vector<std::vector<std::string>> shown;
  std::vector<size_t> widths;
  for (const auto& row : rows_) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    shown.emplace_back();
    for (size_t i = 0; i < row.size(); ++i) {
      shown.back().push_back(Shown(row[i]));
      widths[i] = std::max(widths[i], Characters(shown.back()[i]));
    }
  }
  std::string text;
  for (const auto& row : shown) {
    std::string line;
    for (size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      if (i + 1 < row.size()) line += std::string(widths[i] - Characters(row[i]) + 2, ' ');
    }
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  return text;
}

}  // namespace fleet
