#pragma once

// A comparison of two reports as the text a person reads: what is the same, what changed, and
// the candidates only one report has.

#include <string>

#include "report_reader/report_compare.h"

namespace report_reader {

std::string ComparisonText(const Comparison& comparison);

}  // namespace report_reader
