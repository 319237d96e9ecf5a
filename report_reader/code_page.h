#pragma once

// Names in the customer's code page. Capscout writes a report's names (the computer's, the
// adapters') in the Windows ANSI code page of the PC that wrote it; a Russian customer's report
// holds them in code page 1251, and the same report saved again by an editor as Unicode holds
// them as UTF-8 or UTF-16. Read in its code page, the first is the second.
//
// The conversion is the system's own: iconv on POSIX systems, MultiByteToWideChar on Windows.

#include <memory>
#include <string>
#include <string_view>

namespace report_reader {

// A code page Windows uses for its ANSI text.
struct CodePage {
  const char* number;  // "1251"
  const char* iconv;   // as iconv names it: "CP1251"
  const char* script;  // what it is for: "Cyrillic"
};

// The code page a person named: "1251", "cp1251" or "windows-1251", in any case. Null, with
// `error` saying which there are, for one that is no Windows ANSI code page.
const CodePage* FindCodePage(const std::string& name, std::string& error);

// The code pages, for a help text: "874 (Thai), 932 (Japanese), ...".
std::string CodePageList();

// Turns a report's bytes into UTF-8 line by line, in pieces split anywhere. The first line that
// holds a byte above 0x7F decides: when it is well-formed UTF-8 the report is already Unicode
// (saved again as UTF-8) and passes as it is; otherwise every line is read in the code page, a
// byte the code page has no character for becoming U+FFFD. Without a code page bytes pass.
class CodePageDecoder {
 public:
  explicit CodePageDecoder(const CodePage* page);
  ~CodePageDecoder();
  CodePageDecoder(const CodePageDecoder&) = delete;
  CodePageDecoder& operator=(const CodePageDecoder&) = delete;

  // Appends the text of `bytes` to `text`; a line not yet ended waits for the next bytes.
  void Feed(std::string_view bytes, std::string& text);
  void Finish(std::string& text);
  // Whether the bytes were read in the code page.
  bool Used() const { return decision_ == Decision::CodePage; }

 private:
  enum class Decision { Undecided, Unicode, CodePage };
  void Line(std::string_view line, std::string& text);

  const CodePage* page_;
  Decision decision_ = Decision::Undecided;
  std::string pending_;
  struct Converter;
  std::unique_ptr<Converter> converter_;
};

}  // namespace report_reader
