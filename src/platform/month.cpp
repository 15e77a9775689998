/*
 * Converts between MonthNumber and "YYYY-MM" text, and turns a time in nanoseconds since the epoch
 * into its UTC month. The time goes to whole days, then to a civil year and month through 400-year
 * eras counted from a March start.
 */
#include "platform/month.h"

#include <cstdio>

namespace tabula::platform {

std::string MonthText(MonthNumber month) {
  // Floor division, so months before year 0 still map to month indexes 0-11: month -1 gives year
  // -1 and index 11, printed as month 12.
  const MonthNumber year = month >= 0 ? month / 12 : (month - 11) / 12;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d", static_cast<int>(year),
                static_cast<int>(month - year * 12) + 1);
  return text;
}

std::optional<MonthNumber> ParseMonth(std::string_view text) {
  // Length and dash are checked first, so the digit indexes below stay inside the text.
  if (text.size() != 7 || text[4] != '-') return std::nullopt;
  int digits[6];
  int n = 0;
  for (std::size_t i : {0, 1, 2, 3, 5, 6}) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    digits[n++] = text[i] - '0';
  }
  const int year = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
  const int month = digits[4] * 10 + digits[5];
  if (year < 1970 || year > 2099 || month < 1 || month > 12) return std::nullopt;
  return MakeMonth(year, month);
}

MonthNumber MonthOfTime(std::int64_t nanoseconds) {
  // Days since 1970-01-01 to the civil date (the proleptic Gregorian
  // calendar, in eras of 400 years).
  std::int64_t seconds = nanoseconds / 1000000000;
  // Division truncates toward zero, so negative times are floored by hand: -1 ns gives seconds -1,
  // then days -1, the last day of 1969.
  if (nanoseconds % 1000000000 < 0) --seconds;
  std::int64_t days = seconds / 86400;
  if (seconds % 86400 < 0) --days;
  // Moves day 0 to 0000-03-01, so each computed year starts in March and a leap day falls at its
  // end.
  const std::int64_t z = days + 719468;
  // An era holds 146097 days; z - 146096 makes the division floor for negative z.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t day_of_era = z - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;  // March is 0
  const std::int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  // January and February count as months 10 and 11 of the March-based year, so they belong to the
  // next civil year.
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return MakeMonth(static_cast<int>(year), static_cast<int>(month));
}

}  // namespace tabula::platform
