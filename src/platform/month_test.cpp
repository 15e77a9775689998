/*
 * Checks the MonthNumber arithmetic, the text round trip at the ends of the accepted years, that
 * ParseMonth refuses malformed text, and MonthOfTime around the epoch, a leap day and month ends.
 */
#include "platform/month.h"

#include <gtest/gtest.h>

#include <utility>

namespace tabula::platform {
namespace {

TEST(MonthTest, TextAndBack) {
  EXPECT_EQ(MakeMonth(2025, 8), 2025 * 12 + 7);
  const std::pair<MonthNumber, const char*> cases[] = {
      {MakeMonth(1970, 1), "1970-01"},
      {MakeMonth(2025, 8), "2025-08"},
      {MakeMonth(2025, 12), "2025-12"},
      {MakeMonth(2099, 12), "2099-12"},
  };
  for (const auto& [month, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(MonthText(month), text);
    EXPECT_EQ(ParseMonth(text), month);
  }
}

TEST(MonthTest, ParseRefusesAnythingButYyyyDashMm) {
  // Each string breaks one rule: the length, a month outside 01-12, a non-digit, the dash, or a
  // year outside 1970-2099.
  for (const char* text : {"2025-8", "2025-13", "2025-00", "abcd-ef", "2025-08x", " 2025-08",
                           "2025/08", "1969-12", "2100-01", "+025-08", "2025--8", ""}) {
    EXPECT_EQ(ParseMonth(text), std::nullopt) << text;
  }
}

TEST(MonthTest, MonthOfTime) {
  // Times one second apart straddle a month boundary; -1 checks flooring for times before the
  // epoch.
  const std::pair<std::int64_t, MonthNumber> cases[] = {
      {0, MakeMonth(1970, 1)},
      {-1, MakeMonth(1969, 12)},
      {951782400, MakeMonth(2000, 2)},   // 2000-02-29 00:00 UTC
      {951868799, MakeMonth(2000, 2)},   // 2000-02-29 23:59:59
      {951868800, MakeMonth(2000, 3)},   // 2000-03-01
      {1796083199, MakeMonth(2026, 11)}, // 2026-11-30 23:59:59
      {1796083200, MakeMonth(2026, 12)}, // 2026-12-01
  };
  for (const auto& [seconds, month] : cases) {
    EXPECT_EQ(MonthOfTime(seconds * 1000000000), month) << seconds;
  }
}

}  // namespace
}  // namespace tabula::platform
