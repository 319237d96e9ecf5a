// What the enumeration and its report lines cost beyond the runtime calls they have to make:
// the whole enumeration on scripted machines of growing size, beside a floor that makes the
// very same runtime calls and keeps and formats nothing; then how time and peak heap grow as
// modes, formats and adapters double. The fake runtime's answers cost a fixed amount of work
// per call, zero or about what a real runtime's format check costs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "benchmarks/heap_counter.h"
#include "enumeration/enumeration_records.h"
#include "report_language/report_lines.h"
#include "shell/behavior_flags.h"
#include "tests/fake_direct3d9.h"

namespace {

// Runs of each benchmark; the tables show their median.
constexpr int kRepetitions = 5;

// What Wine's Direct3D 9 spends on one CheckDeviceFormat on this kind of machine.
constexpr double kRealisticCallNanoseconds = 165.0;

const D3DFORMAT kAdapterFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                                     D3DFMT_A2R10G10B10};

struct MachineSize {
  std::string name;
  UINT adapters;
  UINT formats;  // adapter formats with modes, out of the four the enumeration asks about
  UINT modes;    // per format
};

// Every device type offers pure, hardware, mixed and software vertex processing; every check
// succeeds and every multisample type is usable, so nothing cuts the work short.
fake::Machine BuildMachine(const MachineSize& size) {
  fake::Machine machine;
  for (UINT a = 0; a < size.adapters; ++a) {
    const std::string name = "Bench Adapter " + std::to_string(a);
    fake::Adapter& adapter = machine.AddAdapter(name.c_str());
    adapter.Desktop(1024, 768, 60, D3DFMT_X8R8G8B8);
    for (UINT f = 0; f < size.formats; ++f) {
      for (UINT i = 0; i < size.modes; ++i) {
        adapter.Mode(640 + 16 * (i % 25), 480 + 12 * ((i / 25) % 20), 60 + 15 * (i / 500),
                     kAdapterFormats[f]);
      }
    }
    for (const D3DDEVTYPE type : {D3DDEVTYPE_HAL, D3DDEVTYPE_REF, D3DDEVTYPE_SW}) {
      adapter.Device(
          type, D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE,
          D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_TWO);
    }
  }
  machine.checkMultiSampleType = [](UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE,
                                    DWORD* qualityLevels) {
    if (qualityLevels != nullptr) *qualityLevels = 1;
    return D3D_OK;
  };
  return machine;
}

// The report tool's acceptance: compose the line, write it, refuse the candidate.
FILE* discarded = nullptr;
unsigned linesWritten = 0;

bool WriteCandidateLine(const D3DCAPS9* caps, VertexProcessingType type, D3DFORMAT adapterFormat,
                        D3DFORMAT backBufferFormat) {
  char line[kCapsLineSize];
  ComposeCapsLine(line, sizeof(line), caps, BehaviorFlagsFor(type), adapterFormat, backBufferFormat);
  std::fputs(line, discarded);
  ++linesWritten;
  return false;
}

// The report's whole enumeration work: the adapter block, then every candidate line.
void EnumerateAndReport(fake::Direct3D9& runtime) {
  WriteAdapterList(discarded, &runtime);
  DeviceEnumerator enumerator;
  enumerator.offersMixedVertexProcessing = true;
  enumerator.needsDepthBuffer = true;
  enumerator.SetDirect3D(&runtime);
  enumerator.acceptCallback = WriteCandidateLine;
  if (FAILED(enumerator.EnumerateAdapters())) std::abort();
}

// One recorded runtime call, decoded once so that the floor replays it without lookups.
enum class Method {
  GetAdapterCount,
  GetAdapterIdentifier,
  GetAdapterModeCount,
  EnumAdapterModes,
  GetAdapterDisplayMode,
  GetDeviceCaps,
  CheckDeviceType,
  CheckDeviceFormat,
  CheckDepthStencilMatch,
  CheckDeviceMultiSampleType,
};

struct Replayed {
  Method method;
  unsigned long long a[6];
};

