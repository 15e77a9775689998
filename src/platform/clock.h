// The system date, behind an interface so that tests can pin the year.
#pragma once

#include <string>

#include "platform/month.h"

namespace tabula::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // The full year of today's local date, e.g. 2026.
  virtual int Year() const = 0;
  // Today's month (local date).
  virtual MonthNumber Month() const = 0;
};

Clock& SystemClock();

// The four-digit year for a calendar year: its last two digits YY, after
// "19" when YY is above "90", else after "20" (1990 gives "2090"). The
// screens and the answers count ages from it.
std::string CurrentYearText(int year);

}  // namespace tabula::platform
