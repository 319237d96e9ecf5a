/*
 * Times four report commands on synthetic reports of growing size and prints the median time, its
 * ratio to the previous size and the peak heap. Small text builders shape each report so that one
 * kind of line grows, and a table of cases pairs each shape with a command. For each size a case
 * writes its files and returns the arguments, Run executes the command three times, and the files
 * are then deleted. Building and writing the reports happens before the clock starts, so it is not
 * part of the time shown.
 */
#include "benchmarks/reader_scaling.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "benchmarks/heap_counter.h"
#include "report_reader/reader_command.h"

namespace reader_scaling {

namespace {

// Takes everything and keeps nothing, so the heap measured is the command's own.
class Discard : public report_reader::Output {
 protected:
  bool Put(std::string_view) override { return true; }
};

std::string Candidate(unsigned ordinal, unsigned constants) {
  return "#" + std::to_string(ordinal) +
         "  Vertex: 3.0  Pixel: 3.0 HAL  _HARDWARE_  .MaxStreams:16  .MaxVConst:" +
         std::to_string(constants) + " 8:8:8:8 _RGB  8:8:8:8 ARGB  2^n:0  sq:0  mm:1  w:16384 h:16384\n";
}

// The index makes each adapter line distinct within a report, while the name sets two reports
// apart. With n = 2 and "Card" the adapters are 'Card 0' on DISPLAY1 and 'Card 1' on DISPLAY2,
// followed by a single candidate line.
std::string AdapterLines(size_t n, const char* name) {
  std::string report = "BENCH\n\n";
  for (size_t i = 0; i < n; ++i) {
    report += "Adapter#" + std::to_string(i) + "  '" + name + " " + std::to_string(i) +
              "'  bench.dll  \"\\\\.\\DISPLAY" + std::to_string(i + 1) + "\"\n";
  }
  return report + "\n" + Candidate(0, 256);
}

// All candidates share ordinal 0 and differ only in MaxVConst, which runs from 0 to n - 1, so no
// two lines are equal.
std::string DistinctSets(size_t n) {
  std::string report = "BENCH\n\nAdapter#0  'Bench Card'  bench.dll  \"\\\\.\\DISPLAY1\"\n\n";
  for (size_t i = 0; i < n; ++i) report += Candidate(0, static_cast<unsigned>(i));
  return report;
}

// Here the ordinal climbs and the constants stay at 256, the reverse of DistinctSets, and no
// adapter line comes first.
std::string DeviceGroups(size_t n) {
  std::string report = "BENCH\n\n\n";
  for (size_t i = 0; i < n; ++i) report += Candidate(static_cast<unsigned>(i), 256);
  return report;
}

std::string Write(const std::string& name, const std::string& text) {
  const std::string path = "/tmp/capscout-reader-scaling-" + name;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before a command opens it.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

struct Measure {
  double seconds;
  size_t peak;
};

// The median time of three runs, and the heap's peak in one.
Measure Run(const std::vector<std::string>& args) {
  std::vector<double> seconds;
  size_t peak = 0;
  for (int i = 0; i < 3; ++i) {
    Discard out;
    std::string err;
    heap::RestartPeak();
    const auto start = std::chrono::steady_clock::now();
    report_reader::RunReader(args, out, err);
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    peak = std::max(peak, heap::PeakSinceRestart());
  }
  std::sort(seconds.begin(), seconds.end());
  // Index 1 of three sorted times is the median: 9, 4 and 5 ms sort to 4, 5 and 9 and give 5, so
  // one slow run does not move the figure.
  return {seconds[1], peak};
}

struct Case {
  const char* name;
  size_t first;  // lines at the first size
  std::function<std::vector<std::string>(size_t, std::vector<std::string>&)> files;  // args, made files
};

}  // namespace

void PrintScaling() {
  const Case cases[] = {
      {"compare, adapter lines", 25000,
       [](size_t n, std::vector<std::string>& made) {
         made = {Write("a.txt", AdapterLines(n, "Card")), Write("b.txt", AdapterLines(n, "Other"))};
         return std::vector<std::string>{"compare", made[0], made[1]};
       }},
      {"summary, distinct capability sets", 25000,
       [](size_t n, std::vector<std::string>& made) {
         made = {Write("sets.txt", DistinctSets(n))};
         return std::vector<std::string>{"summary", made[0]};
       }},
      {"html, device groups", 5000,
       [](size_t n, std::vector<std::string>& made) {
         made = {Write("groups.txt", DeviceGroups(n))};
         return std::vector<std::string>{"html", made[0]};
       }},
      {"json, candidate lines", 25000,
       [](size_t n, std::vector<std::string>& made) {
         made = {Write("lines.txt", DistinctSets(n))};
         return std::vector<std::string>{"json", made[0]};
       }},
  };
  std::printf("\ncommands as reports grow, median of three runs\n");
  std::printf("%-34s %8s %10s %8s %12s\n", "command, growing", "lines", "time", "x time", "peak heap");
  for (const Case& c : cases) {
    double previous = 0;
    for (size_t n = c.first; n <= c.first * 8; n *= 2) {
      std::vector<std::string> made;
      const Measure measure = Run(c.files(n, made));
      char growth[16] = "";
      // The first size has nothing to compare with, so its cell stays blank. Later, a ratio near 2
      // means linear work and one near 4 quadratic: 10 ms followed by 40 ms prints 4.00.
      if (previous > 0) std::snprintf(growth, sizeof(growth), "%.2f", measure.seconds / previous);
      std::printf("%-34s %8zu %7.1f ms %8s %10zu B\n", c.name, n, measure.seconds * 1e3, growth, measure.peak);
      previous = measure.seconds;
      // Each size of a case writes to the same paths, so the files live only until their own
      // measurement is printed.
      for (const std::string& path : made) std::remove(path.c_str());
    }
  }
}

}  // namespace reader_scaling
