#pragma once

// A text table with a header, columns padded to their widest cell, the last one left ragged.

#include <string>
#include <vector>

namespace fleet {

class Table {
 public:
  explicit Table(std::vector<std::string> header) { rows_.push_back(std::move(header)); }
  void Row(std::vector<std::string> cells) { rows_.push_back(std::move(cells)); }
  std::string Text() const;

 private:
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace fleet
