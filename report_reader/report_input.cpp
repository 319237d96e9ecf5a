#include "report_reader/report_input.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "report_reader/file_access.h"
#include "report_reader/text_bytes.h"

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
// they are no report, which stops the reading. `read(piece)` answers whether it could read. With
// a code page, bytes that are not Unicode are read in it.
template <typename Read, typename Consume>
bool DecodeText(Read read, InputFacts& facts, const CodePage* codePage, Consume consume) {
  TextDecoder decoder(TextEncoding::Bytes);
  std::unique_ptr<CodePageDecoder> inCodePage;
  bool first = true;
  std::string text;
  auto decode = [&](std::string_view bytes) {
    if (inCodePage) {
      text.clear();
      inCodePage->Feed(bytes, text);
      consume(std::string_view(text));
      return;
    }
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
      // A file saved as Unicode (with its mark) holds letters already.
      if (codePage != nullptr && recognition.encoding == TextEncoding::Bytes) {
        inCodePage = std::make_unique<CodePageDecoder>(codePage);
      }
    }
    decode(bytes);
    return true;
  });
  if (!readAll || !facts.notAReport.empty()) return readAll;
  text.clear();
  if (inCodePage) {
    inCodePage->Finish(text);
    if (inCodePage->Used()) facts.codePage = codePage;
  } else {
    decoder.Finish(text);
  }
  consume(std::string_view(text));
  return true;
}

// The file's text, as DecodeText hands it on.
template <typename Consume>
bool ReadText(const std::string& path, InputFacts& facts, std::string& error, const CodePage* codePage,
              Consume consume) {
  return DecodeText([&](auto piece) { return ReadChunks(path, error, piece); }, facts, codePage, consume);
}

// The first line of `text` that is not UTF-8; 0 when none.
size_t FirstNotUtf8Line(std::string_view text) {
  size_t line = 1;
  for (size_t at = 0; at < text.size(); ++line) {
    const size_t end = std::min(text.find('\n', at), text.size());
    if (!IsUtf8(text.substr(at, end - at))) return line;
    at = end + 1;
  }
  return 0;
}

}  // namespace

std::string ShownPath(const std::string& path) { return path == "-" ? "(standard input)" : path; }

std::string NotUtf8Note(const std::string& shownFile, const InputFacts& facts) {
  if (facts.firstNotUtf8 == 0) return "";
  return shownFile + ": line " + std::to_string(facts.firstNotUtf8) +
         " holds names that are not UTF-8, shown as \\xNN: give --codepage with the code page "
         "of the Windows that wrote it, such as 1251 (Cyrillic) or 1252 (Western European)";
}

bool ScanFile(const std::string& path, ReportSink& sink, InputFacts& facts, std::string& error,
              const CodePage* codePage) {
  ReportScanner scanner(sink);
  if (!ReadText(path, facts, error, codePage, [&](std::string_view text) { scanner.Feed(text); })) return false;
  if (!facts.notAReport.empty()) return true;
  scanner.Finish();
  facts.blankEnds = scanner.blankEnds();
  facts.firstNotUtf8 = scanner.firstNotUtf8();
  return true;
}

bool ReadReportText(const std::string& path, std::string& text, InputFacts& facts,
                    std::string& error, const CodePage* codePage) {
  text.clear();
  const bool read = ReadText(path, facts, error, codePage, [&](std::string_view piece) { text.append(piece); });
  if (read) facts.firstNotUtf8 = FirstNotUtf8Line(text);
  return read;
}

void DecodeReportBytes(std::string_view bytes, std::string& text, InputFacts& facts,
                       const CodePage* codePage) {
  text.clear();
  DecodeText(
      [&](auto piece) {
        piece(bytes);
        return true;
      },
      facts, codePage, [&](std::string_view decoded) { text.append(decoded); });
  facts.firstNotUtf8 = FirstNotUtf8Line(text);
}

bool ReadTextFile(const std::string& path, std::string& text, std::string& error, size_t limit) {
  text.clear();
  TextDecoder decoder(TextEncoding::Bytes);
  bool first = true;
  size_t taken = 0;
  bool tooLarge = false;
  const bool read = ReadChunks(path, error, [&](std::string_view bytes) {
    tooLarge = bytes.size() > limit - taken;
    if (tooLarge) return false;
    taken += bytes.size();
    if (first) {
      first = false;
      size_t markLength = 0;
      decoder = TextDecoder(EncodingOfMark(bytes, markLength));
      bytes.remove_prefix(markLength);
    }
    decoder.Feed(bytes, text);
    return true;
  });
  if (tooLarge) {
    text.clear();
    error = "larger than " + std::to_string(limit) + " bytes";
    return false;
  }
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