const std::map<std::string, Method> kMethods = {
    {"GetAdapterCount", Method::GetAdapterCount},
    {"GetAdapterIdentifier", Method::GetAdapterIdentifier},
    {"GetAdapterModeCount", Method::GetAdapterModeCount},
    {"EnumAdapterModes", Method::EnumAdapterModes},
    {"GetAdapterDisplayMode", Method::GetAdapterDisplayMode},
    {"GetDeviceCaps", Method::GetDeviceCaps},
    {"CheckDeviceType", Method::CheckDeviceType},
    {"CheckDeviceFormat", Method::CheckDeviceFormat},
    {"CheckDepthStencilMatch", Method::CheckDepthStencilMatch},
    {"CheckDeviceMultiSampleType", Method::CheckDeviceMultiSampleType},
};

// The floor: the same calls with the same arguments, answers dropped.
void Replay(fake::Direct3D9& r, const std::vector<Replayed>& calls) {
  D3DADAPTER_IDENTIFIER9 identifier;
  D3DDISPLAYMODE mode;
  D3DCAPS9 caps;
  DWORD quality;
  for (const Replayed& c : calls) {
    const auto u = [&](int i) { return static_cast<UINT>(c.a[i]); };
    const auto type = static_cast<D3DDEVTYPE>(c.a[1]);
    const auto format = [&](int i) { return static_cast<D3DFORMAT>(c.a[i]); };
    HRESULT hr = S_OK;
    switch (c.method) {
      case Method::GetAdapterCount:
        hr = static_cast<HRESULT>(r.GetAdapterCount());
        break;
      case Method::GetAdapterIdentifier:
        hr = r.GetAdapterIdentifier(u(0), u(1), &identifier);
        break;
      case Method::GetAdapterModeCount:
        hr = static_cast<HRESULT>(r.GetAdapterModeCount(u(0), format(1)));
        break;
      case Method::EnumAdapterModes:
        hr = r.EnumAdapterModes(u(0), format(1), u(2), &mode);
        break;
      case Method::GetAdapterDisplayMode:
        hr = r.GetAdapterDisplayMode(u(0), &mode);
        break;
      case Method::GetDeviceCaps:
        hr = r.GetDeviceCaps(u(0), type, &caps);
        break;
      case Method::CheckDeviceType:
        hr = r.CheckDeviceType(u(0), type, format(2), format(3), static_cast<BOOL>(c.a[4]));
        break;
      case Method::CheckDeviceFormat:
        hr = r.CheckDeviceFormat(u(0), type, format(2), static_cast<DWORD>(c.a[3]),
                                 static_cast<D3DRESOURCETYPE>(c.a[4]), format(5));
        break;
      case Method::CheckDepthStencilMatch:
        hr = r.CheckDepthStencilMatch(u(0), type, format(2), format(3), format(4));
        break;
      case Method::CheckDeviceMultiSampleType:
        hr = r.CheckDeviceMultiSampleType(u(0), type, format(2), static_cast<BOOL>(c.a[3]),
                                          static_cast<D3DMULTISAMPLE_TYPE>(c.a[4]),
                                          c.a[5] != 0 ? &quality : nullptr);
        break;
    }
    benchmark::DoNotOptimize(hr);
  }
}

// A machine with its recorded call sequence and what one enumeration of it yields.
struct Workload {
  std::unique_ptr<fake::Direct3D9> runtime;
  std::vector<Replayed> calls;
  unsigned lines = 0;
  size_t peakHeapBytes = 0;
};

Workload Prepare(const MachineSize& size) {
  Workload w;
  w.runtime = std::make_unique<fake::Direct3D9>(BuildMachine(size));
  linesWritten = 0;
  EnumerateAndReport(*w.runtime);
  w.lines = linesWritten;
  for (const fake::Call& call : w.runtime->Log()) {
    Replayed replayed = {kMethods.at(call.method), {}};
    for (size_t i = 0; i < call.args.size() && i < 6; ++i) replayed.a[i] = call.args[i];
    w.calls.push_back(replayed);
  }
  w.runtime->ClearLog();
  w.runtime->SetLogging(false);
  heap::RestartPeak();
  EnumerateAndReport(*w.runtime);
  w.peakHeapBytes = heap::PeakSinceRestart();
  return w;
}

