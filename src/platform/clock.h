// The system date, behind an interface so that tests can pin the year.
#pragma once

namespace tabula::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // The full year of today's local date, e.g. 2026.
  virtual int Year() const = 0;
};

Clock& SystemClock();

}  // namespace tabula::platform
