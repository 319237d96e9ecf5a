/*
 * Parses a written date or time into a count of seconds since 1970 and writes that count back as
 * fixed-width UTC text. ParseDate walks the text once with a shared position, which Number,
 * Literal and Zone move past what they accept. The calendar arithmetic is done here on 64-bit
 * integers, and gmtime_r serves just for the way back to text. InTheFuture compares such texts
 * directly, which works because their fields run from year to second.
 */
#include "fleet/fleet_date.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

namespace fleet {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, so that a leap day falls at the end of one; January and February
  // belong to the year before. For 1970-01-01 the year becomes 1969, era 4, yearOfEra 369,
  // dayOfYear 306 and dayOfEra 135080, and 4 * 146097 + 135080 - 719468 gives 0.
  year -= month <= 2;
  // Division truncates toward zero, so a negative year is first moved down by 399: -1 gives era
  // -1, and yearOfEra stays within 0 to 399.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

unsigned DaysInMonth(int year, unsigned month) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads exactly `digits` digits at `pos`.
bool Number(const std::string& text, size_t& pos, size_t digits, int& value) {
  if (pos + digits > text.size()) return false;
  value = 0;
  for (size_t i = 0; i < digits; ++i) {
    const char c = text[pos + i];
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    value = value * 10 + (c - '0');
  }
  pos += digits;
  return true;
}

bool Literal(const std::string& text, size_t& pos, char c) {
  if (pos < text.size() && text[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

// The zone's offset east of UTC in minutes; true at the end of the text.
bool Zone(const std::string& text, size_t& pos, int& offset) {
  offset = 0;
  if (pos == text.size()) return true;
  if (Literal(text, pos, 'Z') || Literal(text, pos, 'z')) return pos == text.size();
  const char sign = text[pos];
  if (sign != '+' && sign != '-') return false;
  ++pos;
  int hours = 0, minutes = 0;
  if (!Number(text, pos, 2, hours)) return false;
  // The colon is optional, so the result is ignored: +0530 and +05:30 both give 330.
  Literal(text, pos, ':');
  if (!Number(text, pos, 2, minutes) || hours > 23 || minutes > 59) return false;
  offset = (sign == '+' ? 1 : -1) * (hours * 60 + minutes);
  return pos == text.size();
}

// The first and the last second a date may be, 0001-01-01T00:00:00Z and 9999-12-31T23:59:59Z.
const int64_t kFirstSecond = DaysFromCivil(1, 1, 1) * 86400;
const int64_t kLastSecond = DaysFromCivil(9999, 12, 31) * 86400 + 86399;

constexpr std::time_t kGraceSeconds = 24 * 60 * 60;

}  // namespace

bool ParseDate(const std::string& text, std::string& utc, std::string& error) {
  // Set first, so that the plain returns below report a wrong format; the checks of calendar,
  // clock and range replace it.
  error = "'" + text + "' is not a date: expected YYYY-MM-DD or YYYY-MM-DDTHH:MM:SS with Z or "
          "+HH:MM";
  size_t pos = 0;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, offset = 0;
  if (!Number(text, pos, 4, year) || !Literal(text, pos, '-') || !Number(text, pos, 2, month) ||
      !Literal(text, pos, '-') || !Number(text, pos, 2, day)) {
    return false;
  }
  // The month is tested before DaysInMonth, which uses it as an index.
  if (month < 1 || month > 12 || day < 1 || static_cast<unsigned>(day) > DaysInMonth(year, month)) {
    error = "'" + text + "' is not a day of the calendar";
    return false;
  }
  if (pos < text.size()) {
    if (!(Literal(text, pos, 'T') || Literal(text, pos, 't') || Literal(text, pos, ' ')) ||
        !Number(text, pos, 2, hour) || !Literal(text, pos, ':') || !Number(text, pos, 2, minute)) {
      return false;
    }
    if (Literal(text, pos, ':')) {
      if (!Number(text, pos, 2, second)) return false;
      if (Literal(text, pos, '.') || Literal(text, pos, ',')) {
        const size_t start = pos;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
        if (pos == start) return false;
      }
    }
    if (!Zone(text, pos, offset)) return false;
    if (hour > 23 || minute > 59 || second > 59) {
      error = "'" + text + "' is not a time of day";
      return false;
    }
  }
  // An offset east of UTC is taken away: 2024-01-01T00:30+02:00 becomes 2023-12-31T22:30:00Z.
  const int64_t seconds = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                          hour * 3600 + minute * 60 + second - offset * 60;
  // Tested after the offset is applied, as it can carry a date over the limit:
  // 0001-01-01T00:00+01:00 falls before the year 1.
  if (seconds < kFirstSecond || seconds > kLastSecond) {
    error = "'" + text + "' is outside the years 1 to 9999 (in UTC)";
    return false;
  }
  utc = UtcText(static_cast<std::time_t>(seconds));
  error.clear();
  return true;
}

std::string UtcText(std::time_t seconds) {
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char text[64];
  std::snprintf(text, sizeof(text), "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

bool InTheFuture(const std::string& utc) {
  // A year of five digits (a file time after 9999) sorts before the now of four.
  const std::string now = UtcText(std::time(nullptr) + kGraceSeconds);
  return utc.size() > now.size() || utc > now;
}

}  // namespace fleet
