#include "archive/player_keys.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "archive/key_writer.h"

namespace tabula::archive {
namespace {

// The limit of every name key length is the builder's own: its count of
// players plans a tree, one player more does not.
TEST(PlayerKeys, LimitIsTheLargestListTheBuilderPlans) {
  for (int length = kShortestNameKeyLength; length <= kFullNameKeyLength; ++length) {
    SCOPED_TRACE("name key of " + std::to_string(length));
    const std::uint64_t players = MaxPlayersFor(length);
    KeyFilePlan plan;
    EXPECT_EQ(KeyFilePlan::Make(PlayerKeyShape(length), 2 * players, &plan), 0);
    EXPECT_EQ(KeyFilePlan::Make(PlayerKeyShape(length), 2 * players + 2, &plan), EFBIG);
  }
  EXPECT_EQ(MaxPlayers(), 2162591u);
}

TEST(PlayerKeys, NameKeyIsWholeUntilTheNodeNumbersRunOutThenShorter) {
  struct Case {
    std::uint64_t players;
    int length;
  };
  // 65535 nodes of 26 entries hold a little over 850000 players with keys
  // of 32 (31 and 30 hold no more); 2 million need keys of 9.
  const std::uint64_t full = MaxPlayersFor(32);
  for (Case c : {Case{0, 32}, Case{1, 32}, Case{full, 32}, Case{full + 1, 29}, Case{900000, 29},
                 Case{2000000, 9}, Case{MaxPlayers(), 8}, Case{MaxPlayers() + 1ull, 0},
                 Case{10000000, 0}}) {
    EXPECT_EQ(NameKeyLengthFor(c.players), c.length) << c.players << " players";
  }
  EXPECT_GT(full, 850000u);
  EXPECT_LT(full, 860000u);
}

}  // namespace
}  // namespace tabula::archive
