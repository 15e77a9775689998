#include "platform/month.h"

#include <cstdio>

namespace tabula::platform {

std::string MonthText(MonthNumber month) {
  const MonthNumber year = month >= 0 ? month / 12 : (month - 11) / 12;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d", static_cast<int>(year),
                static_cast<int>(month - year * 12) + 1);
  return text;
}

std::optional<MonthNumber> ParseMonth(std::string_view text) {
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

}  // namespace tabula::platform
