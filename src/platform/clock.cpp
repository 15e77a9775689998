/*
 * Builds the four-digit year text from a calendar year's last two digits.
 */
#include "platform/clock.h"

#include <cstdio>
#include <string_view>

namespace tabula::platform {

std::string CurrentYearText(int year) {
  char yy[3];
  // The fold keeps negative years in 00-99: -1 gives "99".
  std::snprintf(yy, sizeof yy, "%02d", ((year % 100) + 100) % 100);
  return std::string(std::string_view(yy) > "90" ? "19" : "20") + yy;
}

}  // namespace tabula::platform
