/*
 * Finds a Windows ANSI code page by the name a person gives and turns report bytes written in it
 * into UTF-8. Feed gathers bytes in pending_ until a line is complete; Line settles decision_ at
 * the first line that is not ASCII, then copies the line or passes it to the Converter, which has
 * one form for Windows and one for iconv. Finish must follow the last Feed, or a last line without
 * a newline stays in pending_ and is missing from the text.
 */
#include "report_reader/code_page.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include "report_reader/text_bytes.h"

namespace report_reader {

namespace {

const CodePage kCodePages[] = {
    {"874", "CP874", "Thai"},
    {"932", "CP932", "Japanese"},
    {"936", "CP936", "Simplified Chinese"},
    {"949", "CP949", "Korean"},
    {"950", "CP950", "Traditional Chinese"},
    {"1250", "CP1250", "Central European"},
    {"1251", "CP1251", "Cyrillic"},
    {"1252", "CP1252", "Western European"},
    {"1253", "CP1253", "Greek"},
    {"1254", "CP1254", "Turkish"},
    {"1255", "CP1255", "Hebrew"},
    {"1256", "CP1256", "Arabic"},
    {"1257", "CP1257", "Baltic"},
    {"1258", "CP1258", "Vietnamese"},
};

const char kReplacement[] = "\xEF\xBF\xBD";

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

}  // namespace

// The prefix goes before the number is compared whole: "Windows-1251" becomes "windows-1251", then
// "1251". The result points into the static table, so the caller does not free it.
const CodePage* FindCodePage(const std::string& name, std::string& error) {
  std::string number = Lower(name);
  for (const char* prefix : {"windows-", "cp"}) {
    if (number.rfind(prefix, 0) == 0) number = number.substr(std::strlen(prefix));
  }
  for (const CodePage& page : kCodePages) {
    if (number == page.number) return &page;
  }
  error = "'" + name + "' is not a code page Windows writes its ANSI text in: " + CodePageList();
  return nullptr;
}

std::string CodePageList() {
  std::string list;
  for (const CodePage& page : kCodePages) {
    list += (list.empty() ? "" : ", ") + std::string(page.number) + " (" + page.script + ")";
  }
  return list;
}

#ifdef _WIN32

struct CodePageDecoder::Converter {
  explicit Converter(const CodePage& page) : number(static_cast<UINT>(std::stoul(page.number))) {}

  // Without MB_ERR_INVALID_CHARS a byte the code page has no character for becomes its default.
  void Append(std::string_view bytes, std::string& text) const {
    // MultiByteToWideChar returns 0 for a size of 0, which the check below would take for a
    // failure and answer with U+FFFD.
    if (bytes.empty()) return;
    const int size = static_cast<int>(bytes.size());
    const int wide = MultiByteToWideChar(number, 0, bytes.data(), size, nullptr, 0);
    std::vector<wchar_t> units(static_cast<size_t>(wide > 0 ? wide : 0));
    if (wide <= 0 || MultiByteToWideChar(number, 0, bytes.data(), size, units.data(), wide) != wide) {
      text += kReplacement;
      return;
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, units.data(), wide, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, units.data(), wide, &utf8[0], length, nullptr, nullptr);
    text += utf8;
  }

  UINT number;
};

#else

struct CodePageDecoder::Converter {
  explicit Converter(const CodePage& page) : descriptor(iconv_open("UTF-8", page.iconv)) {
    // A throwing constructor leaves the destructor unrun, so the failed descriptor is not passed
    // to iconv_close.
    if (descriptor == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("this system's iconv cannot read ") + page.iconv);
    }
  }
  ~Converter() { iconv_close(descriptor); }

  void Append(std::string_view bytes, std::string& text) const {
    char* in = const_cast<char*>(bytes.data());
    size_t left = bytes.size();
    char buffer[1024];
    while (left > 0) {
      char* out = buffer;
      size_t room = sizeof(buffer);
      const size_t done = iconv(descriptor, &in, &left, &out, &room);
      text.append(buffer, static_cast<size_t>(out - buffer));
      if (done != static_cast<size_t>(-1) || errno == E2BIG) continue;
      // EILSEQ: a byte the code page has no character for; EINVAL: a lead byte cut off by the
      // end of the line.
      text += kReplacement;
      // Passing over one byte, not the rest of the line, keeps the text after it, and `left`
      // shrinks at each failure, so the loop ends.
      ++in;
      --left;
      iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    }
  }

  iconv_t descriptor;
};

#endif

CodePageDecoder::CodePageDecoder(const CodePage* page) : page_(page) {
  if (page_ != nullptr) converter_ = std::make_unique<Converter>(*page_);
}

// Defined here because unique_ptr needs the complete Converter to delete it, and the header only
// declares it.
CodePageDecoder::~CodePageDecoder() = default;

void CodePageDecoder::Feed(std::string_view bytes, std::string& text) {
  if (page_ == nullptr || decision_ == Decision::Unicode) {
    text.append(bytes);
    return;
  }
  while (!bytes.empty()) {
    // A newline byte is not part of a double-byte character in these code pages, so the cut splits
    // none. "ab" and then "c\nd" give the line "abc\n" and leave "d" waiting.
    const size_t end = bytes.find('\n');
    if (end == std::string_view::npos) {
      pending_.append(bytes);
      return;
    }
    pending_.append(bytes.substr(0, end + 1));
    bytes.remove_prefix(end + 1);
    Line(pending_, text);
    pending_.clear();
    if (decision_ == Decision::Unicode) {
      text.append(bytes);
      return;
    }
  }
}

void CodePageDecoder::Finish(std::string& text) {
  if (!pending_.empty()) Line(pending_, text);
  pending_.clear();
}

void CodePageDecoder::Line(std::string_view line, std::string& text) {
  // The bytes C8 E2 E0 ED are no UTF-8, since E2 cannot follow C8, so they choose the code page.
  // The choice is final: later lines are not tested again.
  if (decision_ == Decision::Undecided && !IsAscii(line)) {
    decision_ = IsUtf8(line) ? Decision::Unicode : Decision::CodePage;
  }
  if (decision_ == Decision::CodePage) {
    converter_->Append(line, text);
  } else {
    text.append(line);
  }
}

}  // namespace report_reader
