#pragma once

// The median time of five runs (or `runs`) of a piece of work, in seconds.

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

template <typename Run>
double MedianSeconds(Run run, int runs = 5) {
  std::vector<double> seconds;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  return seconds[seconds.size() / 2];
}

}  // namespace bench