unsigned iterationsPerCall = 0;  // the fake's work per call for kRealisticCallNanoseconds

// The work per call that adds kRealisticCallNanoseconds to a fake call: the fastest of a few
// timings of many calls, with and without work, so the fake's own cost is not counted in.
unsigned CalibrateRealisticCost() {
  fake::Direct3D9 runtime(fake::Machine{});
  runtime.SetLogging(false);
  constexpr unsigned kCalls = 200000;
  constexpr unsigned kProbe = 1000;
  const auto fastest = [&](unsigned work) {
    runtime.SetWorkPerCall(work);
    double best = 1e9;
    for (int attempt = 0; attempt < 5; ++attempt) {
      const auto start = std::chrono::steady_clock::now();
      for (unsigned i = 0; i < kCalls; ++i) benchmark::DoNotOptimize(runtime.GetAdapterCount());
      const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
      best = std::min(best, taken.count());
    }
    return best;
  };
  const double perIteration = (fastest(kProbe) - fastest(0)) * 1e9 / kCalls / kProbe;
  return static_cast<unsigned>(std::lround(kRealisticCallNanoseconds / perIteration));
}

std::map<std::string, Workload> workloads;

Workload& WorkloadFor(const MachineSize& size) {
  auto found = workloads.find(size.name);
  if (found == workloads.end()) found = workloads.emplace(size.name, Prepare(size)).first;
  return found->second;
}

void Report(benchmark::State& state, const Workload& w) {
  state.counters["lines"] = w.lines;
  state.counters["calls"] = static_cast<double>(w.calls.size());
  state.counters["peak_heap_bytes"] = static_cast<double>(w.peakHeapBytes);
}

void RegisterPair(const MachineSize& size, bool realistic) {
  const std::string suffix = size.name + (realistic ? "/165ns" : "/0ns");
  benchmark::RegisterBenchmark(("enumeration/" + suffix).c_str(),
                               [size, realistic](benchmark::State& state) {
                                 Workload& w = WorkloadFor(size);
                                 w.runtime->SetWorkPerCall(realistic ? iterationsPerCall : 0);
                                 for (auto _ : state) EnumerateAndReport(*w.runtime);
                                 Report(state, w);
                               })
      ->Unit(benchmark::kMicrosecond)
      ->Repetitions(kRepetitions);
  benchmark::RegisterBenchmark(("floor/" + suffix).c_str(),
                               [size, realistic](benchmark::State& state) {
                                 Workload& w = WorkloadFor(size);
                                 w.runtime->SetWorkPerCall(realistic ? iterationsPerCall : 0);
                                 for (auto _ : state) Replay(*w.runtime, w.calls);
                                 Report(state, w);
                               })
      ->Unit(benchmark::kMicrosecond)
      ->Repetitions(kRepetitions);
}

void RegisterScaling(const std::string& dimension, const MachineSize& size) {
  benchmark::RegisterBenchmark(("scaling/" + dimension + "/" + size.name).c_str(),
                               [size](benchmark::State& state) {
                                 Workload& w = WorkloadFor(size);
                                 w.runtime->SetWorkPerCall(0);
                                 for (auto _ : state) EnumerateAndReport(*w.runtime);
                                 Report(state, w);
                               })
      ->Unit(benchmark::kMicrosecond)
      ->Repetitions(kRepetitions);
}

// Collects the runs for the summary tables; prints each run as well only when asked.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  explicit SummaryReporter(bool everyRun) : everyRun(everyRun) {}
  struct Result {
    double micros;
    double lines;
    double calls;
    double peakHeap;
  };
  void ReportRuns(const std::vector<Run>& runs) override {
    if (everyRun) ConsoleReporter::ReportRuns(runs);
    // Each benchmark runs a few times; the tables take the median run.
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Aggregate) continue;
      if (run.aggregate_name != "median") continue;
      results[run.run_name.function_name] =
          Result{run.GetAdjustedRealTime(), run.counters.at("lines"), run.counters.at("calls"),
                 run.counters.at("peak_heap_bytes")};
    }
  }
  std::map<std::string, Result> results;

 private:
  bool everyRun;
};

