#pragma once

// Reports for the reader's tests, written by the same code that writes Capscout's.

#include <windows.h>
#include <d3d9.h>

#include <string>

#include "tests/fake_direct3d9.h"

namespace report_text {

// A device type's capabilities as the report shows them.
D3DCAPS9 Caps(UINT ordinal, D3DDEVTYPE type, DWORD vertexShader, DWORD pixelShader);

// Builds a report line by line, with LF or CRLF line ends.
class ReportBuilder {
 public:
  explicit ReportBuilder(const std::string& computer, bool crlf = false);

  // The adapter block that WriteAdapterList writes for `runtime`.
  ReportBuilder& Adapters(fake::Direct3D9& runtime);
  ReportBuilder& Candidate(const D3DCAPS9& caps, DWORD flags, D3DFORMAT display,
                           D3DFORMAT backBuffer, int times = 1);
  ReportBuilder& Raw(const std::string& line);

  const std::string& text() const { return text_; }

 private:
  std::string Ended(std::string lines) const;
  std::string text_;
  bool crlf_;
};

// A machine with two named adapters.
fake::Machine TwoAdapters();

// How many times `part` stands in `text` (overlapping places counted).
size_t Count(const std::string& text, const std::string& part);

}  // namespace report_text
