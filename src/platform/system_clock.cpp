/*
 * Each call reads the current time and breaks it down in the local time zone. tm_year counts from
 * 1900 and tm_mon from 0, hence the + 1900 and + 1; Year and Month each read the clock separately.
 */
#include <ctime>

#include "platform/clock.h"

namespace tabula::platform {
namespace {

class SystemClockImpl : public Clock {
 public:
  int Year() const override {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
  }
  MonthNumber Month() const override {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return MakeMonth(local.tm_year + 1900, local.tm_mon + 1);
  }
};

}  // namespace

Clock& SystemClock() {
  static SystemClockImpl clock;
  return clock;
}

}  // namespace tabula::platform
