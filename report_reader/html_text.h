#pragma once

#include <string>
#include <string_view>

namespace report_reader {

// Report bytes as HTML text: markup characters escaped, well-formed UTF-8 kept, control
// characters shown as \xNN as ControlsEscaped shows them, and every ill-formed piece (the
// writing machine's code page) shown as one U+FFFD by the rule of text_bytes.h, so nothing in a
// report can become markup or script.
std::string HtmlText(std::string_view bytes);

}  // namespace report_reader
