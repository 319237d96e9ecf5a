#pragma once

// Tells from the first bytes of a file how its text is encoded, or that it is no report at all
// (an archive, an image, UTF-16 without its mark, a JSON document, notes...), so that such a
// file gets one message saying what it looks like instead of an error for every line.

#include <string>
#include <string_view>

#include "report_reader/text_encoding.h"

namespace report_reader {

// How much of a file's start is looked at.
constexpr size_t kRecognitionBytes = 64 * 1024;

struct Recognition {
  TextEncoding encoding = TextEncoding::Bytes;
  size_t markLength = 0;
  // Empty when the file may be a report; otherwise what it looks like and what to do, as in
  // "a ZIP archive (unpack it and read the report inside)".
  std::string notAReport;
};

// `head` is the file's first kRecognitionBytes bytes, or all of a shorter file.
Recognition Recognise(std::string_view head);

}  // namespace report_reader
