#include "report_reader/report_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "report_reader/file_access.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace report_reader {

namespace {

constexpr size_t kChunk = 1 << 20;
static_assert(kChunk >= kRecognitionBytes, "the first piece read holds what recognition looks at");

// Opens a file, or standard input for "-", for reading bytes as they are: line ends are the
// reader's business.
FILE* OpenInput(const std::string& path) {
  if (path == "-") {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    return stdin;
  }
  return OpenFile(path, "rb");
}

// Hands `consume` the file's bytes in pieces of kChunk (the last one shorter) until it answers
// false.
// Closes an input that is not standard input, on every way out (a consumer may throw).
struct InputCloser {
  void operator()(FILE* file) const {
    if (file != stdin) std::fclose(file);
  }
};

// The piece each file is read into: one per thread, kept for every file it reads, not a fresh
// megabyte per file (whose pages the system zeroes, at more cost than reading a small report).
char* ChunkBuffer() {
  thread_local const std::unique_ptr<char[]> buffer(new char[kChunk]);
  return buffer.get();
}

template <typename Consume>
bool ReadChunks(const std::string& path, std::string& error, Consume consume) {
  errno = 0;
  const std::unique_ptr<FILE, InputCloser> owned(OpenInput(path));
  FILE* file = owned.get();
  if (file == nullptr) {
    error = std::strerror(errno ? errno : ENOENT);
    return false;
  }
  char* const buffer = ChunkBuffer();
  size_t read = 0;
  while ((read = std::fread(buffer, 1, kChunk, file)) > 0) {
    if (!consume(std::string_view(buffer, read))) break;
  }
  const bool failed = std::ferror(file) != 0;
  if (failed) error = std::strerror(errno ? errno : EIO);
  return !failed;
}

// Hands `consume` the text of the bytes that `read` hands on in pieces (the first at least
// kRecognitionBytes long, or all there is): the first piece decides how they are decoded, or that
// they are no report, which stops the reading. `read(piece)` answers whether it could read.
template <typename Read, typename Consume>
bool DecodeText(Read read, InputFacts& facts, Consume consume) {
  TextDecoder decoder(TextEncoding::Bytes);
  bool first = true;
  std::string text;
  auto decode = [&](std::string_view bytes) {
    if (decoder.PassesBytesThrough()) {
      consume(bytes);
      return;
    }
    text.clear();
    decoder.Feed(bytes, text);
    consume(std::string_view(text));
  };
  const bool readAll = read([&](std::string_view bytes) {
    if (first) {
      first = false;
      const Recognition recognition = Recognise(bytes.substr(0, kRecognitionBytes));
      facts.encoding = recognition.encoding;
      facts.notAReport = recognition.notAReport;
      if (!facts.notAReport.empty()) return false;
      decoder = TextDecoder(recognition.encoding);
      bytes.remove_prefix(recognition.markLength);
    }
    decode(bytes);
    return true;
  });
  if (!readAll || !facts.notAReport.empty()) return readAll;
  text.clear();
  decoder.Finish(text);
  consume(std::string_view(text));
  return true;
}

// The file's text, as DecodeText hands it on.
template <typename Consume>
bool ReadText(const std::string& path, InputFacts& facts, std::string& error, Consume consume) {
  return DecodeText([&](auto piece) { return ReadChunks(path, error, piece); }, facts, consume);
}

}  // namespace

std::string ShownPath(const std::string& path) { return path == "-" ? "(standard input)" : path; }

bool ScanFile(const std::string& path, ReportSink& sink, InputFacts& facts, std::string& error) {
  ReportScanner scanner(sink);
  if (!ReadText(path, facts, error, [&](std::string_view text) { scanner.Feed(text); })) return false;
  if (!facts.notAReport.empty()) return true;
  scanner.Finish();
  facts.blankEnds = scanner.blankEnds();
  return true;
}

bool ReadReportText(const std::string& path, std::string& text, InputFacts& facts,
                    std::string& error) {
  text.clear();
  return ReadText(path, facts, error, [&](std::string_view piece) { text.append(piece); });
}

void DecodeReportBytes(std::string_view bytes, std::string& text, InputFacts& facts) {
  text.clear();
  DecodeText(
      [&](auto piece) {
        piece(bytes);
        return true;
      },
      facts, [&](std::string_view decoded) { text.append(decoded); });
}

bool ReadTextFile(const std::string& path, std::string& text, std::string& error) {
  text.clear();
  TextDecoder decoder(TextEncoding::Bytes);
  bool first = true;
  const bool read = ReadChunks(path, error, [&](std::string_view bytes) {
    if (first) {
      first = false;
      size_t markLength = 0;
      decoder = TextDecoder(EncodingOfMark(bytes, markLength));
      bytes.remove_prefix(markLength);
    }
    decoder.Feed(bytes, text);
    return true;
  });
  if (read) decoder.Finish(text);
  return read;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error, size_t limit) {
  bytes.clear();
  bool tooLarge = false;
  const bool read = ReadChunks(path, error, [&](std::string_view chunk) {
    tooLarge = chunk.size() > limit - bytes.size();
    if (!tooLarge) bytes.append(chunk);
    return !tooLarge;
  });
  if (!tooLarge) return read;
  bytes.clear();
  error = "larger than " + std::to_string(limit) + " bytes";
  return false;
}

}  // namespace report_reader
