#include "report_reader/report_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace report_reader {

namespace {

constexpr size_t kChunk = 1 << 20;

// Opens a file, or standard input for "-", for reading bytes as they are: line ends are the
// reader's business.
FILE* OpenInput(const std::string& path) {
  if (path == "-") {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    return stdin;
  }
  return std::fopen(path.c_str(), "rb");
}

template <typename Consume>
bool ReadChunks(const std::string& path, std::string& error, Consume consume) {
  errno = 0;
  FILE* file = OpenInput(path);
  if (file == nullptr) {
    error = std::strerror(errno ? errno : ENOENT);
    return false;
  }
  std::vector<char> buffer(kChunk);
  size_t read = 0;
  while ((read = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
    consume(std::string_view(buffer.data(), read));
  }
  const bool failed = std::ferror(file) != 0;
  if (failed) error = std::strerror(errno ? errno : EIO);
  if (file != stdin) std::fclose(file);
  return !failed;
}

}  // namespace

bool ScanFile(const std::string& path, ReportSink& sink, std::string& error) {
  ReportScanner scanner(sink);
  if (!ReadChunks(path, error, [&](std::string_view bytes) { scanner.Feed(bytes); })) {
    return false;
  }
  scanner.Finish();
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  bytes.clear();
  return ReadChunks(path, error, [&](std::string_view chunk) { bytes.append(chunk); });
}

}  // namespace report_reader
