#pragma once

// Report text is bytes in the code page of the machine that wrote it.

#include <string>
#include <string_view>

namespace report_reader {

bool IsUtf8(std::string_view text);
// Two lower-case hexadecimal digits per byte.
std::string Hex(std::string_view bytes);

}  // namespace report_reader
