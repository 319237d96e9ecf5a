#pragma once

// The names a person reads for what a candidate line shows in words and numbers.

#include <string>
#include <vector>

#include "report_language/report_grammar.h"

namespace report_reader {

// "HAL", "REF", "SW", or "0x<hex>" for a type without a word.
std::string DeviceTypeLabel(uint32_t deviceType);

// The vertex-processing kind of a candidate's behaviour flags: "PURE_HARDWARE_VP",
// "HARDWARE_VP", "MIXED_VP", "SOFTWARE_VP", or empty for flags that are no kind.
const char* VertexProcessingKind(uint32_t behaviorFlags);
// The same for a person: "pure hardware", "hardware", "mixed", "software", "none" or
// "flags 0x..".
std::string VertexProcessingLabel(uint32_t behaviorFlags);
// One letter of the summary grid: P, H, M, S, or '?'.
char VertexProcessingLetter(uint32_t behaviorFlags);
// The words the line shows for the flags, without their spaces: "HARDWARE", "PURE".
std::vector<std::string> VertexProcessingWords(uint32_t behaviorFlags);

// The words a format is shown with (empty for none).
std::string FormatWordsOf(D3DFORMAT format);
// Every format those words can stand for, "D3DFMT_..." names in table order.
std::vector<std::string> FormatNamesOf(D3DFORMAT format);
// A short label: "X8R8G8B8", "A8B8G8R8/X8B8G8R8", or "(no words)".
std::string FormatLabel(D3DFORMAT format);

std::string ShaderVersion(uint8_t major, uint8_t minor);

}  // namespace report_reader
