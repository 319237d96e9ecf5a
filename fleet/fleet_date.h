#pragma once

// A report's date: given as YYYY-MM-DD or an ISO 8601 time, or taken from its file; kept in UTC
// as "YYYY-MM-DDTHH:MM:SSZ", so that dates sort as text.

#include <ctime>
#include <string>

namespace fleet {

// Accepts YYYY-MM-DD, and YYYY-MM-DDTHH:MM[:SS[.fraction]] with Z, +HH:MM, -HH:MM, +HHMM or no
// zone (read as UTC); a space may stand for the T. Fractions of a second are dropped. False, with
// `error` saying why, for anything else, and for a time outside the years 1 to 9999 in UTC
// (beyond them the kept text would no longer sort as the dates do).
bool ParseDate(const std::string& text, std::string& utc, std::string& error);

std::string UtcText(std::time_t seconds);

// True for a date (as kept) later than a report can have been made: after now and a day's grace,
// as a date is read as UTC and the user's day may have begun before UTC's. A report dated so
// would stay its machine's current report over every real one after it.
bool InTheFuture(const std::string& utc);

}  // namespace fleet
