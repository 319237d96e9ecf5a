#pragma once

// The requirement check's part of the reader's fuzz target.

#include <string_view>

#include "report_reader/report_document.h"

namespace fuzz_checks {

// Checks a requirement set drawn from the input against the report read from it: the check
// either meets it, with the same candidates as one made line by line, or explains the miss of
// every device type; its text and JSON are whole. The input is also read as a requirements
// file. Aborts on any fault.
void CheckRequirements(std::string_view bytes, const report_reader::ReportDocument& document);

}  // namespace fuzz_checks
