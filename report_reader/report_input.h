#pragma once

// Reads a report from a file, or from standard input for "-", in pieces: tells from its first
// bytes how it is encoded (or that it is no report), and hands its text on.

#include <string>

#include "report_reader/code_page.h"
#include "report_reader/report_recognition.h"
#include "report_reader/report_scan.h"

namespace report_reader {

// A file as messages name it: "(standard input)" for "-", any other path as it is.
std::string ShownPath(const std::string& path);

// What reading a file found out besides its lines.
struct InputFacts {
  TextEncoding encoding = TextEncoding::Bytes;
  std::string notAReport;  // what the file looks like when it is no report (nothing was scanned)
  BlankEnds blankEnds;     // lines that ended in blanks, read without them
  // The code page the report's bytes were read in, when one was given and they were not
  // Unicode already; null otherwise.
  const CodePage* codePage = nullptr;
  size_t firstNotUtf8 = 0;  // the first line, as read, that is not UTF-8; 0 when none
};

// What reading found that the person should know and that is no problem of a line: for now,
// names that are not UTF-8 ("FILE: line N ... give --codepage"); empty when there is nothing.
std::string NotUtf8Note(const std::string& shownFile, const InputFacts& facts);

// False, with `error` set to the system's reason, when the file cannot be read. A file that
// is no report is read (true) but not scanned: `facts.notAReport` says what it looks like.
// With a code page, bytes that are not Unicode are read in it (CodePageDecoder).
bool ScanFile(const std::string& path, ReportSink& sink, InputFacts& facts, std::string& error,
              const CodePage* codePage = nullptr);

// Reads a whole report ("-" for standard input) into `text`, decoded as ScanFile decodes it.
bool ReadReportText(const std::string& path, std::string& text, InputFacts& facts,
                    std::string& error, const CodePage* codePage = nullptr);

// The text of a report held in memory (an upload), decoded as ScanFile decodes a file's; when
// the bytes are no report, `facts.notAReport` says what they look like and `text` is empty.
void DecodeReportBytes(std::string_view bytes, std::string& text, InputFacts& facts,
                       const CodePage* codePage = nullptr);

// Reads a whole text file that is no report (a requirements file, a manifest, a settings file;
// "-" for standard input) into `text`, decoded by its byte-order mark as a report is: UTF-8's
// mark dropped, UTF-16 turned into UTF-8. Without a mark its bytes are its text. A file of more
// than `limit` bytes is not read ("larger than LIMIT bytes"), as ReadWholeFile says.
constexpr size_t kTextFileLimit = size_t{64} << 20;
bool ReadTextFile(const std::string& path, std::string& text, std::string& error,
                  size_t limit = kTextFileLimit);

// Reads a whole file ("-" for standard input) into `bytes` as they are; a file of more than
// `limit` bytes is not read ("larger than LIMIT bytes"), so that /dev/zero or a wrong file of
// gigabytes does not fill the memory.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error,
                   size_t limit = static_cast<size_t>(-1));

}  // namespace report_reader