void PrintComparison(const SummaryReporter& reporter, const std::vector<MachineSize>& sizes) {
  std::printf("\n%-8s %9s %8s %9s %12s %12s %6s %10s %11s\n", "machine", "cost/call", "lines",
              "calls", "enumeration", "floor", "ratio", "per line", "peak heap");
  for (const char* cost : {"0ns", "165ns"}) {
    for (const MachineSize& size : sizes) {
      const std::string key = size.name + "/" + cost;
      const auto e = reporter.results.find("enumeration/" + key);
      const auto f = reporter.results.find("floor/" + key);
      if (e == reporter.results.end() || f == reporter.results.end()) continue;
      const SummaryReporter::Result& r = e->second;
      std::printf("%-8s %9s %8.0f %9.0f %9.1f us %9.1f us %6.2f %7.3f us %9.0f B\n",
                  size.name.c_str(), cost, r.lines, r.calls, r.micros, f->second.micros,
                  r.micros / f->second.micros, r.micros / r.lines, r.peakHeap);
    }
  }
}

void PrintScaling(const SummaryReporter& reporter, const std::string& dimension,
                  const std::vector<MachineSize>& sizes) {
  std::printf("\n%-10s %-10s %12s %7s %11s %7s %9s\n", "doubling", "machine", "time", "x time",
              "peak heap", "x heap", "x lines");
  const SummaryReporter::Result* previous = nullptr;
  for (const MachineSize& size : sizes) {
    const auto found = reporter.results.find("scaling/" + dimension + "/" + size.name);
    if (found == reporter.results.end()) continue;
    const SummaryReporter::Result& r = found->second;
    if (previous == nullptr) {
      std::printf("%-10s %-10s %9.1f us %7s %9.0f B %7s %9s\n", dimension.c_str(),
                  size.name.c_str(), r.micros, "", r.peakHeap, "", "");
    } else {
      std::printf("%-10s %-10s %9.1f us %7.2f %9.0f B %7.2f %9.2f\n", dimension.c_str(),
                  size.name.c_str(), r.micros, r.micros / previous->micros, r.peakHeap,
                  r.peakHeap / previous->peakHeap, r.lines / previous->lines);
    }
    previous = &r;
  }
}

}  // namespace

int main(int argc, char** argv) {
  discarded = std::fopen("/dev/null", "w");
  if (discarded == nullptr) return 1;
  iterationsPerCall = CalibrateRealisticCost();

  const std::vector<MachineSize> machines = {
      {"small", 1, 2, 4}, {"medium", 2, 4, 50}, {"large", 8, 4, 500}};
  for (const bool realistic : {false, true}) {
    for (const MachineSize& size : machines) RegisterPair(size, realistic);
  }

  std::vector<MachineSize> byModes, byFormats, byAdapters;
  for (UINT modes = 63; modes <= 1008; modes *= 2) {
    byModes.push_back({"m" + std::to_string(modes), 1, 4, modes});
  }
  for (UINT formats = 1; formats <= 4; formats *= 2) {
    byFormats.push_back({"f" + std::to_string(formats), 1, formats, 200});
  }
  for (UINT adapters = 1; adapters <= 8; adapters *= 2) {
    byAdapters.push_back({"a" + std::to_string(adapters), adapters, 4, 100});
  }
  for (const MachineSize& size : byModes) RegisterScaling("modes", size);
  for (const MachineSize& size : byFormats) RegisterScaling("formats", size);
  for (const MachineSize& size : byAdapters) RegisterScaling("adapters", size);

  // --every-run prints Google Benchmark's own line for each run before the tables.
  bool everyRun = false;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--every-run") {
      everyRun = true;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter(everyRun);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\nThe fake runtime's realistic cost: %u iterations of work per call (%.0f ns)\n",
              iterationsPerCall, kRealisticCallNanoseconds);
  PrintComparison(reporter, machines);
  PrintScaling(reporter, "modes", byModes);
  PrintScaling(reporter, "formats", byFormats);
  PrintScaling(reporter, "adapters", byAdapters);
  std::fclose(discarded);
  return 0;
}
