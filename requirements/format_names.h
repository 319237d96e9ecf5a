#pragma once

// Formats as a person names them in a requirement ("X8R8G8B8", "D3DFMT_A8R8G8B8") and as a
// report's words show them, where one set of words can stand for several formats.

#include <windows.h>
#include <d3d9.h>

#include <string>
#include <string_view>

namespace requirements {

// A format that a report's lines can show, by its name with or without "D3DFMT_", in any
// case. False for any other name.
bool FormatByName(std::string_view name, D3DFORMAT& format);

// "X8R8G8B8".
std::string FormatNameOf(D3DFORMAT format);

// Every format a line's words for `format` can stand for: "X8R8G8B8", "A8B8G8R8/X8B8G8R8", or
// "(no words)".
std::string FormatLabelOf(D3DFORMAT format);

// Whether the words for `lineFormat` can stand for `wanted`, and whether they stand for other
// formats too.
bool WordsCanStandFor(D3DFORMAT lineFormat, D3DFORMAT wanted);
bool WordsStandForSeveral(D3DFORMAT lineFormat);

// "8:8:8:8 ABGR", or empty for none.
std::string FormatWordsText(D3DFORMAT format);

}  // namespace requirements
