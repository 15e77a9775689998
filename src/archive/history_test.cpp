#include "archive/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "archive/archive_set.h"
#include "testing/memory_file_system.h"

namespace tabula::archive {
namespace {

const std::string kBase = "/a/TABULA";
const std::string kHistoryName = "/a/TABULA.HIS";

std::array<char, 3> Fed(const char* code) { return {code[0], code[1], code[2]}; }

// One list as added: a month, the kinds it gives, its players.
struct List {
  MonthNumber month;
  std::uint8_t kinds;
  std::vector<HistoryRow> rows;
};

// A sequence of monthly lists with what history must tell of them: players
// who come and go, change federation, lose and gain ratings, 9-digit IDs,
// months filled from separate single lists, a month missing.
std::vector<List> GeneratedLists(int players, int months, unsigned seed) {
  std::mt19937 random(seed);
  const char* federations[] = {"ITA", "FRA", "GER", "NOR", "IND"};
  std::vector<HistoryRow> everyone;
  for (int i = 0; i < players; ++i) {
    HistoryRow row;
    row.id = i % 7 == 0 ? 537000000u + static_cast<std::uint32_t>(i) : 100u + static_cast<std::uint32_t>(i) * 13;
    row.rating = {static_cast<std::uint16_t>(1400 + random() % 1300), static_cast<std::uint16_t>(random() % 3 ? 1500 + random() % 900 : 0),
                  static_cast<std::uint16_t>(random() % 2 ? 1500 + random() % 900 : 0)};
    row.federation = Fed(federations[random() % 5]);
    everyone.push_back(row);
  }
  std::vector<List> lists;
  const MonthNumber first = 2016 * 12;
  for (int m = 0; m < months; ++m) {
    if (m == 3) continue;  // a month nobody imported
    std::vector<HistoryRow> month_rows;
    for (std::size_t i = 0; i < everyone.size(); ++i) {
      HistoryRow& row = everyone[i];
      if (static_cast<int>(i) >= players / 2 + m * players / (2 * months)) break;  // newcomers each month
      if (random() % 10 == 0) row.rating[random() % 3] += static_cast<std::uint16_t>(random() % 40);
      if (random() % 50 == 0) row.federation = Fed(federations[random() % 5]);
      if (random() % 25 == 0) continue;  // absent this month
      month_rows.push_back(row);
    }
    if (m % 4 == 1) {
      // Filled from the three single lists.
      for (int k = 0; k < 3; ++k) lists.push_back({first + m, static_cast<std::uint8_t>(1 << k), month_rows});
    } else if (m % 4 == 2) {
      lists.push_back({first + m, 1, month_rows});  // the standard list alone
    } else {
      lists.push_back({first + m, kAllRatingKinds, month_rows});
    }
  }
  return lists;
}

// What the history must answer for a player, worked out from the lists.
std::vector<PlayerMonth> Expected(const std::vector<List>& lists, std::uint32_t id) {
  std::map<MonthNumber, PlayerMonth> months;
  for (const List& list : lists) {
    PlayerMonth& month = months[list.month];
    month.month = list.month;
    month.kinds |= list.kinds;
    const HistoryRow* row = nullptr;
    for (const HistoryRow& r : list.rows) {
      if (r.id == id) row = &r;
    }
    for (int k = 0; k < 3; ++k) {
      if (list.kinds & (1 << k)) month.rating[k] = row ? row->rating[k] : 0;
    }
    if (row) {
      month.federation = row->federation;
      month.listed = true;
    }
  }
  std::vector<PlayerMonth> expected;
  std::array<char, 3> federation = Fed("   ");
  for (auto& [number, month] : months) {
    if (month.federation != Fed("   ")) federation = month.federation;
    month.federation = federation;
    expected.push_back(month);
  }
  return expected;
}

void ExpectSameMonths(const std::vector<PlayerMonth>& got, const std::vector<PlayerMonth>& want,
                      std::uint32_t id) {
  ASSERT_EQ(got.size(), want.size()) << id;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].month, want[i].month) << id;
    EXPECT_EQ(got[i].kinds, want[i].kinds) << id << " " << platform::MonthText(got[i].month);
    EXPECT_EQ(got[i].rating, want[i].rating) << id << " " << platform::MonthText(got[i].month);
    EXPECT_EQ(got[i].federation, want[i].federation) << id << " " << platform::MonthText(got[i].month);
    EXPECT_EQ(got[i].listed, want[i].listed) << id << " " << platform::MonthText(got[i].month);
  }
}

std::unique_ptr<History> OpenHistory(testing::MemoryFileSystem& files) {
  std::unique_ptr<History> history;
  Problem problem = History::Open(files, kBase, &history);
  EXPECT_TRUE(problem.ok()) << problem;
  return history;
}

