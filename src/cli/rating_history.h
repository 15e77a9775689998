// What `tabula history` and `tabula top gainers` take from the rating
// history (archive/history.h), apart from the files they read and the way
// they print: a player's months, his rating as a chart's series, and the
// players whose rating moved most between two months.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/history.h"
#include "chart/rating_chart.h"

namespace tabula::cli {

inline constexpr const char* kRatingKindNames[3] = {"standard", "rapid", "blitz"};
inline constexpr std::string_view kHistoryCsvHeader = "month,standard,rapid,blitz";
inline constexpr std::string_view kGainersCsvHeader =
    "rank,fide_id,name,federation,earlier_month,earlier_rating,later_month,later_rating,change";

// The months as CSV: kHistoryCsvHeader, then one row a month (YYYY-MM and
// the three ratings, a blank field for none), each line ended by CRLF.
std::string HistoryCsv(std::span<const archive::PlayerMonth> months);

// The months of the history that hold rating kind `kind`, ascending.
std::vector<platform::MonthNumber> MonthsHolding(const std::vector<archive::HistoryMonth>& months,
                                                 int kind);

// The gainers listed without --count.
inline constexpr std::uint64_t kGainersShown = 20;

struct Gain {
  std::uint32_t id = 0;
  std::array<char, 3> federation{' ', ' ', ' '};  // at the later month
  std::uint16_t earlier = 0;
  std::uint16_t later = 0;
  int change() const { return int{later} - int{earlier}; }
};

// The players with a rating of kind `kind` at both held months `earlier`
// and `later` (earlier < later), of federation `federation` (three
// characters, blank-padded, at the later month; empty for every
// federation), by change descending, then later rating descending, then
// FIDE ID; only the first `most` of them. False when the history cannot be
// read or a month is not held.
bool Gainers(archive::History& history, int kind, platform::MonthNumber earlier,
             platform::MonthNumber later, std::string_view federation, std::uint64_t most,
             std::vector<Gain>* gains);

// "+12", "-5", "0".
std::string SignedChange(int change);

}  // namespace tabula::cli
