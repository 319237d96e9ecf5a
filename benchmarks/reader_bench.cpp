// capscout-report on large reports made by the line composer: reading throughput, `compare`
// beside GNU diff on the same two files, a requirement check beside reading into the digest, and
// the heap a digest holds as reports grow, and every command's time and heap as reports shaped
// to find quadratic work grow.
//   reader_bench [LINES]   (default 100000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "benchmarks/check_bench.h"
#include "benchmarks/heap_counter.h"
#include "benchmarks/median_seconds.h"
#include "benchmarks/reader_scaling.h"
#include "report_reader/reader_command.h"
#include "report_reader/report_digest.h"
#include "report_reader/report_document.h"
#include "report_reader/report_input.h"
#include "report_language/report_lines.h"

namespace {

const D3DFORMAT kDisplay[] = {D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A2R10G10B10};
const D3DFORMAT kBackBuffer[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10,
                                 D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5};
const DWORD kFlags[] = {0x50, 0x40, 0x80, 0x20};
const D3DDEVTYPE kTypes[] = {D3DDEVTYPE_HAL, D3DDEVTYPE_REF, D3DDEVTYPE_SW};

// `lines` candidate lines, each standing `repeats` times in a row as a windowed and a
// fullscreen candidate that agree do; adapters from `shaderFrom` on report vertex shader 1.1.
std::string MakeReport(size_t lines, size_t repeats, UINT shaderFrom = 0xFFFFFFFF) {
  std::string report = "BENCH\n\n";
  // Three types, four displays, six back buffers and four flags give 288 distinct lines per
  // adapter; these factors must follow the arrays above. With two repeats that is 576 lines, so
  // 100000 lines round up to 174 adapters, the last one holding only 352.
  const size_t perAdapter = 3 * 4 * 6 * 4 * repeats;
  const UINT adapters = static_cast<UINT>((lines + perAdapter - 1) / perAdapter);
  char line[kCapsLineSize];
  for (UINT ordinal = 0; ordinal < adapters; ++ordinal) {
    report += "Adapter#" + std::to_string(ordinal) + "  'Bench Card " + std::to_string(ordinal) +
              "'  bench.dll  \"\\\\.\\DISPLAY" + std::to_string(ordinal + 1) + "\"\n";
  }
  report += "\n";
  size_t written = 0;
  for (UINT ordinal = 0; ordinal < adapters; ++ordinal) {
    for (const D3DDEVTYPE type : kTypes) {
      // Zeroed first, so that fields not set below have a fixed value and the same arguments give
      // the same report.
      D3DCAPS9 caps = {};
      caps.AdapterOrdinal = ordinal;
      caps.DeviceType = type;
      // The default `shaderFrom` is above any ordinal used here, which leaves all adapters on the
      // higher version.
      caps.VertexShaderVersion = ordinal >= shaderFrom ? 0xFFFE0101 : 0xFFFE0300;
      caps.PixelShaderVersion = 0xFFFF0300;
      caps.MaxStreams = 16;
      caps.MaxVertexShaderConst = 256;
      caps.TextureCaps = D3DPTEXTURECAPS_MIPMAP;
      caps.MaxTextureWidth = caps.MaxTextureHeight = 16384;
      for (const D3DFORMAT display : kDisplay) {
        for (const D3DFORMAT backBuffer : kBackBuffer) {
          for (const DWORD flags : kFlags) {
            ComposeCapsLine(line, sizeof(line), &caps, flags, display, backBuffer);
            // The count can run out in the middle of an adapter or of a repeated pair; the outer
            // loops then go on composing lines but add none, so the report has exactly `lines` of
            // them.
            for (size_t r = 0; r < repeats && written < lines; ++r, ++written) report += line;
          }
        }
      }
    }
  }
  return report;
}

using bench::MedianSeconds;

// The stream is a temporary that closes at the end of its statement, so the text has been handed
// to the file before the path is returned.
std::string Write(const std::string& name, const std::string& text) {
  const std::string path = "/tmp/capscout-reader-bench-" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// An ASCII report as an editor saves it as "Unicode": UTF-16LE with its mark.
std::string Utf16(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + 2 * ascii.size());
  // Each character becomes its own byte and then a zero byte, which is right for ASCII only: "AB"
  // turns into FF FE 41 00 42 00.
  for (const char c : ascii) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

size_t DigestPeak(const std::string& report) {
  // The report was built by the caller before this point, so its bytes are part of the base and
  // not of the result. The peak covers the digest and whatever the scan holds for a while, and it
  // stays readable after the digest is freed.
  heap::RestartPeak();
  {
    report_reader::ReportDigest digest;
    report_reader::ScanReport(report, digest);
  }
  return heap::PeakSinceRestart();
}

}  // namespace

int main(int argc, char** argv) {
  const size_t lines = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
  const std::string a = MakeReport(lines, 2);
  const std::string b = MakeReport(lines, 2, 8);
  // Millions of bytes, not units of 1024 * 1024.
  const double megabytes = a.size() / 1e6;

  std::printf("reading %zu candidate lines (%.1f MB), median of five runs\n", lines, megabytes);
  std::printf("%-28s %10s %10s\n", "what", "time", "MB/s");
  // The digest is created and freed within each run, so both count in the time.
  const double digestSeconds = MedianSeconds([&] {
    report_reader::ReportDigest digest;
    report_reader::ScanReport(a, digest);
  });
  std::printf("%-28s %7.1f ms %10.0f\n", "digest (summary, compare)", digestSeconds * 1e3,
              megabytes / digestSeconds);
  const double documentSeconds = MedianSeconds([&] { report_reader::ReadDocument(a); });
  std::printf("%-28s %7.1f ms %10.0f\n", "document (json, write-back)", documentSeconds * 1e3,
              megabytes / documentSeconds);
  // From a file, as Capscout writes it and saved again as UTF-16 (twice the bytes, decoded on
  // the way); MB/s of the report's text.
  const struct {
    // The initializers call Write, so both files are on disk before the first timed run; each is
    // removed once its own runs are done.
    const char* name;
    std::string path;
  } files[] = {{"file, digest", Write("bytes.txt", a)}, {"UTF-16 file, digest", Write("utf16.txt", Utf16(a))}};
  for (const auto& file : files) {
    const double seconds = MedianSeconds([&] {
      report_reader::ReportDigest digest;
      report_reader::InputFacts facts;
      std::string error;
      report_reader::ScanFile(file.path, digest, facts, error);
    });
    std::printf("%-28s %7.1f ms %10.0f\n", file.name, seconds * 1e3, megabytes / seconds);
    std::remove(file.path.c_str());
  }

  const std::string pathA = Write("a.txt", a), pathB = Write("b.txt", b);
  // A separate file with the same text, because diff can skip reading when both names lead to one
  // file.
  const std::string pathSame = Write("same.txt", a);
  std::printf("\ncompare beside diff, two files of %.1f MB, median of five runs\n", megabytes);
  std::printf("%-34s %10s %10s %7s\n", "files", "compare", "diff", "ratio");
  const struct {
    const char* name;
    std::string other;
  } pairs[] = {{"identical", pathSame}, {"vertex shader changed on 8 adapters", pathB}};
  for (const auto& pair : pairs) {
    const double compareSeconds = MedianSeconds([&] {
      std::string out, err;
      // The command runs inside this process, with its output kept in strings that are dropped
      // after each run.
      report_reader::RunReader({"compare", pathA, pair.other}, out, err);
    });
    const std::string command = "diff " + pathA + " " + pair.other + " >/dev/null";
    const double diffSeconds = MedianSeconds([&] {
      // diff's time includes starting a shell and the program itself. It exits with 1 when the
      // files differ, so only -1, where no child could be started or waited for, is reported.
      if (std::system(command.c_str()) == -1) std::perror("diff");
    });
    std::printf("%-34s %7.1f ms %7.1f ms %7.2f\n", pair.name, compareSeconds * 1e3,
                diffSeconds * 1e3, compareSeconds / diffSeconds);
  }

  // `pathA` holds the text of `a`, so the rows from memory and from the file describe the same
  // report; the file has to stay until this returns.
  check_bench::CheckBesideDigest(a, pathA);

  std::printf("\npeak heap of a digest\n%-10s %10s %12s %12s\n", "lines", "distinct", "peak heap",
              "per distinct");
  for (const size_t repeats : {2u, 8u}) {
    // Doubles up to the full count: 100000 lines give 25000, 50000 and 100000. With two repeats,
    // 25000 lines are 12500 distinct ones, with eight only 3125, which shows whether the heap
    // follows the distinct lines or all of them.
    for (size_t n = lines / 4; n <= lines; n *= 2) {
      const size_t peak = DigestPeak(MakeReport(n, repeats));
      std::printf("%-10zu %10zu %10zu B %10.1f B\n", n, n / repeats, peak,
                  static_cast<double>(peak) / (n / repeats));
    }
  }
  for (const std::string& path : {pathA, pathB, pathSame}) std::remove(path.c_str());

  reader_scaling::PrintScaling();
  return 0;
}