// Every order of adding the same lists, each list added twice, tells every
// player's months as the lists do.
TEST(HistoryStore, AnyOrderOfAddingTellsWhatTheListsSaid) {
  const std::vector<List> lists = GeneratedLists(300, 10, 7);
  std::vector<std::vector<List>> orders = {lists, lists, lists};
  std::reverse(orders[1].begin(), orders[1].end());
  std::shuffle(orders[2].begin(), orders[2].end(), std::mt19937(3));
  for (std::size_t o = 0; o < orders.size(); ++o) {
    SCOPED_TRACE(o);
    testing::MemoryFileSystem files;
    for (const List& list : orders[o]) {
      HistoryAddition addition;
      ASSERT_TRUE(AddToHistory(files, kBase, list.month, list.kinds, list.rows, &addition).ok());
      const std::string before = files.Contents(kHistoryName);
      ASSERT_TRUE(AddToHistory(files, kBase, list.month, list.kinds, list.rows, &addition).ok());
      EXPECT_FALSE(addition.changed);
      EXPECT_EQ(files.Contents(kHistoryName), before);
    }
    std::unique_ptr<History> history = OpenHistory(files);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->months().size(), 9u);
    std::vector<std::uint32_t> ids;
    for (const HistoryRow& row : lists.back().rows) ids.push_back(row.id);
    ids.push_back(537000000);  // the 9-digit ID of player 0
    for (std::uint32_t id : ids) {
      std::vector<PlayerMonth> got;
      ASSERT_TRUE(history->Player(id, &got));
      ExpectSameMonths(got, Expected(lists, id), id);
    }
    std::vector<PlayerMonth> none;
    ASSERT_TRUE(history->Player(99, &none));
    EXPECT_TRUE(none.empty());

    // The states of two months agree with the players' own months.
    const std::vector<MonthNumber> wanted = {history->months()[1].month, history->months().back().month};
    std::vector<HistoryState> states;
    std::vector<std::uint32_t> numbers;
    ASSERT_TRUE(history->States(wanted, &states, &numbers));
    ASSERT_EQ(states.size(), 2u);
    for (std::uint32_t p = 0; p < numbers.size(); p += 17) {
      const std::vector<PlayerMonth> expected = Expected(lists, numbers[p]);
      for (int s = 0; s < 2; ++s) {
        const auto it = std::find_if(expected.begin(), expected.end(),
                                     [&](const PlayerMonth& m) { return m.month == wanted[s]; });
        ASSERT_NE(it, expected.end());
        for (int k = 0; k < 3; ++k) EXPECT_EQ(states[s].values[p][k], it->rating[k]);
        if (it->listed) {
          EXPECT_EQ(history->Federation(states[s].values[p][kHistoryFederationField]), it->federation);
        } else {
          EXPECT_EQ(states[s].values[p][kHistoryFederationField], 0);
        }
      }
    }
  }
}

// A month costs what changed in it; the months already held are copied as
// they are.
TEST(HistoryStore, AMonthCostsWhatChanged) {
  testing::MemoryFileSystem files;
  std::vector<HistoryRow> rows;
  for (std::uint32_t i = 0; i < 20000; ++i) {
    rows.push_back({1000 + i * 3, {static_cast<std::uint16_t>(1500 + i % 900), 0, static_cast<std::uint16_t>(i % 2 ? 1600 : 0)}, Fed("ITA")});
  }
  HistoryAddition first, second;
  ASSERT_TRUE(AddToHistory(files, kBase, 2025 * 12, kAllRatingKinds, rows, &first).ok());
  const std::string before = files.Contents(kHistoryName);
  for (std::size_t i = 0; i < rows.size(); i += 200) rows[i].rating[0] += 12;  // 100 changes
  rows.push_back({999999999, {2000, 0, 0}, Fed("NOR")});                       // a newcomer
  ASSERT_TRUE(AddToHistory(files, kBase, 2025 * 12 + 1, kAllRatingKinds, rows, &second).ok());
  EXPECT_EQ(second.players_changed, 101u);
  EXPECT_EQ(second.new_players, 1u);
  const std::string after = files.Contents(kHistoryName);
  // 101 changes and one more ID and month entry: well under 2 kB.
  EXPECT_LT(after.size(), before.size() + 2048);
  // The first month's blob is where it was, byte for byte.
  EXPECT_EQ(after.substr(0, 4096), before.substr(0, 4096));
}

// A damaged history is refused, never replaced, and reading it answers
// without reading outside it.
TEST(HistoryStore, DamagedFilesAreRefusedAndReadSafely) {
  testing::MemoryFileSystem files;
  const std::vector<List> lists = GeneratedLists(120, 5, 11);
  for (const List& list : lists) ASSERT_TRUE(AddToHistory(files, kBase, list.month, list.kinds, list.rows).ok());
  const std::string good = files.Contents(kHistoryName);
  std::mt19937 random(5);
  std::vector<std::string> damaged = {"", good.substr(0, good.size() - 1), good.substr(0, 64),
                                      good.substr(1), std::string(good.size(), '\xFF')};
  for (int i = 0; i < 200; ++i) {
    std::string bytes = good;
    bytes[random() % bytes.size()] ^= static_cast<char>(1 + random() % 255);
    damaged.push_back(bytes);
  }
  for (const std::string& bytes : damaged) {
    files.SetFile(kHistoryName, bytes);
    Problem problem = AddToHistory(files, kBase, lists[0].month, lists[0].kinds, lists[0].rows);
    if (bytes != good) {
      EXPECT_EQ(problem.kind(), ProblemKind::kDamaged);
      EXPECT_EQ(files.Contents(kHistoryName), bytes);
    }
    std::unique_ptr<History> history;
    if (!History::Open(files, kBase, &history).ok()) continue;
    // A player's months are read as they were written, or refused: never
    // told otherwise.
    for (const HistoryRow& row : lists.back().rows) {
      std::vector<PlayerMonth> months;
      if (!history->Player(row.id, &months) || bytes == good) continue;
      if (months.empty()) continue;  // the search, misled, found no such ID
      ExpectSameMonths(months, Expected(lists, row.id), row.id);
    }
    std::vector<HistoryState> states;
    std::vector<std::uint32_t> ids;
    if (!history->months().empty()) {
      const MonthNumber last = history->months().back().month;
      EXPECT_FALSE(history->States(std::span(&last, 1), &states, &ids) && bytes != good);
    }
  }
}

}  // namespace
}  // namespace tabula::archive
