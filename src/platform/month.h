// Months as the rating lists come: one a month, counted as one number.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tabula::platform {

// A month as one number: year * 12 + (month - 1). 2025-08 is 2025*12+7.
using MonthNumber = std::int32_t;

constexpr MonthNumber MakeMonth(int year, int month) { return year * 12 + (month - 1); }

// The months' three letters as the official lists' names and columns have
// them ("aug" of standard_aug25frl.zip, "AUG25"), lower case, January first.
inline constexpr std::array<std::string_view, 12> kMonthAbbreviations = {
    "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};

// "2025-08". Years 0-9999.
std::string MonthText(MonthNumber month);

// The month of "2025-08": four digits of a year 1970-2099, '-', two digits
// of a month 01-12, and nothing else.
std::optional<MonthNumber> ParseMonth(std::string_view text);

// The month (UTC) of a time in nanoseconds since the epoch.
MonthNumber MonthOfTime(std::int64_t nanoseconds);

}  // namespace tabula::platform
