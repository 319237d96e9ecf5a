#pragma once

// A report's date: given as YYYY-MM-DD or an ISO 8601 time, or taken from its file; kept in UTC
// as "YYYY-MM-DDTHH:MM:SSZ", so that dates sort as text.

#include <ctime>
#include <string>

namespace fleet {

// Accepts YYYY-MM-DD, and YYYY-MM-DDTHH:MM[:SS[.fraction]] with Z, +HH:MM, -HH:MM, +HHMM or no
// zone (read as UTC); a space may stand for the T. Fractions of a second are dropped. False, with
// `error` saying why, for anything else.
bool ParseDate(const std::string& text, std::string& utc, std::string& error);

std::string UtcText(std::time_t seconds);

}  // namespace fleet
