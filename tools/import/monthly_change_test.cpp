/*
 * Builds player records from code and rating pairs, then checks CompareByFideId's three counts
 * over a table of month pairs. The cases cover reordered lists, codes that are not IDs, an empty
 * old month and an ID listed twice.
 */
#include "import/monthly_change.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/player_file.h"

namespace tabula::import {
namespace {

struct Player {
  std::string code;  // as the record holds it
  std::uint64_t rating;
};

// Each record gets its code, one fixed name and its rating. The records are joined back to back,
// as a player file holds them.
std::string Records(const std::vector<Player>& players) {
  std::string text;
  for (const Player& p : players) {
    std::string record(archive::kPlayerRecordSize, ' ');
    archive::RecordBuilder(record.data())
        .Text(archive::kCodeField, p.code)
        .Text(archive::kNameField, "Rossi, Mario")
        .Number(archive::kRatingField, p.rating, true)
        .End();
    text += record;
  }
  return text;
}

// The span points into the string's storage, so the string must outlive it; before and after stay
// alive across the comparison.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(MonthlyChangeTest, PlayersAddedGoneAndRatingsChangedByFideId) {
  // In the ratings case, 20 goes from 0 to 1500 and 10 from 2000 to 0, giving 2. In the
  // twice-listed case, SortById orders both copies of 10 by rating, so the pairs match and nothing
  // counts.
  const struct {
    const char* what;
    std::vector<Player> before, after;
    std::uint64_t added, gone, changed;
  } cases[] = {
      {"the same players", {{"10", 2000}, {"20", 0}}, {{"20", 0}, {"10", 2000}}, 0, 0, 0},
      {"one added, one gone", {{"10", 2000}, {"20", 2100}}, {{"10", 2000}, {"30", 2100}}, 1, 1, 0},
      {"ratings changed, to and from none",
       {{"10", 2000}, {"20", 0}, {"30", 1800}}, {{"30", 1800}, {"20", 1500}, {"10", 0}}, 0, 0, 2},
      {"blank and other codes are not compared",
       {{"", 2000}, {"12A", 1000}, {"5", 1}}, {{"", 2100}, {"5", 1}}, 0, 0, 0},
      {"an empty archive", {}, {{"7", 1}, {"8", 2}}, 2, 0, 0},
      {"an ID listed twice, in another order",
       {{"10", 2100}, {"5", 1}, {"10", 2000}}, {{"10", 2000}, {"10", 2100}, {"5", 1}}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = Records(c.before), after = Records(c.after);
    MonthlyChange change = CompareByFideId(Bytes(before), Bytes(after));
    EXPECT_EQ(change.added, c.added);
    EXPECT_EQ(change.gone, c.gone);
    EXPECT_EQ(change.ratings_changed, c.changed);
  }
}

}  // namespace
}  // namespace tabula::import
